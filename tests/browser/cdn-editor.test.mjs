// The CDN build of the editor element ("editor-component.min.js"): library
// loading with integrity digests, file load and save in file-URL mode, dirty
// tracking and auto-save, the theme and preview toggles, the context menu.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { useBrowser, withHarness, STATIC_DIR } from './harness.mjs';

export const CDN_SCRIPT = '/editor-component.min.js';
const browser = useBrowser();
const cdn = (opts = {}) => ({ script: CDN_SCRIPT, ...opts });

// The POSTs the page has sent: the element calls fetch in the turn that
// starts a save.
const postsSent = async (t) => (await t.fetchesSent('POST')).length;

const statusFile = (t) => t.page.locator('#editor #status-file');
async function waitForStatus(t, text, timeout = 5000) {
  await t.page.waitForFunction((want) => {
    const s = document.getElementById('editor')?.shadowRoot?.getElementById('status-file');
    return s && s.textContent === want;
  }, text, { timeout });
}
const shadow = (t, fn, arg) => t.el(fn, arg);

test('the libraries come from the CDN as pinned files, each script with a matching digest',
  withHarness(browser, cdn({ files: { 'a.md': '# A\n' } }), async (t) => {
    await t.host({ path: 'a.md', theme: 'light' });
    const scripts = await t.page.evaluate(() => [...document.head.querySelectorAll('script[src^="https://cdn.jsdelivr.net/"]')]
      .map((s) => ({ src: s.src, integrity: s.integrity, crossOrigin: s.crossOrigin })));
    const want = ['codemirror@5.65.16/lib/codemirror.js', 'marked@12.0.1/marked.min.js',
      '@highlightjs/cdn-assets@11.9.0/highlight.min.js', 'mermaid@10.9.0/dist/mermaid.min.js',
      'dompurify@3.0.8/dist/purify.min.js', 'codemirror@5.65.16/addon/mode/simple.js',
      ...['markdown', 'htmlmixed', 'xml', 'css', 'javascript', 'go', 'rust', 'yaml', 'toml']
        .map((m) => `codemirror@5.65.16/mode/${m}/${m}.js`)];
    const srcs = scripts.map((s) => s.src.replace('https://cdn.jsdelivr.net/npm/', ''));
    for (const w of want) assert.ok(srcs.includes(w), `script ${w} added (got ${srcs.join(', ')})`);
    assert.equal(new Set(srcs).size, srcs.length, 'no script added twice');
    for (const s of scripts) {
      assert.equal(s.crossOrigin, 'anonymous', s.src);
      const m = /^(sha256|sha384|sha512)-(.+)$/.exec(s.integrity);
      assert.ok(m, `${s.src} carries an integrity digest (got "${s.integrity}")`);
      const [, pkg, rest] = /^npm\/((?:@[^/@]+\/)?[^/@]+)@[^/]+\/(.+)$/.exec(new URL(s.src).pathname.slice(1));
      const bytes = readFileSync(join(STATIC_DIR, 'node_modules', pkg, rest));
      assert.equal(m[2], createHash(m[1]).update(bytes).digest('base64'), `digest of ${s.src}`);
    }
    const styles = await shadow(t, (el) => [...el.shadowRoot.querySelectorAll('link[rel="stylesheet"]')]
      .map((l) => ({ id: l.id, href: l.href.replace('https://cdn.jsdelivr.net/npm/', '') })));
    const hrefs = styles.map((s) => s.href);
    for (const w of ['codemirror@5.65.16/lib/codemirror.css', 'codemirror@5.65.16/theme/dracula.css',
      'codemirror@5.65.16/theme/eclipse.css']) assert.ok(hrefs.includes(w), `stylesheet ${w}`);
    assert.deepEqual(styles.filter((s) => s.id).map((s) => [s.id, s.href]).sort(), [
      ['hljs-dark', '@highlightjs/cdn-assets@11.9.0/styles/github-dark.min.css'],
      ['hljs-light', '@highlightjs/cdn-assets@11.9.0/styles/github.min.css'],
    ]);
    // Two elements on one page share the scripts.
    await t.page.evaluate(() => {
      const e = document.createElement('code-editor');
      e.id = 'second';
      document.body.append(e);
    });
    await t.page.waitForFunction(() => !!document.getElementById('second').shadowRoot?.querySelector('.CodeMirror'));
    const after = await t.page.evaluate(() => [...document.head.querySelectorAll('script[src^="https://cdn.jsdelivr.net/"]')].map((s) => s.src));
    assert.equal(after.length, new Set(after).size, 'the second element added no script twice');
    assert.deepEqual(t.outside, []);
  }));

