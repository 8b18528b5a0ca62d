// Theme of both pages: start-up, the toggle button, the parent shell's message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, BASE, SHELL, SHELL_PERMISSIONS } from './harness.mjs';

const browser = useBrowser();
const ICON = { dark: '🌙', light: '☀️' };
const PAGES = ['/', '/edit?file=a.md'];

// Everything the page shows of its theme, read in the page (or frame).
function themeState(frame) {
  return frame.evaluate(() => {
    const el = document.getElementById('editor');
    const cm = el?.shadowRoot?.querySelector('.CodeMirror')?.CodeMirror;
    return {
      root: document.documentElement.getAttribute('data-bs-theme'),
      icon: document.getElementById('theme-icon')?.textContent.trim(),
      stored: (() => { try { return localStorage.getItem('theme'); } catch { return 'storage denied'; } })(),
      editor: el?.getAttribute('theme'),
      cm: cm?.getOption('theme'),
    };
  });
}
const expected = (theme) => ({ root: theme, icon: ICON[theme], stored: theme, editor: theme, cm: theme === 'dark' ? 'dracula' : 'eclipse' });

async function waitForCmTheme(frame, theme) {
  await frame.waitForFunction((want) => document.getElementById('editor')?.shadowRoot?.querySelector('.CodeMirror')?.CodeMirror?.getOption('theme') === want,
    theme === 'dark' ? 'dracula' : 'eclipse');
}

for (const page of PAGES) {
  test(`${page}: starts with the stored theme, else the system preference; the button flips and stores it`, async () => {
    const cases = [
      // [stored, system preference, start theme]
      ['light', 'dark', 'light'],
      ['dark', 'light', 'dark'],
      [null, 'dark', 'dark'],
      [null, 'light', 'light'],
    ];
    for (const [stored, scheme, start] of cases) {
      await withHarness(browser, {
        files: { 'a.md': '# a\n' },
        colorScheme: scheme,
        storage: stored ? { theme: stored } : undefined,
      }, async (t) => {
        await t.goto(page);
        await waitForCmTheme(t.page, start);
        assert.deepEqual(await themeState(t.page), expected(start), `${stored}/${scheme}`);

        const other = start === 'dark' ? 'light' : 'dark';
        await t.page.click('#theme-toggle');
        await waitForCmTheme(t.page, other);
        assert.deepEqual(await themeState(t.page), expected(other), `${stored}/${scheme} after one click`);
        await t.page.click('#theme-toggle');
        await waitForCmTheme(t.page, start);
        assert.deepEqual(await themeState(t.page), expected(start), `${stored}/${scheme} after two clicks`);
      })();
    }
  });
}

// A parent shell on another origin that frames the app, and a sibling frame
// of the shell that also posts to it.
const SHELL_PAGE = (appPath) => `<!DOCTYPE html><html><body>
<iframe id="app" src="${BASE}${appPath}" style="width:900px;height:500px"></iframe>
<iframe id="sibling" src="${SHELL}/sibling.html"></iframe>
<script>
  window.postToApp = (data) => document.getElementById('app').contentWindow.postMessage(data, '*');
</script></body></html>`;
const SIBLING_PAGE = `<!DOCTYPE html><html><body><script>
  window.postToApp = (data) => parent.document.getElementById('app').contentWindow.postMessage(data, '*');
</script></body></html>`;

// Chromium denies local storage to the framed page (a third-party frame), so
// what it stored cannot be read back there; the rest of the state can.
async function framedState(app) {
  const { stored, ...rest } = await themeState(app);
  return rest;
}
const framedExpected = (theme) => {
  const { stored, ...rest } = expected(theme);
  return rest;
};

// Counts the messages the framed page receives, in a listener added after
// the page's own: once it has seen n, the page has handled them (it applies
// a theme in its handler).
const countMessages = (app) => app.evaluate(() => {
  window.__messagesSeen = 0;
  window.addEventListener('message', () => { window.__messagesSeen += 1; });
});
const messagesHandled = (app, n) => app.waitForFunction((want) => window.__messagesSeen >= want, n);

