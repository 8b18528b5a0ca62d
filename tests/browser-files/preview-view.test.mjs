// The view button on both pages: text and preview, the text alone, the
// preview alone, remembered; and the preview following the text's scroll.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();

const panes = (t) => t.page.evaluate(() => {
  const root = document.getElementById('editor').shadowRoot;
  const shown = (id) => !root.getElementById(id).classList.contains('hidden');
  return { text: shown('editor-pane'), preview: shown('preview') };
});

for (const page of ['/', '/edit']) {
  test(`${page}: the view button moves between text and preview, text alone and preview alone`,
    withHarness(browser, { realApi: true }, async (t) => {
      await t.goto(`${page}?file=README.md`);
      await t.waitForValue(TREE['README.md']);
      const button = t.page.locator('#view-toggle');
      await t.page.locator('#editor #preview h1').waitFor();
      assert.deepEqual(await panes(t), { text: true, preview: true });
      assert.match(await button.getAttribute('aria-label'), /^View: text and preview/);

      await button.click();
      await t.page.locator('#editor #preview').waitFor({ state: 'hidden' });
      assert.deepEqual(await panes(t), { text: true, preview: false });
      assert.match(await button.getAttribute('aria-label'), /^View: text alone/);

      await button.click();
      await t.page.locator('#editor #preview h1').waitFor();
      assert.deepEqual(await panes(t), { text: false, preview: true });
      const width = await t.page.evaluate(() => {
        const el = document.getElementById('editor');
        return [el.shadowRoot.getElementById('preview').getBoundingClientRect().width, el.getBoundingClientRect().width];
      });
      assert.ok(width[0] >= width[1] - 2, `the preview takes the element's width: ${width}`);

      // Remembered, and shared by both pages.
      await t.goto(`${page === '/' ? '/edit' : '/'}?file=README.md`);
      await t.waitForValue(TREE['README.md']);
      await t.page.locator('#editor #preview h1').waitFor();
      assert.deepEqual(await panes(t), { text: false, preview: true });
      await t.page.locator('#view-toggle').click();
      await t.page.locator('#editor .CodeMirror').waitFor();
      assert.deepEqual(await panes(t), { text: true, preview: true });
    }));
}

test('the preview follows the text\'s scrolling',
  withHarness(browser, { realApi: true }, async (t) => {
    const long = Array.from({ length: 300 }, (_, i) => `Paragraph ${i}.\n`).join('\n');
    server.write('long.md', long);
    await t.goto('/?file=long.md');
    await t.waitForValue(long);
    await t.page.locator('#editor #preview p', { hasText: 'Paragraph 299.' }).waitFor();
    await t.cm((cm) => cm.scrollTo(null, cm.getScrollInfo().height));
    await t.page.waitForFunction(() => {
      const pane = document.getElementById('editor').shadowRoot.getElementById('preview');
      return pane.scrollTop > 0 && pane.scrollTop >= pane.scrollHeight - pane.clientHeight - 2;
    });
    await t.cm((cm) => cm.scrollTo(null, 0));
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.getElementById('preview').scrollTop === 0);
  }));
