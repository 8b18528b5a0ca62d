// Which CodeMirror mode colours a file, and whether an editor element draws
// itself dark or light. Shared by both builds of the code-editor element, so
// it must stay free of imports: the CDN build loads it without a bundler's
// help for its libraries.

// The text after the last "." in lower case; a path without "." is its own
// extension (so "Makefile" gives "makefile", which no table knows).
export function extensionOf(path) {
  const text = path == null ? '' : String(path);
  return text.slice(text.lastIndexOf('.') + 1).toLowerCase();
}

// Extension -> [mode, mode name]. The JSON entry is an object and is copied
// on every lookup, so a caller that adjusts its mode cannot change the table.
const MODES = new Map([
  ['md', ['markdown', 'markdown']],
  ['markdown', ['markdown', 'markdown']],
  ['html', ['htmlmixed', 'htmlmixed']],
  ['htm', ['htmlmixed', 'htmlmixed']],
  ['go', ['go', 'go']],
  ['v', ['go', 'go']],
  ['rs', ['rust', 'rust']],
  ['css', ['css', 'css']],
  ['yaml', ['yaml', 'yaml']],
  ['yml', ['yaml', 'yaml']],
  ['toml', ['toml', 'toml']],
  ['json', [{ name: 'javascript', json: true }, 'javascript']],
  ['js', ['javascript', 'javascript']],
  ['jsx', ['javascript', 'javascript']],
  ['ts', ['javascript', 'javascript']],
  ['tsx', ['javascript', 'javascript']],
]);

const FALLBACK = ['markdown', 'markdown'];

// { mode, modeName } for an extension as extensionOf() returns it; anything
// unknown, the empty extension included, is edited as markdown.
export function modeForExtension(extension) {
  const [mode, modeName] = MODES.get(String(extension).toLowerCase()) || FALLBACK;
  return { mode: typeof mode === 'object' ? { ...mode } : mode, modeName };
}

export function modeForPath(path) {
  return modeForExtension(extensionOf(path));
}

// Markdown files (and only those) can show the rendered preview.
export function isMarkdownPath(path) {
  const extension = extensionOf(path);
  return extension === 'md' || extension === 'markdown';
}

// An explicit theme attribute wins; otherwise (auto, absent, unknown) the
// system preference or the page's Bootstrap colour mode makes it dark.
// Evaluated on every call: the page and the system can change at any time.
export function isDark(element) {
  const theme = element && typeof element.getAttribute === 'function'
    ? element.getAttribute('theme')
    : null;
  if (theme === 'dark') return true;
  if (theme === 'light') return false;
  const g = globalThis;
  if (typeof g.matchMedia === 'function' && g.matchMedia('(prefers-color-scheme: dark)').matches) {
    return true;
  }
  const root = g.document && g.document.documentElement;
  return !!root && root.getAttribute('data-bs-theme') === 'dark';
}

// The CodeMirror theme for the element's current colour mode.
export function editorThemeFor(element) {
  return isDark(element) ? 'dracula' : 'eclipse';
}
