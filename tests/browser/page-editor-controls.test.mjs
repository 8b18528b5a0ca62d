// The editor controls both pages share: the word-wrap toggle (remembered in
// local storage, applied to the element) and the search menu (Find, Replace,
// Go to line for screens without the keys).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from './harness.mjs';

const browser = useBrowser();
const FILES = { 'a.md': '# a\n\nsome text\nmore text\n' };
const PAGES = ['/', '/edit?file=a.md'];

const wrapState = (t) => t.page.evaluate(() => {
  const cm = document.getElementById('editor').shadowRoot.querySelector('.CodeMirror').CodeMirror;
  let stored;
  try { stored = localStorage.getItem('wordWrap'); } catch { stored = 'storage denied'; }
  return {
    pressed: document.getElementById('wrap-toggle').getAttribute('aria-pressed'),
    attribute: document.getElementById('editor').getAttribute('word-wrap'),
    wrapping: cm.getOption('lineWrapping'),
    stored,
  };
});
const state = (on, stored) => ({ pressed: String(on), attribute: String(on), wrapping: on, stored });

for (const page of PAGES) {
  test(`${page}: the word-wrap toggle starts from local storage (on unless "off"), flips, and is remembered`, async () => {
    // [stored, wraps at start]
    for (const [stored, on] of [[null, true], ['on', true], ['off', false], ['other', true]]) {
      await withHarness(browser, { files: FILES, storage: stored === null ? undefined : { wordWrap: stored } }, async (t) => {
        await t.goto(page);
        await t.waitForValue(FILES['a.md']);
        assert.equal(await t.page.getByRole('button', { name: 'Word wrap' }).count(), 1);
        assert.deepEqual(await wrapState(t), state(on, stored), `stored ${stored}`);
        await t.page.click('#wrap-toggle');
        assert.deepEqual(await wrapState(t), state(!on, on ? 'off' : 'on'), `stored ${stored}, one click`);
        await t.goto(page);
        await t.waitForValue(FILES['a.md']);
        assert.deepEqual(await wrapState(t), state(!on, on ? 'off' : 'on'), `stored ${stored}, reloaded`);
      })();
    }
  });

  test(`${page}: the search menu opens the editor's dialogs and works with the keyboard`,
    withHarness(browser, { files: FILES }, async (t) => {
      await t.goto(page);
      await t.waitForValue(FILES['a.md']);
      const toggle = t.page.getByRole('button', { name: 'Find, replace, go to line' });
      const menu = t.page.getByRole('menu');
      const focused = () => t.page.evaluate(() => document.activeElement.textContent.trim() || document.activeElement.id);

      await toggle.click();
      assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
      assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), ['FindCtrl+F', 'ReplaceShift+Ctrl+F', 'Go to lineAlt+G']);
      assert.equal(await focused(), 'FindCtrl+F');
      await t.page.keyboard.press('ArrowDown');
      assert.equal(await focused(), 'ReplaceShift+Ctrl+F');
      await t.page.keyboard.press('ArrowUp');
      await t.page.keyboard.press('ArrowUp');
      assert.equal(await focused(), 'Go to lineAlt+G');
      await t.page.keyboard.press('Escape');
      assert.equal(await menu.count(), 0, 'the menu stayed open');
      assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
      assert.equal(await focused(), 'search-toggle');

      // A click elsewhere closes it too.
      await toggle.click();
      await t.page.mouse.click(5, 300);
      assert.equal(await menu.count(), 0, 'the menu stayed open after a click elsewhere');

      // Each item opens its dialog, its field focused.
      for (const [item, field] of [['Find', 'Search:'], ['Replace', 'Replace'], ['Go to line', 'Jump to line']]) {
        await toggle.click();
        await t.page.getByRole('menuitem', { name: item }).click();
        const input = t.page.getByRole('textbox', { name: field, exact: true });
        await input.waitFor();
        assert.equal(await input.evaluate((el) => el.getRootNode().activeElement === el), true, item);
        await t.page.keyboard.press('Escape');
      }
      // Go to line, typed: the cursor goes there.
      await toggle.click();
      await t.page.getByRole('menuitem', { name: 'Go to line' }).click();
      await t.page.getByRole('textbox', { name: 'Jump to line', exact: true }).fill('4');
      await t.page.keyboard.press('Enter');
      assert.equal(await t.cm((cm) => cm.getCursor().line), 3);
    }));
}
