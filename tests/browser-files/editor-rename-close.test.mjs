// The element's renameTo() and close() against the real file service: a
// rename is only a new name (no request; text, unsaved edits, version and
// undo history stay, the next save goes to the new path and is checked
// against the version loaded), and close() leaves no file open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { renameSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const OLD = 'notes/todo.md';
const NEW = 'notes/done.md';
const ADDED = '- [x] renamed, grüße\n';

async function openEdited(t) {
  await t.host({ path: OLD, 'api-url': '/api/file' });
  await t.waitForValue(TREE[OLD]);
  await t.type(ADDED);
  assert.equal(await t.isDirty(), true);
}

const editorState = (t) => t.el((el) => ({
  path: el.getAttribute('path'),
  value: el.getValue(),
  dirty: el.isDirty(),
  readOnly: el.readOnly,
}));

// Whether another program changed the renamed file before the save.
const CASES = [
  { name: 'unchanged: the save writes the new path', changed: false },
  { name: 'changed on disk: the save is refused as a conflict', changed: true },
];

for (const { name, changed } of CASES) {
  test(`renameTo keeps the text, the unsaved edits and the version; ${name}`, withHarness(browser, REAL, async (t) => {
    await openEdited(t);
    const loaded = t.apiResponses.find((r) => r.method === 'GET' && r.url.includes('/api/file?'));
    const etag = loaded.headers.etag;
    assert.ok(etag, 'the load answered an ETag');
    const answersBefore = t.apiResponses.length;

    renameSync(server.path(OLD), server.path(NEW));
    // Through another extension and back: the mode follows, the rest stays.
    await t.el((el, p) => el.renameTo(p), 'notes/done.js');
    assert.equal(await t.cm((cm) => cm.getOption('mode')), 'javascript');
    await t.el((el, p) => el.renameTo(p), NEW);
    assert.equal(await t.cm((cm) => cm.getOption('mode')), 'markdown');
    assert.deepEqual(await editorState(t), { path: NEW, value: TREE[OLD] + ADDED, dirty: true, readOnly: false });
    assert.equal(t.apiResponses.length, answersBefore, 'renameTo sent a request');
    assert.deepEqual((await t.events('file-loaded')).length, 1, 'renameTo reported a load');

    // The undo history goes back across the rename.
    assert.ok(await t.cm((cm) => cm.historySize().undo) > 0);

    if (changed) server.write(NEW, 'changed by another program\n');
    await t.pressSave();
    if (changed) {
      await t.waitForEvent('file-save-conflict');
      assert.equal(server.read(NEW), 'changed by another program\n');
      assert.equal(await t.isDirty(), true);
    } else {
      await t.waitForEvent('file-saved');
      assert.equal(server.read(NEW), TREE[OLD] + ADDED);
      assert.equal(await t.isDirty(), false);
    }
    assert.equal(server.exists(OLD), false, 'the old path was written');
    const saves = t.apiResponses.filter((r) => r.method === 'POST');
    assert.deepEqual(saves.map((r) => [new URL(r.url).searchParams.get('path'), r.requestHeaders['if-match']]), [[NEW, etag]]);
    assert.deepEqual(saves.map((r) => r.status), [changed ? 412 : 200]);
  }));
}

test('close() empties the editor, leaves it read-only without a path, sends nothing and reports only dirty-change',
  withHarness(browser, REAL, async (t) => {
    await openEdited(t);
    const answersBefore = t.apiResponses.length;
    const eventsBefore = (await t.page.evaluate(() => window.__orviEvents.length));

    await t.el((el) => el.close());
    assert.deepEqual(await editorState(t), { path: null, value: '', dirty: false, readOnly: true });
    const events = await t.page.evaluate((n) => window.__orviEvents.slice(n).map((e) => [e.type, e.detail]), eventsBefore);
    assert.deepEqual(events, [['dirty-change', { path: OLD, dirty: false }]]);

    // Nothing to type into, and nothing saved.
    await t.type('typed after close');
    assert.equal(await t.value(), '');
    assert.equal(await t.el((el) => el.save()), false);
    assert.equal(t.apiResponses.length, answersBefore, 'close() or the save after it sent a request');
    assert.equal(server.read(OLD), TREE[OLD]);

    // Closing with nothing typed reports nothing at all; a file opens again as usual.
    await t.el((el, p) => el.setAttribute('path', p), 'README.md');
    await t.waitForValue(TREE['README.md']);
    const eventsAfterOpen = (await t.page.evaluate(() => window.__orviEvents.length));
    await t.el((el) => el.close());
    assert.equal(await t.page.evaluate(() => window.__orviEvents.length), eventsAfterOpen);
    assert.equal(await t.el((el) => el.hasAttribute('path')), false);
  }));
