// Text and preview scrolled in step, both ways, without one move being
// followed back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from './harness.mjs';

const browser = useBrowser();

const LONG = Array.from({ length: 150 }, (_, i) => `## Part ${i}\n\nSome words about part ${i}.\n`).join('\n');

// Both panes' scrolled shares, and their raw positions.
const shares = (t) => t.el((el) => {
  const pane = el.shadowRoot.getElementById('preview');
  const cm = el.shadowRoot.querySelector('.CodeMirror').CodeMirror;
  const info = cm.getScrollInfo();
  return {
    text: info.top / Math.max(1, info.height - info.clientHeight),
    preview: pane.scrollTop / Math.max(1, pane.scrollHeight - pane.clientHeight),
    textTop: info.top,
    previewTop: pane.scrollTop,
  };
});
const frames = (t, n) => t.page.evaluate((count) => new Promise((done) => {
  const step = (left) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
  step(count);
}), n);
const inStep = (t, share) => t.page.waitForFunction((want) => {
  const el = document.getElementById('editor');
  const pane = el.shadowRoot.getElementById('preview');
  const info = el.shadowRoot.querySelector('.CodeMirror').CodeMirror.getScrollInfo();
  const text = info.top / Math.max(1, info.height - info.clientHeight);
  const preview = pane.scrollTop / Math.max(1, pane.scrollHeight - pane.clientHeight);
  return Math.abs(text - want) < 0.02 && Math.abs(preview - want) < 0.02;
}, share);

test('scrolling the preview scrolls the text to the same place, and the text the preview, with no echo',
  withHarness(browser, { files: { 'long.md': LONG } }, async (t) => {
    await t.host({ path: 'long.md', preview: 'true', theme: 'light' });
    await t.page.locator('#editor #preview h2', { hasText: 'Part 149' }).waitFor({ state: 'attached' });

    const cases = [
      // [side scrolled, share]
      ['preview', 0.5],
      ['preview', 1],
      ['text', 0.25],
      ['preview', 0],
      ['text', 0.75],
    ];
    for (const [side, share] of cases) {
      await t.el((el, [which, s]) => {
        const pane = el.shadowRoot.getElementById('preview');
        const cm = el.shadowRoot.querySelector('.CodeMirror').CodeMirror;
        if (which === 'preview') {
          pane.scrollTop = s * (pane.scrollHeight - pane.clientHeight);
        } else {
          const info = cm.getScrollInfo();
          cm.scrollTo(null, s * (info.height - info.clientHeight));
        }
      }, [side, share]);
      await inStep(t, share);
      // Settled: the side scrolled stays where it was put.
      const moved = await shares(t);
      await frames(t, 5);
      const later = await shares(t);
      assert.deepEqual(later, moved, `${side} to ${share}: nothing moves afterwards`);
    }
  }));
