// Tab from the pages' header goes through the controls in the order they
// are shown; the editor is one stop of it, which Tab leaves again without
// typing a character into the file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
// More than either page has before its editor.
const MAX_STOPS = 40;

// The focused element, as "editor" in the editor's text, else its id (or
// tag), inside the editor's shadow tree too ("preview").
const focusedStop = (t) => t.page.evaluate(() => {
  let e = document.activeElement;
  if (e?.shadowRoot?.activeElement) e = e.shadowRoot.activeElement;
  if (e?.closest('.CodeMirror')) return 'editor';
  return e?.id || e?.tagName;
});

const PAGES = [
  // [page, the file it shows, the stop right before the editor]
  ['/', 'README.md', 'btn-new'],
  ['/edit?file=notes/todo.md', 'notes/todo.md', 'theme-toggle'],
];

for (const [page, file, beforeEditor] of PAGES) {
  test(`${page}: Tab from the header reaches the editor once and goes on; the text stays as it was`,
    withHarness(browser, { realApi: true }, async (t) => {
      await t.goto(page);
      await t.waitForValue(TREE[file]);
      await t.page.focus('#theme-toggle');
      const stops = ['theme-toggle'];
      while (stops.at(-1) !== 'editor') {
        assert.ok(stops.length < MAX_STOPS, `the editor is in the Tab order: ${stops.join(', ')}`);
        await t.page.keyboard.press('Tab');
        stops.push(await focusedStop(t));
      }
      assert.equal(stops.at(-2), beforeEditor, stops.join(', '));
      await t.page.keyboard.press('Tab');
      assert.notEqual(await focusedStop(t), 'editor', 'the next Tab leaves the editor');
      await t.page.keyboard.press('Shift+Tab');
      assert.equal(await focusedStop(t), 'editor', 'Shift+Tab comes back');
      await t.page.keyboard.press('Shift+Tab');
      assert.equal(await focusedStop(t), beforeEditor);
      assert.equal(await t.value(), TREE[file], 'no tab typed into the file');
      assert.equal(await t.isDirty(), false);
    }));
}