async function openShell(t, appPath) {
  await t.goto(`${SHELL}/`, { waitForEditor: false });
  const app = await (await t.page.waitForSelector('#app')).contentFrame();
  await app.waitForLoadState();
  await app.waitForFunction(() => document.getElementById('editor')?.shadowRoot?.querySelector('.CodeMirror'));
  await waitForCmTheme(app, 'light');
  const sibling = t.page.frames().find((f) => f.url() === `${SHELL}/sibling.html`);
  return { app, sibling };
}

test('index.html takes "orvi-os-theme" from its parent window only',
  withHarness(browser, {
    files: { 'a.md': '# a\n' },
    permissions: SHELL_PERMISSIONS,
    pages: { [`${SHELL}/`]: SHELL_PAGE('/'), [`${SHELL}/sibling.html`]: SIBLING_PAGE },
  }, async (t) => {
    const { app, sibling } = await openShell(t, '/');
    assert.equal((await framedState(app)).root, 'light');

    await countMessages(app);
    await sibling.evaluate(() => window.postToApp({ type: 'orvi-os-theme', theme: 'dark' }));
    await t.page.evaluate(() => window.postToApp({ type: 'other-theme', theme: 'dark' }));
    await t.page.evaluate(() => window.postToApp('orvi-os-theme'));
    await messagesHandled(app, 3);
    assert.deepEqual(await framedState(app), framedExpected('light'), 'ignored: a sibling frame, another type, not an object');

    await t.page.evaluate(() => window.postToApp({ type: 'orvi-os-theme', theme: 'dark' }));
    await waitForCmTheme(app, 'dark');
    assert.deepEqual(await framedState(app), framedExpected('dark'));
    await t.page.evaluate(() => window.postToApp({ type: 'orvi-os-theme', theme: 'light' }));
    await waitForCmTheme(app, 'light');
    assert.deepEqual(await framedState(app), framedExpected('light'));
  }));

test('the single-file page ignores theme messages, even from its parent',
  withHarness(browser, {
    files: { 'a.md': '# a\n' },
    permissions: SHELL_PERMISSIONS,
    pages: { [`${SHELL}/`]: SHELL_PAGE('/edit?file=a.md'), [`${SHELL}/sibling.html`]: SIBLING_PAGE },
  }, async (t) => {
    const { app } = await openShell(t, '/edit?file=a.md');
    await countMessages(app);
    await t.page.evaluate(() => window.postToApp({ type: 'orvi-os-theme', theme: 'dark' }));
    await messagesHandled(app, 1);
    assert.deepEqual(await framedState(app), framedExpected('light'));
  }));

for (const page of PAGES) {
  test(`${page}: the voice button follows the editor's voice-state-change events`,
    withHarness(browser, { files: { 'a.md': '# a\n' } }, async (t) => {
      await t.goto(page);
      const state = () => t.page.evaluate(() => ({
        icon: document.getElementById('voice-icon').textContent.trim(),
        recording: document.getElementById('voice-toggle').classList.contains('recording'),
      }));
      assert.deepEqual(await state(), { icon: '🎤', recording: false });
      const send = (isRecording) => t.el((el, r) => el.dispatchEvent(new CustomEvent('voice-state-change', { detail: { isRecording: r } })), isRecording);
      await send(true);
      assert.deepEqual(await state(), { icon: '⏹️', recording: true });
      // Red at once: with reduced motion no colour transition runs.
      assert.equal(await t.page.evaluate(() => getComputedStyle(document.getElementById('voice-toggle')).backgroundColor), 'rgb(220, 53, 69)');
      await send(false);
      assert.deepEqual(await state(), { icon: '🎤', recording: false });
    }));
}