test('a library whose bytes do not match their digest is not run and the editor never appears',
  withHarness(browser, cdn({
    files: { 'a.md': '# A\n' },
    cdnOverride: { 'marked/marked.min.js': (b) => Buffer.concat([b, Buffer.from('\nwindow.__tampered = true;\n')]) },
  }), async (t) => {
    await t.host({ path: 'a.md', theme: 'light' }, { waitForEditor: false });
    await t.page.waitForFunction(() => window.hljs && window.DOMPurify && window.CodeMirror);
    // The element reports the failed load and gives up on the editor.
    await t.waitForConsole('CodeEditor: Failed to load');
    const r = await t.page.evaluate(() => ({
      marked: typeof window.marked,
      tampered: window.__tampered === true,
      cm: !!document.getElementById('editor').shadowRoot.querySelector('.CodeMirror'),
      wrapper: document.getElementById('editor').shadowRoot.getElementById('editor-wrapper')?.textContent.trim(),
    }));
    assert.deepEqual(r, { marked: 'undefined', tampered: false, cm: false, wrapper: 'Loading editor...' });
    assert.ok(t.console.some((m) => /integrity/i.test(m.text)), 'Chromium reports the integrity failure');
    assert.equal(t.files.of('GET', 'file').length, 0, 'no file is loaded without an editor');
  }));

test('loading: success, a new file, and failures, with the element\'s messages',
  withHarness(browser, cdn({ files: { 'notes.txt': 'hello\n' }, clock: true }), async (t) => {
    const cases = [
      // [path, service answer or null, message, value afterwards]
      ['notes.txt', null, 'File loaded successfully', 'hello\n'],
      ['fresh.txt', null, 'New file - will be created on save', ''],
      ['broken.txt', { status: 500, body: 'boom' }, 'Failed to load file: HTTP 500: Internal Server Error', null],
      ['denied.txt', { status: 403, body: '' }, 'Failed to load file: HTTP 403: Forbidden', null],
    ];
    for (const [path, answer, message, value] of cases) {
      if (answer) t.files.respond({ method: 'GET', path }, answer, { once: true });
      await t.host({ path, theme: 'light' });
      await waitForStatus(t, message);
      const rec = t.files.of('GET', 'file').at(-1);
      assert.equal(rec.path, path);
      assert.equal(rec.headers.accept, 'text/plain', `Accept header for ${path}`);
      if (value !== null) assert.equal(await t.value(), value, path);
      assert.equal(await t.isDirty(), false, path);
      const colour = await statusFile(t).evaluate((e) => getComputedStyle(e).color);
      const want = answer ? 'rgb(220, 53, 69)' : path === 'notes.txt' ? 'rgb(25, 135, 84)' : null;
      if (want) assert.equal(colour, want, `colour of "${message}"`);
    }
    // The text the editor holds is another file's: it is never saved over
    // the file that failed to load.
    await t.el((el) => el.saveFile());
    await waitForStatus(t, 'Failed to save file: the file could not be loaded');
    assert.equal(t.files.of('POST').length, 0, 'nothing is sent');

    // A load failure keeps the text the editor holds; the path comes back after the message.
    await t.host({ path: 'notes.txt', theme: 'light' });
    await t.waitForValue('hello\n');
    t.files.respond({ method: 'GET', path: 'notes.txt' }, { status: 502, body: '' }, { once: true });
    await t.el((el) => el.loadFile());
    await waitForStatus(t, 'Failed to load file: HTTP 502: Bad Gateway');
    assert.equal(await t.value(), 'hello\n');
    assert.ok(t.consoleMatching('CodeEditor:').some((m) => m.text.includes('Failed to load file: HTTP 502')));
    await waitForStatus(t, 'notes.txt', 4500);
    // That text is this file's own, so it may still be saved.
    await t.el((el) => el.saveFile());
    await waitForStatus(t, 'File saved successfully');
    assert.equal(t.files.of('POST').at(-1).path, 'notes.txt');

    // A new file does not save itself; the first save creates it.
    await t.host({ path: 'fresh2.txt', theme: 'light' });
    await waitForStatus(t, 'New file - will be created on save');
    await t.pauseClock();
    await t.runClock(1800);                         // past the auto-save's 1500 ms
    assert.equal(await postsSent(t), 0, 'no auto-save of an untouched new file');
    await t.resumeClock();
    await t.type('first');
    await t.pressSave();
    await waitForStatus(t, 'File saved successfully');
    assert.equal(t.files.files.get('fresh2.txt'), 'first');
  }));

