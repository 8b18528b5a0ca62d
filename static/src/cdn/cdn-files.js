// The library files the CDN build of <code-editor> fetches at run time, in
// the order they are loaded. jsDelivr serves npm package files unchanged, so
// a file's URL is its package, pinned version and path inside the package,
// and build.mjs computes each file's integrity digest from the same file in
// node_modules/. Free of DOM access: build.mjs and the Node tests import it.

export const CDN_BASE = 'https://cdn.jsdelivr.net/npm/';

const CODEMIRROR = { pkg: 'codemirror', version: '5.65.16' };
const HLJS = { pkg: '@highlightjs/cdn-assets', version: '11.9.0' };

function file(library, path, extra = {}) {
  return { pkg: library.pkg, version: library.version, path, ...extra };
}

export function cdnUrl({ pkg, version, path }) {
  return `${CDN_BASE}${pkg}@${version}/${path}`;
}

// Step 1: stylesheets placed in each element's shadow root. The two
// highlight.js styles carry ids so that only the current mode's one applies.
export const STYLESHEETS = [
  file(CODEMIRROR, 'lib/codemirror.css'),
  file(CODEMIRROR, 'theme/dracula.css'),
  file(CODEMIRROR, 'theme/eclipse.css'),
  file(HLJS, 'styles/github.min.css', { id: 'hljs-light' }),
  file(HLJS, 'styles/github-dark.min.css', { id: 'hljs-dark' }),
];

// Step 2: one script per page global, loaded in parallel; a global that the
// page already has is not loaded again.
export const GLOBAL_SCRIPTS = [
  file(CODEMIRROR, 'lib/codemirror.js', { global: 'CodeMirror' }),
  file({ pkg: 'marked', version: '12.0.1' }, 'marked.min.js', { global: 'marked' }),
  file(HLJS, 'highlight.min.js', { global: 'hljs' }),
  file({ pkg: 'mermaid', version: '10.9.0' }, 'dist/mermaid.min.js', { global: 'mermaid' }),
  file({ pkg: 'dompurify', version: '3.0.8' }, 'dist/purify.min.js', { global: 'DOMPurify' }),
];

// Needs CodeMirror; the rust mode is built on it, so it precedes the modes.
export const SIMPLE_MODE_ADDON = file(CODEMIRROR, 'addon/mode/simple.js', { name: 'simple-mode' });

// The editor asks for bracket matching and bracket closing; these add-ons
// implement those options (and the active-line option) on CodeMirror.
export const EDITOR_ADDONS = [
  file(CODEMIRROR, 'addon/edit/matchbrackets.js', { name: 'matchbrackets' }),
  file(CODEMIRROR, 'addon/edit/closebrackets.js', { name: 'closebrackets' }),
  file(CODEMIRROR, 'addon/selection/active-line.js', { name: 'active-line' }),
];

export const MODE_NAMES = ['markdown', 'htmlmixed', 'xml', 'css', 'javascript', 'go', 'rust', 'yaml', 'toml'];
export const MODES = MODE_NAMES.map((name) => file(CODEMIRROR, `mode/${name}/${name}.js`, { name }));

export const SCRIPTS = [...GLOBAL_SCRIPTS, SIMPLE_MODE_ADDON, ...EDITOR_ADDONS, ...MODES];
export const ALL_FILES = [...STYLESHEETS, ...SCRIPTS];
