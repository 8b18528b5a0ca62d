// A guest server started with --allow-origin https://shell.test: pages of
// other sites and a name rebound to 127.0.0.1 can neither read nor change a
// file through /dav, while the named shell can do both.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { useBrowser, withHarness, BASE, LOCALHOST_BASE, SHELL, SHELL_PERMISSIONS } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { reachForDav, formPost, PROPPATCH_BODY } from './dav-requests.mjs';

const REBOUND = 'rebound.test:8080';
const browser = useBrowser({ args: ['--host-resolver-rules=MAP rebound.test 127.0.0.1'] });
const server = useContentServer({ extraArgs: ['--allow-origin', SHELL] });

const EVIL = 'https://evil.test';
const PAGE = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>elsewhere</title></head><body>elsewhere</body></html>';
const REFUSED = [403, 'Cross-origin request refused'];
const ALL_REFUSED = {
  read: REFUSED, list: REFUSED, put: REFUSED, create: REFUSED,
  delete: REFUSED, move: REFUSED, mkcol: REFUSED, proppatch: REFUSED,
};

function assertUntouched() {
  for (const [p, text] of Object.entries(TREE)) assert.equal(server.read(p), text, p);
  assert.deepEqual(readdirSync(server.root).sort(), ['README.md', 'a', 'notes', 'src']);
}

for (const [name, page, opts] of [
  ['the file browser on http://localhost:8080 (another site)', `${LOCALHOST_BASE}/`, {}],
  ['a public https page granted local network access', `${EVIL}/`,
    { pages: { [`${EVIL}/`]: PAGE }, permissions: ['local-network-access'] }],
]) {
  test(`${name}: every read and change through http://127.0.0.1:8080/dav gets 403`,
    withHarness(browser, { realApi: true, ...opts }, async (t) => {
      await t.goto(page, { waitForEditor: false });
      const got = await t.page.evaluate(reachForDav, { target: BASE, proppatch: PROPPATCH_BODY });
      assert.deepEqual(got, ALL_REFUSED);
      // A form needs no preflight and its answer stays hidden from the page.
      const answer = await formPost(t, `${BASE}/dav/README.md`);
      assert.equal(answer, 403);
      assertUntouched();
    }));
}

test('a name rebound to 127.0.0.1: the server\'s own page under it reads and changes nothing',
  withHarness(browser, { realApi: true, serverAliases: [REBOUND] }, async (t) => {
    await t.goto(`http://${REBOUND}/`, { waitForEditor: false });
    const got = await t.page.evaluate(reachForDav, { target: '', proppatch: PROPPATCH_BODY });
    assert.deepEqual(got, ALL_REFUSED);
    assertUntouched();
  }));

test('the shell named with --allow-origin reads and changes files through /dav',
  withHarness(browser, { realApi: true, pages: { [`${SHELL}/`]: PAGE }, permissions: SHELL_PERMISSIONS },
    async (t) => {
      await t.goto(`${SHELL}/`, { waitForEditor: false });
      const got = await t.page.evaluate(reachForDav, { target: BASE, proppatch: PROPPATCH_BODY });
      assert.deepEqual(got.read, [200, TREE['README.md']]);
      assert.equal(got.list[0], 207);
      assert.match(got.list[1], /README\.md/);
      assert.deepEqual(
        [got.put[0], got.create[0], got.delete[0], got.move[0], got.mkcol[0], got.proppatch[0]],
        [204, 201, 204, 201, 201, 207]);
      assert.equal(server.read('README.md'), 'planted');
      assert.equal(server.read('planted.md'), 'planted');
      assert.equal(server.exists('notes/todo.md'), false);
      assert.equal(server.read('moved.md'), TREE['a/b.md']);
      assert.equal(server.exists('a/b.md'), false);
      assert.equal(server.exists('newdir'), true);
    }));

test('the server\'s own page reads and changes files through its /dav',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto('/', { waitForEditor: false });
    const got = await t.page.evaluate(reachForDav, { target: '', proppatch: PROPPATCH_BODY });
    assert.deepEqual([got.read, got.put[0], got.delete[0]], [[200, TREE['README.md']], 204, 204]);
    assert.equal(server.read('README.md'), 'planted');
  }));
