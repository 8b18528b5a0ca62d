// Reduced motion, as a user asks for it in the system settings: both pages,
// the editor element and its CDN build then draw no transition and no
// animation, whatever state they are in (a hovered button, the voice button
// recording). Without the preference the same look finds the motion, so the
// look itself is not blind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from './harness.mjs';

const browser = useBrowser();
const FILES = { files: { 'a.md': '# a\n\ntext\n' } };

// Every element, its ::before and ::after, in the document and in every open
// shadow root, that has a transition or an animation, and every animation
// running in the document.
const motion = (page) => page.evaluate(() => {
  const found = new Set();
  const visit = (root) => {
    for (const el of root.querySelectorAll('*')) {
      for (const pseudo of [null, '::before', '::after']) {
        const s = getComputedStyle(el, pseudo);
        const transition = s.transitionProperty !== 'none'
          && s.transitionDuration.split(',').some((d) => parseFloat(d) > 0);
        if (transition || s.animationName !== 'none') {
          const name = `${el.localName}${el.id ? `#${el.id}` : ''}${pseudo ?? ''}`;
          found.add(`${name}: ${transition ? `transition ${s.transitionProperty} ${s.transitionDuration}` : `animation ${s.animationName}`}`);
        }
      }
      if (el.shadowRoot) visit(el.shadowRoot);
    }
  };
  visit(document);
  for (const a of document.getAnimations()) found.add(`running: ${a.constructor.name} ${a.animationName ?? a.transitionProperty ?? ''}`);
  return [...found];
});

// Puts each view in its moving states: the pointer on a button, the voice
// button recording.
const recording = (t) => t.el((el) => el.dispatchEvent(new CustomEvent('voice-state-change', { detail: { isRecording: true } })));
const VIEWS = [
  // [name, open it and put it in its moving states, moves without the preference]
  ['the file browser page', async (t) => { await t.goto('/'); await recording(t); await t.page.hover('#theme-toggle'); }, true],
  ['the single-file page', async (t) => { await t.goto('/edit?file=a.md'); await recording(t); await t.page.hover('#theme-toggle'); }, true],
  ['the editor element', async (t) => { await t.host({ path: 'a.md' }); }, false],
  ['the CDN editor element', async (t) => {
    await t.host({ path: 'a.md' }, { script: '/editor-component.min.js' });
    await t.page.locator('#editor .toolbar button').first().hover();
  }, true],
];

for (const [name, open, movesByDefault] of VIEWS) {
  test(`${name}: nothing moves when reduced motion is asked for`,
    withHarness(browser, FILES, async (t) => {
      await open(t);
      assert.deepEqual(await motion(t.page), []);
    }));

  if (movesByDefault) {
    test(`${name}: without the preference, its motion is seen`,
      withHarness(browser, { ...FILES, reducedMotion: 'no-preference' }, async (t) => {
        await open(t);
        assert.notDeepEqual(await motion(t.page), []);
      }));
  }
}
