// Which CodeMirror mode a path gets, and when the element draws itself dark.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from './harness.mjs';

const browser = useBrowser();

// [path, mode name CodeMirror resolved, JSON flavour of javascript]
const MODES = [
  ['README.md', 'markdown', false],
  ['notes.markdown', 'markdown', false],
  ['Makefile', 'markdown', false],
  ['notes.tar.gz', 'markdown', false],
  ['page.html', 'htmlmixed', false],
  ['old/INDEX.HTM', 'htmlmixed', false],
  ['main.go', 'go', false],
  ['build.V', 'go', false],
  ['lib.rs', 'rust', false],
  ['site.css', 'css', false],
  ['conf.yml', 'yaml', false],
  ['conf.yaml', 'yaml', false],
  ['Cargo.toml', 'toml', false],
  ['data.JSON', 'javascript', true],
  ['app.js', 'javascript', false],
  ['view.tsx', 'javascript', false],
];

test('the mode follows the extension, case-blind, markdown for anything else',
  withHarness(browser, { files: Object.fromEntries(MODES.map(([p]) => [p, `content of ${p}\n`])) }, async (t) => {
    const got = [];
    for (const [path] of MODES) {
      await t.goto(`/edit?file=${encodeURIComponent(path)}`);
      await t.waitForValue(`content of ${path}\n`);
      got.push([path, ...await t.cm((cm) => [cm.getMode().name, !!cm.getMode().jsonMode])]);
    }
    assert.deepEqual(got, MODES);
  }));

test('changing path on a live element reloads the file and switches the mode',
  withHarness(browser, { files: { 'a.md': '# a\n', 'b.go': 'package b\n', 'c.json': '{}\n' } }, async (t) => {
    await t.host({ path: 'a.md', theme: 'light' });
    await t.waitForValue('# a\n');
    for (const [path, text, mode] of [['b.go', 'package b\n', 'go'], ['c.json', '{}\n', 'javascript'], ['a.md', '# a\n', 'markdown']]) {
      await t.el((el, p) => el.setAttribute('path', p), path);
      await t.waitForValue(text);
      assert.equal(await t.cm((cm) => cm.getMode().name), mode, path);
    }
  }));

// [theme attribute (undefined: absent), system preference, root data-bs-theme, editor theme]
const DARKNESS = [
  ['auto', 'light', 'dark', 'dracula'],
  ['light', 'dark', undefined, 'eclipse'],
  ['light', 'dark', 'dark', 'eclipse'],
  ['dark', 'light', 'light', 'dracula'],
  ['auto', 'dark', undefined, 'dracula'],
  ['auto', 'light', undefined, 'eclipse'],
  ['auto', 'light', 'light', 'eclipse'],
  [undefined, 'dark', undefined, 'dracula'],
  [undefined, 'light', 'dark', 'dracula'],
  ['sepia', 'light', undefined, 'eclipse'],
  ['sepia', 'light', 'dark', 'dracula'],
];

test('dark mode: the theme attribute wins, else the system preference or the root data-bs-theme',
  withHarness(browser, { files: { 'a.md': 'x\n' } }, async (t) => {
    const got = [];
    for (const [theme, scheme, rootTheme] of DARKNESS) {
      await t.page.emulateMedia({ colorScheme: scheme });
      const attrs = { path: 'a.md' };
      if (theme !== undefined) attrs.theme = theme;
      await t.host(attrs, { rootTheme });
      const cmTheme = await t.cm((cm) => cm.getOption('theme'));
      got.push([theme, scheme, rootTheme, cmTheme]);
    }
    assert.deepEqual(got, DARKNESS);
  }));

test('the dark-mode rule is evaluated afresh on every re-render',
  withHarness(browser, { files: { 'a.md': 'x\n' } }, async (t) => {
    await t.host({ path: 'a.md', theme: 'light' });
    assert.equal(await t.cm((cm) => cm.getOption('theme')), 'eclipse');
    // The root turns dark afterwards; the next render under "auto" must see it.
    await t.page.evaluate(() => document.documentElement.setAttribute('data-bs-theme', 'dark'));
    await t.el((el) => el.setAttribute('theme', 'auto'));
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.CodeMirror')?.CodeMirror?.getOption('theme') === 'dracula');
    await t.page.evaluate(() => document.documentElement.setAttribute('data-bs-theme', 'light'));
    await t.el((el) => el.setAttribute('theme', 'light'));
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.CodeMirror')?.CodeMirror?.getOption('theme') === 'eclipse');
    await t.page.emulateMedia({ colorScheme: 'dark' });
    await t.el((el) => el.setAttribute('theme', 'auto'));
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.CodeMirror')?.CodeMirror?.getOption('theme') === 'dracula');
  }));
