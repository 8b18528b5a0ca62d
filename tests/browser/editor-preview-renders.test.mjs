// How often the element renders its markdown preview: once per load, and
// once per animation frame however many changes the frame brings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from './harness.mjs';

const browser = useBrowser();

// A render changes the preview's children in one task: the observer hears
// of it in one call, however many blocks it replaced.
const countRenders = (t) => t.el((el) => {
  window.__renders = 0;
  new MutationObserver(() => { window.__renders += 1; })
    .observe(el.shadowRoot.getElementById('preview'), { childList: true });
});
const renders = (t) => t.page.evaluate(() => window.__renders);
const frames = (t, n) => t.page.evaluate((count) => new Promise((done) => {
  const step = (left) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
  step(count);
}), n);

test('a load renders the preview once; fifty changes in one frame render it once more',
  withHarness(browser, { files: { 'doc.md': '# One\n\ntext\n' } }, async (t) => {
    const gate = t.files.hold({ method: 'GET', endpoint: 'file', path: 'doc.md' });
    await t.host({ path: 'doc.md', preview: 'true', theme: 'light' });
    await countRenders(t);
    gate.release();
    await t.page.locator('#editor #preview h1', { hasText: 'One' }).waitFor();
    await frames(t, 3);
    assert.equal(await renders(t), 1, 'one render for the load');

    await t.cm((cm) => {
      for (let i = 0; i < 50; i++) cm.replaceRange(`\nline ${i}`, { line: cm.lastLine() });
    });
    await frames(t, 3);
    assert.equal(await renders(t), 2, 'one render for the frame');
    assert.match(await t.page.locator('#editor #preview').textContent(), /line 49/);

    // Hidden, the preview is not rendered at all.
    await t.el((el) => el.setAttribute('preview', 'false'));
    const before = await renders(t);
    await t.cm((cm) => cm.replaceRange('\nunseen', { line: cm.lastLine() }));
    await frames(t, 3);
    assert.equal(await renders(t), before, 'no render while hidden');
    assert.doesNotMatch(await t.el((el) => el.shadowRoot.getElementById('preview').textContent), /unseen/);
  }));

test('a text the markdown parser gives up on leaves a notice in the preview and the text editable',
  withHarness(browser, { files: { 'deep.md': `${'>'.repeat(20000)} x\n` } }, async (t) => {
    await t.host({ path: 'deep.md', preview: 'true', theme: 'light' });
    await t.page.locator('#editor #preview', { hasText: 'The preview cannot show this text.' }).waitFor();
    await t.cm((cm) => cm.setValue('# Fine again\n'));
    await t.page.locator('#editor #preview h1', { hasText: 'Fine again' }).waitFor();
  }));
