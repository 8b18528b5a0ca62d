// Unsaved text outlives the tab: typed text is kept in the browser, and
// opening the file again in a new page offers it back, with a comparison
// when the file changed on disk since; a save or Discard removes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const TODO = 'notes/todo.md';
const MINE = `${TREE[TODO]}- [ ] typed, never saved\n`;

// The draft the page keeps for `path`, as IndexedDB holds it (or null).
const storedDraft = (page, path) => page.evaluate((p) => new Promise((resolve, reject) => {
  const open = indexedDB.open('orvi-drafts', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('drafts', { keyPath: 'path' });
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const get = open.result.transaction('drafts').objectStore('drafts').get(p);
    get.onsuccess = () => { open.result.close(); resolve(get.result ? get.result.text : null); };
    get.onerror = () => reject(get.error);
  };
}), path);

// Until the kept draft is `text` (null: none).
async function waitForDraft(t, text) {
  for (;;) {
    if ((await storedDraft(t.page, TODO)) === text) return;
    await t.page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  }
}

// Types into the file, waits until the draft is kept, and closes the page
// as a closed tab or a crash would; then opens the file in a new page.
async function typeAndReopen(t, afterClose = () => {}) {
  await t.goto(`/edit?file=${TODO}`);
  await t.waitForValue(TREE[TODO]);
  await t.type('- [ ] typed, never saved\n');
  await waitForDraft(t, MINE);
  await t.page.close();
  afterClose();
  t.page = await t.context.newPage();
  await t.goto(`/edit?file=${TODO}`);
  return t.page.locator('dialog#draft-dialog');
}

test('a draft kept after the page was closed is restored, unsaved, and a save removes it',
  withHarness(browser, REAL, async (t) => {
    const dialog = await typeAndReopen(t);
    await dialog.waitFor();
    assert.match(await dialog.locator('h2').textContent(), /^Restore unsaved changes from \d\d:\d\d$/);
    assert.equal(await dialog.locator('.disk-diff').count(), 0, 'no comparison: the file is as it was');
    await dialog.getByRole('button', { name: 'Restore' }).click();
    await t.waitForValue(MINE);
    assert.equal(await t.page.evaluate(() => !document.getElementById('unsaved-marker').hidden), true);
    assert.equal(server.read(TODO), TREE[TODO], 'restored, not saved');
    await t.pressSave();
    await t.page.locator('#status-line', { hasText: /^Saved at/ }).waitFor();
    assert.equal(server.read(TODO), MINE);
    await waitForDraft(t, null);
  }));

test('a draft of a file changed on disk since is offered with a comparison; Discard removes it',
  withHarness(browser, REAL, async (t) => {
    const dialog = await typeAndReopen(t, () => writeFileSync(server.path(TODO), '- [x] done elsewhere\n'));
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('.diff-disk').allTextContents(), ['\u2212 - [x] done elsewhere']);
    assert.deepEqual(await dialog.locator('.diff-mine').allTextContents(),
      ['+ - [ ] water the plants', '+ - [ ] typed, never saved']);
    await dialog.getByRole('button', { name: 'Discard' }).click();
    await waitForDraft(t, null);
    assert.equal(await t.value(), '- [x] done elsewhere\n');
    assert.equal(server.read(TODO), '- [x] done elsewhere\n');
  }));