test('saving: request, event, dirty flag, and failure reasons shown as plain text',
  withHarness(browser, cdn({ files: { 'a.txt': 'abc' } }), async (t) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await t.waitForValue('abc');
    const dirty = t.page.locator('#editor #status-dirty');
    assert.equal(await dirty.isVisible(), false);
    await t.type('d');
    assert.equal(await t.isDirty(), true);
    await dirty.waitFor({ state: 'visible' });
    assert.equal(await dirty.textContent(), '*');
    assert.equal(await dirty.getAttribute('title'), 'Unsaved changes');
    await t.pressSave();
    const ev = await t.waitForEvent('file-saved');
    assert.deepEqual(ev.detail, { path: 'a.txt', content: 'abcd' });
    assert.equal(ev.bubbles, false);
    await waitForStatus(t, 'File saved successfully');
    const post = t.files.of('POST', 'file').at(-1);
    assert.equal(post.headers['content-type'], 'text/plain');
    assert.equal(post.body, 'abcd');
    assert.equal(await t.isDirty(), false);
    await dirty.waitFor({ state: 'hidden' });

    const cases = [
      // [answer, message]
      [{ status: 403, body: '' }, 'Failed to save file: HTTP 403'],
      [{ status: 409, body: 'locked by <b>bob</b>' }, 'Failed to save file: locked by <b>bob</b>'],
      [{ status: 500, body: 'disk full' }, 'Failed to save file: disk full'],
    ];
    for (const [answer, message] of cases) {
      t.files.respond({ method: 'POST', path: 'a.txt' }, answer, { once: true });
      await t.type('x');
      await t.el((el) => el.saveFile());
      await waitForStatus(t, message);
      assert.equal(await statusFile(t).evaluate((e) => e.querySelector('b')), null, 'no markup from the reason');
      assert.equal(await t.isDirty(), true, message);
    }

    // Ctrl+S saves, Ctrl+Shift+S does not.
    const before = await postsSent(t);
    await t.cm((cm) => cm.focus());
    await t.page.keyboard.press('Control+Shift+S');
    assert.equal(await postsSent(t), before, 'Ctrl+Shift+S sends nothing');
  }));

test('at most one save runs at a time',
  withHarness(browser, cdn({ files: { 'a.txt': 'abc' } }), async (t) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await t.waitForValue('abc');
    await t.type('1');
    const hold = t.files.hold({ method: 'POST' });
    await t.el((el) => { el.saveFile(); });           // not awaited: the request is held
    await t.files.waitFor((r) => r.method === 'POST');
    await t.el((el) => { el.saveFile(); el.saveFile(); });
    await t.pressSave();
    assert.equal(await postsSent(t), 1);
    assert.equal(t.files.of('POST', 'file').length, 1);
    await t.type('2');            // typed while the request runs: stays dirty
    hold.release();
    await t.waitForEvent('file-saved');
    assert.equal(await t.isDirty(), true);
  }));

