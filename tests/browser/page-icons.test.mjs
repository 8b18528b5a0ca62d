// The pages' icons show without an emoji font: no emoji glyph is drawn as
// text anywhere on either page, every icon is drawn (a mask of some size),
// and the theme icon's drawing follows its glyph.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from './harness.mjs';

const browser = useBrowser();
const FILES = { 'a.md': '# a\n', 'docs/b.md': '# b\n' };

// Emoji drawn as text (in the page or the editor's shadow root), and icons
// that draw nothing; each as a short description.
const iconProblems = (page) => page.evaluate(() => {
  const EMOJI = /\p{Extended_Pictographic}/u;
  const problems = [];
  const describe = (el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}.${[...el.classList].join('.')}`;
  const roots = [document.body, document.getElementById('editor')?.shadowRoot].filter(Boolean);
  for (const root of roots) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!EMOJI.test(node.data)) continue;
      const el = node.parentElement;
      if (el.closest('script, style')) continue;
      const style = getComputedStyle(el);
      const rendered = el.getClientRects().length > 0 && style.visibility !== 'hidden';
      if (rendered && parseFloat(style.fontSize) > 0) problems.push(`emoji as text in ${describe(el)}: ${node.data.trim()}`);
    }
  }
  for (const el of document.querySelectorAll('.icon, .entry-icon')) {
    if (el.getClientRects().length === 0) continue;
    const style = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    if (style.maskImage === 'none' || !style.maskImage.includes('svg')) problems.push(`${describe(el)} has no drawing`);
    if (box.width < 8 || box.height < 8) problems.push(`${describe(el)} is ${box.width}x${box.height}`);
  }
  return problems;
});

const themeIcon = (page) => page.evaluate(() => {
  const el = document.getElementById('theme-icon');
  return { glyph: el.textContent, icon: el.dataset.icon, hidden: el.getAttribute('aria-hidden') };
});

for (const path of ['/', '/edit?file=a.md']) {
  test(`${path}: no emoji is drawn as text, every icon is drawn, the theme icon follows its glyph`,
    withHarness(browser, { files: FILES, colorScheme: 'light' }, async (t) => {
      await t.goto(path);
      await t.waitForValue(FILES['a.md']);
      if (path === '/') await t.page.locator('#file-list .directory').waitFor();
      assert.deepEqual(await iconProblems(t.page), []);
      assert.deepEqual(await themeIcon(t.page), { glyph: '☀️', icon: 'light', hidden: 'true' });
      await t.page.click('#theme-toggle');
      assert.deepEqual(await themeIcon(t.page), { glyph: '🌙', icon: 'dark', hidden: 'true' });
      assert.deepEqual(await iconProblems(t.page), []);
      // The icon-only buttons are named after their tooltips.
      for (const name of ['Voice transcription', 'Toggle theme', 'Word wrap', 'Find, replace, go to line']) {
        assert.equal(await t.page.getByRole('button', { name, exact: true }).count(), 1, name);
      }
    }));
}
