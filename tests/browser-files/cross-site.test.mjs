// Pages of other sites, and a name rebound to 127.0.0.1, reaching for the
// file service through the browser: the server refuses them all, and the
// content directory stays as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, until, BASE, LOCALHOST_BASE } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { listItems, waitForItems, expectedItems } from './file-list.mjs';

// rebound.test stands for a site whose name now resolves to 127.0.0.1.
const REBOUND = 'rebound.test:8080';
const browser = useBrowser({ args: ['--host-resolver-rules=MAP rebound.test 127.0.0.1'] });
const server = useContentServer();

const EVIL = 'https://evil.test';
const EVIL_PAGE = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>elsewhere</title></head><body>elsewhere</body></html>';
const REFUSED = 'Cross-origin request refused';

// Runs in the foreign page: reads with CORS, writes as a form would (no-cors,
// a simple request that needs no preflight).
async function reachForFiles(target) {
  const read = (url) => fetch(url).then(async (r) => [r.status, await r.text()], (e) => ['failed', String(e)]);
  const write = (path) => fetch(`${target}/api/file?path=${path}`, {
    method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body: 'planted',
  }).then((r) => r.type, (e) => `failed: ${e}`);
  return {
    listing: await read(`${target}/api/files`),
    file: await read(`${target}/api/file?path=README.md`),
    writes: [await write('README.md'), await write('planted.md')],
  };
}

function assertUntouched() {
  for (const [p, text] of Object.entries(TREE)) assert.equal(server.read(p), text, p);
  assert.equal(server.exists('planted.md'), false, 'planted.md was written');
}

for (const [name, page, opts] of [
  ['the file browser on http://localhost:8080 (another site)', `${LOCALHOST_BASE}/`, {}],
  ['a public https page granted local network access', `${EVIL}/`, { pages: { [`${EVIL}/`]: EVIL_PAGE }, permissions: ['local-network-access'] }],
]) {
  test(`${name}: reads and writes of http://127.0.0.1:8080/api get 403`,
    withHarness(browser, { realApi: true, ...opts }, async (t) => {
      await t.goto(page, { waitForEditor: false });
      const got = await t.page.evaluate(reachForFiles, BASE);
      assert.deepEqual(got, { listing: [403, REFUSED], file: [403, REFUSED], writes: ['opaque', 'opaque'] });
      const fromBase = () => t.apiResponses.filter((r) => new URL(r.url).origin === BASE);
      await until(() => fromBase().length >= 4, 'four answers from 127.0.0.1:8080');
      const refused = fromBase();
      assert.deepEqual(refused.map((r) => [r.method, r.status]),
        [['GET', 403], ['GET', 403], ['POST', 403], ['POST', 403]]);
      assertUntouched();
    }));
}

test('the page on http://localhost:8080 lists and saves through its own origin',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto(`${LOCALHOST_BASE}/`);
    await t.waitForValue(TREE['README.md']);
    await waitForItems(t.page, expectedItems(['a', 'notes', 'src'], { 'README.md': TREE['README.md'] }));
    await t.type('local');
    await t.pressSave();
    await t.waitForEvent('file-saved');
    assert.equal(server.read('README.md'), `${TREE['README.md']}local`);
  }));

test('a name rebound to 127.0.0.1: the server\'s own pages under it list nothing and save nothing',
  withHarness(browser, { realApi: true, serverAliases: [REBOUND] }, async (t) => {
    await t.goto(`http://${REBOUND}/`);
    await t.page.locator('#file-list', { hasText: 'Error loading files' }).waitFor();
    assert.deepEqual(await listItems(t.page), [['Error loading files']]);

    await t.goto(`http://${REBOUND}/edit?file=README.md`);
    await t.type('planted');
    await t.pressSave();
    const refused = await t.waitForEvent('file-save-error');
    assert.equal(refused.detail.error, 'Failed to save file: the file could not be loaded');
    // The editor sends nothing after the failed load; the server refuses a
    // write from the page too.
    const status = await t.page.evaluate(() => fetch('/api/file?path=README.md',
      { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: 'planted' }).then((r) => r.status));
    assert.equal(status, 403);
    await t.waitForApiResponse((r) => r.method === 'POST', 'the answer to the write');
    const answers = t.apiResponses.map((r) => [r.method, new URL(r.url).pathname, r.status]);
    for (const [method, path] of [['GET', '/api/files'], ['GET', '/api/file'], ['POST', '/api/file']]) {
      assert.ok(answers.some(([m, p]) => m === method && p === path), `${method} ${path} in ${JSON.stringify(answers)}`);
    }
    assert.deepEqual(answers.filter(([, , status]) => status !== 403), []);
    assertUntouched();
  }));
