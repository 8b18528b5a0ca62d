// Both pages show what a save did on their status line, with the server's
// reason when it refused, and offer a Save button that saves, checked on
// disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

// Every text the status line showed, in order.
const STATUS_RECORDER = () => {
  window.__statusTexts = [];
  document.addEventListener('DOMContentLoaded', () => {
    const line = document.getElementById('status-line');
    new MutationObserver(() => window.__statusTexts.push(line.textContent))
      .observe(line, { childList: true, characterData: true, subtree: true });
  });
};
const statusTexts = (t) => t.page.evaluate(() => window.__statusTexts);
const saveButton = (t) => t.page.evaluate(() => {
  const b = document.getElementById('save-button');
  return { text: b.textContent, disabled: b.disabled, visible: b.offsetWidth > 0 && b.offsetHeight > 0 };
});

const PAGES = [
  // [page, file it edits, how the page comes to open it]
  ['/', 'notes/todo.md', async (t) => {
    await t.waitForValue(TREE['README.md']);
    await t.page.click('#file-list .directory:has-text("notes")');
    await t.page.click('#file-list .file-item:has-text("todo.md")');
  }],
  ['/edit?file=notes/todo.md', 'notes/todo.md', async () => {}],
];

for (const [page, file, open] of PAGES) {
  test(`${page}: the Save button saves; the status line says so, and shows the server's reason for a refusal`,
    withHarness(browser, REAL, async (t) => {
      await t.context.addInitScript(STATUS_RECORDER);
      await t.goto(page);
      await open(t);
      await t.waitForValue(TREE[file]);
      assert.deepEqual(await saveButton(t), { text: 'Save', disabled: true, visible: true }, 'nothing to save yet');
      assert.equal(await t.page.getAttribute('#status-line', 'role'), 'status');
      assert.equal(await t.page.getAttribute('#status-line', 'aria-live'), 'polite');

      await t.type('- [ ] saved with the button\n');
      await t.page.waitForFunction(() => !document.getElementById('save-button').disabled);
      await t.page.click('#save-button');
      await t.page.locator('#status-line', { hasText: /^Saved at \d\d:\d\d:\d\d$/ }).waitFor();
      assert.equal(server.read(file), `${TREE[file]}- [ ] saved with the button\n`);
      const texts = await statusTexts(t);
      assert.deepEqual(texts.slice(-2), ['Saving…', texts.at(-1)], JSON.stringify(texts));
      await t.page.waitForFunction(() => document.getElementById('save-button').disabled);

      // The folder becomes a file behind the page's back: the server refuses
      // the save, and the page says why.
      rmSync(server.path('notes'), { recursive: true });
      writeFileSync(server.path('notes'), 'now a file\n');
      await t.type('more');
      await t.page.click('#save-button');
      const failure = await t.waitForEvent('file-save-error');
      await t.page.locator('#status-line', { hasText: failure.detail.error }).waitFor();
      assert.match(failure.detail.error, /Failed to save file/);
      assert.equal(await t.page.getAttribute('#status-line', 'data-tone'), 'error');
      assert.equal(server.read('notes'), 'now a file\n');
      assert.equal((await saveButton(t)).disabled, false, 'the text is still unsaved: Save again');
    }));
}