test('auto-save fires 1500 ms after the last change, once',
  withHarness(browser, cdn({ files: { 'a.txt': '' }, clock: true }), async (t) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await waitForStatus(t, 'File loaded successfully');
    // The save starts in the timer's own turn and, held here, stays on.
    const saving = async () => (await statusFile(t).textContent()) === 'Saving a.txt...';
    const gate = t.files.hold({ method: 'POST' });
    await t.pauseClock();
    await t.insert('a');
    await t.runClock(1000);
    await t.insert('b');                        // postpones the save
    await t.runClock(1499);
    assert.equal(await saving(), false, 'saved before 1500 ms after the last keystroke');
    await t.runClock(1);
    assert.equal(await saving(), true, 'not saving 1500 ms after the last keystroke');
    const post = await t.files.waitFor((r) => r.method === 'POST', 'the auto-save');
    assert.equal(post.body, 'ab');
    gate.release();
    await waitForStatus(t, 'File saved successfully');
    await t.runClock(1700);
    assert.equal(t.files.of('POST', 'file').length, 1, 'one save for the burst of typing');
    // A failed save leaves it dirty; the next change arms the auto-save again.
    t.files.respond({ method: 'POST' }, { status: 500, body: 'nope' }, { once: true });
    await t.insert('c');
    await t.runClock(1500);
    await waitForStatus(t, 'Failed to save file: nope');
    await t.insert('d');
    await t.runClock(1500);
    await t.files.waitFor((r) => r.method === 'POST' && r.body === 'abcd', 'the retried auto-save');
  }));

test('status bar: mode by extension, cursor position, path',
  withHarness(browser, cdn({ files: { 'x.json': '{\n  "a": 1\n}\n', 'm.go': 'package m\n', 'r.rs': 'fn main() {}\n' } }), async (t) => {
    const cases = [['x.json', 'javascript'], ['m.go', 'go'], ['r.rs', 'rust']];
    for (const [path, mode] of cases) {
      await t.host({ path, theme: 'light' });
      await waitForStatus(t, 'File loaded successfully');
      assert.equal(await t.page.locator('#editor #status-mode').textContent(), mode, path);
    }
    await t.cm((cm) => { cm.focus(); cm.setCursor({ line: 0, ch: 4 }); });
    assert.equal(await t.page.locator('#editor #status-position').textContent(), 'Ln 1, Col 5');
    await waitForStatus(t, 'r.rs', 4500);
  }));

test('preview toggle and the preview a markdown file turns on',
  withHarness(browser, cdn({ files: { 'a.md': '# A\n', 'b.go': 'package b\n', 'c.txt': 'c\n' } }), async (t) => {
    await t.host({ path: 'c.txt', theme: 'light' });
    await waitForStatus(t, 'File loaded successfully');
    const layout = () => t.el((el) => ({
      main: el.shadowRoot.getElementById('main-content').className.split(/\s+/).filter((c) => c === 'split' || c === 'editor-only'),
      active: el.shadowRoot.getElementById('btn-preview').classList.contains('active'),
      preview: el.preview,
    }));
    assert.deepEqual(await layout(), { main: ['editor-only'], active: false, preview: false });
    await t.page.locator('#editor #btn-preview').click();
    assert.deepEqual((await layout()).main, ['split']);
    assert.equal((await layout()).active, true);
    await t.page.locator('#editor #btn-preview').click();
    assert.deepEqual(await layout(), { main: ['editor-only'], active: false, preview: false });

    await t.el((el) => el.setAttribute('path', 'a.md'));
    await t.waitForValue('# A\n');
    await t.page.locator('#editor #preview h1').waitFor();
    assert.deepEqual((await layout()).main, ['split']);
    await t.el((el) => el.setAttribute('path', 'b.go'));
    await t.waitForValue('package b\n');
    assert.deepEqual((await layout()).main, ['split'], 'a Go file leaves the preview on');
    const widths = await t.el((el) => [el.shadowRoot.getElementById('editor-wrapper').getBoundingClientRect().width,
      el.shadowRoot.getElementById('preview').getBoundingClientRect().width]);
    assert.ok(Math.abs(widths[0] - widths[1]) <= 2, `editor and preview share the width (${widths})`);
  }));

