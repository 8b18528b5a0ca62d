// The element against the real file service when another program changes
// the file it edits: every save names the version it replaces (If-Match
// with the entity tag of the text it holds, If-None-Match: * for a file
// that did not exist), a save over a changed file is refused and changes
// nothing, and only the caller decides: overwrite, or reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

const answers = (t, method, path) => t.apiResponses.filter((r) => r.method === method
  && new URL(r.url).pathname === '/api/file' && new URL(r.url).searchParams.get('path') === path);
const lastAnswer = (t, method, path) => answers(t, method, path).at(-1);

test('a save over a file changed on disk is refused with file-save-conflict; overwrite and reload settle it',
  withHarness(browser, REAL, async (t) => {
    const path = 'notes/todo.md';
    await t.host({ path, theme: 'light' });
    await t.waitForValue(TREE[path]);
    const loadTag = lastAnswer(t, 'GET', path).headers.etag;
    assert.match(loadTag, /^"[^"]+"$/);

    // Saved while nobody else writes: If-Match names the loaded version.
    await t.type('- [ ] mine\n');
    assert.equal(await t.el((el) => el.save()), true);
    const first = lastAnswer(t, 'POST', path);
    assert.equal(first.requestHeaders['if-match'], loadTag);
    assert.equal(first.requestHeaders['if-none-match'], undefined);
    const mine = `${TREE[path]}- [ ] mine\n`;
    assert.equal(server.read(path), mine);

    // Another program writes; the next save names the version the first save made.
    const theirs = '- [x] written by another program\n';
    server.write(path, theirs);
    await t.type('- [ ] more of mine\n');
    const typed = `${mine}- [ ] more of mine\n`;
    assert.equal(await t.el((el) => el.save()), false);
    const refused = lastAnswer(t, 'POST', path);
    assert.equal(refused.status, 412);
    assert.equal(refused.requestHeaders['if-match'], first.headers.etag);
    const error = await t.waitForEvent('file-save-error');
    assert.deepEqual(error.detail, { path, error: 'Failed to save file: File changed on disk' });
    assert.deepEqual((await t.waitForEvent('file-save-conflict')).detail, { path });
    assert.equal(server.read(path), theirs, 'the other version is kept');
    assert.equal(await t.value(), typed, 'the typed text is kept');
    assert.equal(await t.isDirty(), true);

    // Saving again changes nothing: the element never decides by itself.
    await t.pressSave();
    await t.waitForEvent('file-save-conflict', 2);
    assert.equal(server.read(path), theirs);

    // Overwrite: saved over whatever version is there (but only over a file
    // that is there), and the new version is the one held.
    assert.equal(await t.el((el) => el.save({ overwrite: true })), true);
    const overwrite = lastAnswer(t, 'POST', path);
    assert.equal(overwrite.status, 200);
    assert.equal(overwrite.requestHeaders['if-match'], '*');
    assert.equal(overwrite.requestHeaders['if-none-match'], undefined);
    assert.equal(server.read(path), typed);
    await t.type('x');
    assert.equal(await t.el((el) => el.save()), true);
    assert.equal(lastAnswer(t, 'POST', path).requestHeaders['if-match'], overwrite.headers.etag);

    // Reload: the version on disk replaces the edits, and later saves name it.
    server.write(path, theirs);
    await t.type(' lost on reload');
    await t.el((el) => el.reload());
    await t.waitForValue(theirs);
    assert.equal(await t.isDirty(), false);
    const reloadTag = lastAnswer(t, 'GET', path).headers.etag;
    await t.type('- [ ] after the reload\n');
    assert.equal(await t.el((el) => el.save()), true);
    assert.equal(lastAnswer(t, 'POST', path).requestHeaders['if-match'], reloadTag);
    assert.equal(server.read(path), `${theirs}- [ ] after the reload\n`);
  }));

test('a new file is saved only if it still does not exist: after a 404 and after startNew()',
  withHarness(browser, REAL, async (t) => {
    const cases = [
      // [path, how the editor comes to it]
      ['notes/from-404.md', async () => {
        await t.host({ path: 'notes/from-404.md', theme: 'light' });
        assert.equal((await t.waitForEvent('file-loaded')).detail.kind, 'new');
        assert.equal(lastAnswer(t, 'GET', 'notes/from-404.md').status, 404);
      }],
      ['notes/started.md', async () => {
        await t.host({ path: 'README.md', theme: 'light' });
        await t.waitForValue(TREE['README.md']);
        await t.type('unsaved README text');
        await t.el((el) => el.startNew('notes/started.md'));
        assert.equal(await t.value(), '', 'the editor starts empty');
        assert.equal(await t.isDirty(), false);
        assert.equal(answers(t, 'GET', 'notes/started.md').length, 0, 'nothing is asked of the server');
      }],
    ];
    for (const [path, reach] of cases) {
      t.apiResponses.length = 0;
      await reach();
      await t.type('typed here');
      // Meanwhile another program creates it.
      server.write(path, 'created elsewhere\n');
      assert.equal(await t.el((el) => el.save()), false, path);
      const refused = lastAnswer(t, 'POST', path);
      assert.equal(refused.status, 412, path);
      assert.equal(refused.requestHeaders['if-none-match'], '*', path);
      assert.equal(server.read(path), 'created elsewhere\n', path);
      assert.equal(await t.value(), 'typed here', path);

      // Where nothing is in the way, the same save creates it.
      server.remove(path);
      assert.equal(await t.el((el) => el.save()), true, path);
      assert.equal(lastAnswer(t, 'POST', path).status, 201, path);
      assert.equal(server.read(path), 'typed here', path);
    }
    assert.equal(server.read('README.md'), TREE['README.md']);
  }));

test('discard() goes back to the loaded text; dirty-change follows every step',
  withHarness(browser, REAL, async (t) => {
    const path = 'a/b.md';
    await t.host({ path, theme: 'light' });
    await t.waitForValue(TREE[path]);
    await t.type('x');
    await t.cm((cm) => cm.undo());
    await t.type('y');
    await t.el((el) => el.discard());
    assert.equal(await t.value(), TREE[path]);
    await t.type('z');
    assert.equal(await t.el((el) => el.save()), true);
    const changes = (await t.events('dirty-change')).map((e) => [e.detail.path, e.detail.dirty]);
    assert.deepEqual(changes, [[path, true], [path, false], [path, true], [path, false], [path, true], [path, false]]);
    assert.equal(server.read(path), `${TREE[path]}z`);
  }));
