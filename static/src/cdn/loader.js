// Run-time loading of the CDN libraries. Several <code-editor> elements on a
// page share one download of each script: the first element adds the
// <script>, the others await the same promise.

import {
  cdnUrl, EDITOR_ADDONS, GLOBAL_SCRIPTS, MODES, SIMPLE_MODE_ADDON, STYLESHEETS,
} from './cdn-files.js';

// URL -> "sha384-..." digest, filled in by the build from the pinned files.
/* global __ORVI_CDN_INTEGRITY__ */
const INTEGRITY = typeof __ORVI_CDN_INTEGRITY__ === 'object' ? __ORVI_CDN_INTEGRITY__ : {};

export function integrityFor(url) {
  return INTEGRITY[url] || '';
}

// URL -> promise of its load, for every script this build added or found.
const scriptLoads = new Map();

function findScript(url) {
  for (const script of document.querySelectorAll('script[src]')) {
    if (script.src === url || script.getAttribute('src') === url) return script;
  }
  return null;
}

function awaitScript(script, url) {
  return new Promise((resolve, reject) => {
    script.addEventListener('load', () => resolve(), { once: true });
    script.addEventListener('error', () => reject(new Error(`Failed to load ${url}`)), { once: true });
  });
}

// Resolves once the script at url has run; rejects when it fails to load or
// its content does not match its digest. `present` tells whether a script
// that someone else already put into the page has run (its load event may
// be long gone).
export function loadScript(url, present = () => false) {
  const pending = scriptLoads.get(url);
  if (pending) return pending;
  let promise;
  const existing = findScript(url);
  if (existing && present()) {
    promise = Promise.resolve();
  } else if (existing) {
    promise = awaitScript(existing, url);
  } else {
    const script = document.createElement('script');
    script.src = url;
    const integrity = integrityFor(url);
    if (integrity) script.integrity = integrity;
    script.crossOrigin = 'anonymous';
    promise = awaitScript(script, url);
    document.head.appendChild(script);
  }
  // A failed load may be retried by a later element.
  promise = promise.catch((error) => {
    scriptLoads.delete(url);
    throw error;
  });
  scriptLoads.set(url, promise);
  return promise;
}

// Adds the library stylesheets that the shadow root does not have yet, in
// front of everything else, so the element's own style sheet comes later and
// wins over CodeMirror's defaults.
export function addStylesheets(root) {
  const links = [];
  for (const sheet of STYLESHEETS) {
    const href = cdnUrl(sheet);
    let link = [...root.querySelectorAll('link[rel="stylesheet"]')].find((l) => l.getAttribute('href') === href);
    if (!link) {
      link = document.createElement('link');
      link.rel = 'stylesheet';
      link.href = href;
      const integrity = integrityFor(href);
      if (integrity) link.integrity = integrity;
      link.crossOrigin = 'anonymous';
      link.dataset.library = '';
      if (sheet.id) link.id = sheet.id;
    }
    links.push(link);
  }
  root.prepend(...links);
}

// The highlight.js style of the other mode stays in the shadow root but
// matches no medium.
export function applyHighlightStyle(root, dark) {
  const light = root.getElementById('hljs-light');
  const darkSheet = root.getElementById('hljs-dark');
  if (light) light.media = dark ? 'not all' : 'all';
  if (darkSheet) darkSheet.media = dark ? 'all' : 'not all';
}

// Steps 2, 5 and 6 of loading (the scripts), with the editor add-ons loaded
// beside the simple-mode add-on. Rejects when one of the global scripts
// fails; the add-ons and modes only warn.
export async function loadLibraryScripts() {
  const g = globalThis;
  await Promise.all(GLOBAL_SCRIPTS
    .filter((entry) => g[entry.global] === undefined)
    .map((entry) => loadScript(cdnUrl(entry), () => g[entry.global] !== undefined)));
}

export async function loadEditorScripts() {
  const CodeMirror = globalThis.CodeMirror;
  const addons = EDITOR_ADDONS.map((entry) => loadScript(cdnUrl(entry))
    .catch(() => console.warn(`Could not load ${entry.name} addon`)));
  try {
    await loadScript(cdnUrl(SIMPLE_MODE_ADDON), () => typeof CodeMirror.defineSimpleMode === 'function');
  } catch {
    console.warn('Could not load simple-mode addon');
  }
  await Promise.all([
    ...addons,
    ...MODES.map((entry) => loadScript(cdnUrl(entry), () => !!(CodeMirror.modes && CodeMirror.modes[entry.name]))
      .catch(() => console.warn(`Could not load mode: ${entry.name}`))),
  ]);
}