test('theme toggle: new editor in the other theme, preview colours follow, typed text kept',
  withHarness(browser, cdn({ files: { 'a.md': '# A\n\n```js\nconst x = 1;\n```\n' } }), async (t) => {
    await t.host({ path: 'a.md', theme: 'light' });
    await t.page.locator('#editor #preview .hljs-keyword').waitFor();
    const look = () => t.el((el) => {
      const r = el.shadowRoot;
      const cm = r.querySelector('.CodeMirror');
      const kw = r.querySelector('#preview .hljs-keyword');
      return {
        theme: el.getAttribute('theme'),
        cmClass: cm.classList.contains('cm-s-dracula') ? 'dracula' : cm.classList.contains('cm-s-eclipse') ? 'eclipse' : 'none',
        cmBackground: getComputedStyle(cm).backgroundColor,
        cmPosition: getComputedStyle(cm).position,   // from codemirror.css
        keyword: kw && getComputedStyle(kw).color,
        pane: getComputedStyle(r.getElementById('preview')).backgroundColor,
        toolbar: getComputedStyle(r.querySelector('#toolbar, .toolbar')).backgroundColor,
      };
    });
    const light = await look();
    assert.deepEqual(light, {
      theme: 'light', cmClass: 'eclipse', cmBackground: 'rgb(255, 255, 255)', cmPosition: 'relative',
      keyword: 'rgb(215, 58, 73)', pane: 'rgb(255, 255, 255)', toolbar: 'rgb(248, 249, 250)',
    });
    await t.type('typed since');
    await t.page.locator('#editor #btn-theme').click();
    await t.editorReady();
    await t.page.locator('#editor #preview .hljs-keyword').waitFor();
    assert.deepEqual(await look(), {
      theme: 'dark', cmClass: 'dracula', cmBackground: 'rgb(40, 42, 54)', cmPosition: 'relative',
      keyword: 'rgb(255, 123, 114)', pane: 'rgb(33, 37, 41)', toolbar: 'rgb(52, 58, 64)',
    });
    const afterToggle = await t.value();
    assert.equal(await t.isDirty(), true, 'unsaved text stays unsaved');
    await t.el((el) => el.toggleTheme());
    await t.editorReady();
    assert.equal((await look()).cmClass, 'eclipse');
    // "auto" follows the page's colour scheme and toggles to its opposite.
    await t.el((el) => el.setAttribute('theme', 'auto'));
    await t.editorReady();
    assert.equal((await look()).cmClass, 'eclipse');
    await t.el((el) => el.toggleTheme());
    assert.equal(await t.el((el) => el.getAttribute('theme')), 'dark');
    // A theme switch must not throw away what was typed since the last save.
    assert.ok(afterToggle.includes('typed since'), 'text typed since the load is kept');
    assert.notEqual(afterToggle, '# A\n\n```js\nconst x = 1;\n```\n');
  }));

test('the context menu opens at the pointer, pulled in near the right and bottom edges',
  withHarness(browser, cdn({ files: { 'a.txt': 'one two three\n'.repeat(40) } }), async (t) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await waitForStatus(t, 'File loaded successfully');
    const box = await t.editorEl.boundingBox();
    const wrap = await t.page.locator('#editor #editor-wrapper').boundingBox();
    const cases = [
      // [pointer offset from the element's top-left, expected menu offset]
      [[100, 80], [100, 80]],
      [[box.width - 20, 80], [box.width - 190, 80]],
      [[100, wrap.y - box.y + wrap.height - 10], [100, box.height - 310]],
      [[box.width - 5, wrap.y - box.y + wrap.height - 5], [box.width - 190, box.height - 310]],
    ];
    const got = [];
    for (const [[x, y]] of cases) {
      await t.page.mouse.click(box.x + x, box.y + y, { button: 'right' });
      const menu = t.page.locator('#editor #context-menu');
      await menu.waitFor({ state: 'visible' });
      const m = await menu.boundingBox();
      got.push([[x, y], [Math.round(m.x - box.x), Math.round(m.y - box.y)]]);
      await t.page.mouse.click(5, box.y + box.height + 100);   // outside: closes it
      await menu.waitFor({ state: 'hidden' });
    }
    assert.deepEqual(got, cases.map(([p, w]) => [p, w.map(Math.round)]));

    // Items run their action and close the menu.
    await t.page.mouse.click(box.x + 100, box.y + 80, { button: 'right' });
    await t.page.locator('#editor .context-menu-item[data-action="selectAll"]').click();
    await t.page.locator('#editor #context-menu').waitFor({ state: 'hidden' });
    assert.equal(await t.cm((cm) => cm.getSelection().length), 'one two three\n'.length * 40);
    await t.page.mouse.click(box.x + 100, box.y + 80, { button: 'right' });
    await t.page.locator('#editor .context-menu-item[data-action="save"]').click();
    await waitForStatus(t, 'File saved successfully');
  }));
