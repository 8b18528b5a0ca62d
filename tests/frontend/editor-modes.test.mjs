import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import {
  extensionOf, modeForExtension, modeForPath, isMarkdownPath, isDark, editorThemeFor,
} from '../../static/src/editor-modes.js';

test('extension of a path', () => {
  const cases = [
    ['notes/a.md', 'md'],
    ['README.MD', 'md'],
    ['notes.tar.gz', 'gz'],
    ['Makefile', 'makefile'],
    ['', ''],
    ['trailing.', ''],
    ['.bashrc', 'bashrc'],
    // The last "." anywhere in the path counts, also in a directory name.
    ['dir.d/Makefile', 'd/makefile'],
  ];
  for (const [path, want] of cases) assert.equal(extensionOf(path), want, path);
});

test('mode by path', () => {
  const json = { name: 'javascript', json: true };
  const cases = [
    ['a.md', 'markdown', 'markdown'],
    ['a.markdown', 'markdown', 'markdown'],
    ['a.html', 'htmlmixed', 'htmlmixed'],
    ['a.HTM', 'htmlmixed', 'htmlmixed'],
    ['main.go', 'go', 'go'],
    ['top.V', 'go', 'go'],
    ['lib.rs', 'rust', 'rust'],
    ['site.css', 'css', 'css'],
    ['ci.yaml', 'yaml', 'yaml'],
    ['ci.yml', 'yaml', 'yaml'],
    ['Cargo.toml', 'toml', 'toml'],
    ['data.JSON', json, 'javascript'],
    ['app.js', 'javascript', 'javascript'],
    ['app.jsx', 'javascript', 'javascript'],
    ['app.ts', 'javascript', 'javascript'],
    ['app.tsx', 'javascript', 'javascript'],
    ['Makefile', 'markdown', 'markdown'],
    ['notes.tar.gz', 'markdown', 'markdown'],
    ['', 'markdown', 'markdown'],
    ['script.py', 'markdown', 'markdown'],
  ];
  for (const [path, mode, modeName] of cases) {
    assert.deepEqual(modeForPath(path), { mode, modeName }, path);
  }
});

test('a caller changing the JSON mode object does not change the table', () => {
  modeForExtension('json').mode.json = false;
  assert.deepEqual(modeForExtension('json').mode, { name: 'javascript', json: true });
});

test('markdown files are md and markdown only', () => {
  for (const [path, want] of [['a.md', true], ['A.Markdown', true], ['a.mdx', false], ['Makefile', false], ['', false]]) {
    assert.equal(isMarkdownPath(path), want, path);
  }
});

// isDark reads the page through globalThis; these stand in for the browser.
function setPage({ systemDark, bsTheme }) {
  globalThis.matchMedia = (query) => ({
    matches: query === '(prefers-color-scheme: dark)' && systemDark,
  });
  globalThis.document = {
    documentElement: { getAttribute: (name) => (name === 'data-bs-theme' ? bsTheme ?? null : null) },
  };
}

function element(theme) {
  return { getAttribute: (name) => (name === 'theme' ? theme ?? null : null) };
}

afterEach(() => {
  delete globalThis.matchMedia;
  delete globalThis.document;
});

test('dark mode', () => {
  const cases = [
    // theme attribute, system prefers dark, root data-bs-theme, dark?
    ['dark', false, 'light', true],
    ['light', true, 'dark', false],
    ['auto', false, 'dark', true],
    ['auto', true, 'light', true],
    ['auto', false, 'light', false],
    ['auto', false, undefined, false],
    [undefined, true, undefined, true],
    [undefined, false, 'dark', true],
    ['', false, 'dark', true],
    ['Dark', false, undefined, false],
    ['sepia', false, 'dark', true],
  ];
  for (const [theme, systemDark, bsTheme, want] of cases) {
    setPage({ systemDark, bsTheme });
    const label = JSON.stringify({ theme, systemDark, bsTheme });
    assert.equal(isDark(element(theme)), want, label);
    assert.equal(editorThemeFor(element(theme)), want ? 'dracula' : 'eclipse', label);
  }
});

test('dark mode follows changes of the page without caching', () => {
  const el = element('auto');
  setPage({ systemDark: false, bsTheme: 'light' });
  assert.equal(isDark(el), false);
  setPage({ systemDark: false, bsTheme: 'dark' });
  assert.equal(isDark(el), true);
  setPage({ systemDark: false, bsTheme: 'light' });
  assert.equal(isDark(el), false);
});

test('dark mode without a browser around is light unless asked for dark', () => {
  assert.equal(isDark(element('auto')), false);
  assert.equal(isDark(null), false);
  assert.equal(isDark(element('dark')), true);
});
