// Mermaid diagrams in the preview. A "mermaid" fence comes out of the
// markdown renderer as <div class="mermaid"> holding its source as text;
// this module draws it with mermaid, which this server serves beside the
// element script ("mermaid.min.js", with its integrity digest compiled in)
// and which is loaded only once a note holds a diagram.
//
// Rendering is asynchronous and slow (a second for the first diagram), so
// it never runs on the key path: fill() puts the diagrams already drawn
// into a render's nodes (clones of the same nodes each time, so the pane
// keeps them as they are), and draw() renders the missing ones afterwards,
// one after the other, then asks for another render. A diagram mermaid
// cannot draw shows "Mermaid error: " and the reason in its place.
import { mermaidTheme } from './cdn/preview.js';

const MERMAID_FILE = 'mermaid.min.js';
// Drawn diagrams kept for reuse, by theme and source; the oldest go first.
const KEPT_DIAGRAMS = 64;

// Replaced by build.mjs with the digest of the pinned package's file.
const INTEGRITY = typeof __ORVI_MERMAID_INTEGRITY__ === 'string' ? __ORVI_MERMAID_INTEGRITY__ : null;

// The element script's own address, while it runs: mermaid lies beside it.
const SCRIPT_URL = document.currentScript?.src || document.baseURI;

let loading = null;

// window.mermaid, loaded once; rejects when the script cannot load.
export function loadMermaid(url = new URL(MERMAID_FILE, SCRIPT_URL).href) {
  if (window.mermaid) return Promise.resolve(window.mermaid);
  if (loading) return loading;
  loading = new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = url;
    if (INTEGRITY) {
      script.integrity = INTEGRITY;
      script.crossOrigin = 'anonymous';
    }
    script.onload = () => (window.mermaid ? resolve(window.mermaid) : reject(new Error('the diagram library did not start')));
    script.onerror = () => reject(new Error('the diagram library could not be loaded'));
    document.head.append(script);
  }).catch((error) => {
    loading = null;
    throw error;
  });
  return loading;
}

const drawn = new Map();
const keyOf = (dark, source) => `${mermaidTheme(dark)}\n${source}`;

function keep(key, node) {
  drawn.delete(key);
  drawn.set(key, node);
  while (drawn.size > KEPT_DIAGRAMS) drawn.delete(drawn.keys().next().value);
}

function errorNode(message) {
  const box = document.createElement('div');
  box.className = 'mermaid';
  const pre = document.createElement('pre');
  pre.className = 'mermaid-error';
  pre.textContent = `Mermaid error: ${message}`;
  box.append(pre);
  return box;
}

// Puts the diagrams drawn already into `root`; returns the sources still to
// draw (none: nothing to do).
export function fill(root, dark) {
  const missing = [];
  for (const block of root.querySelectorAll('div.mermaid')) {
    const source = block.textContent;
    const node = drawn.get(keyOf(dark, source));
    if (node) block.replaceWith(node.cloneNode(true));
    else if (!missing.includes(source)) missing.push(source);
  }
  return missing;
}

let sequence = 0;

// Draws `sources` one after the other and keeps the results.
export async function draw(sources, dark) {
  let mermaid;
  try {
    mermaid = await loadMermaid();
  } catch (error) {
    for (const source of sources) keep(keyOf(dark, source), errorNode(error.message));
    return;
  }
  mermaid.initialize({ startOnLoad: false, theme: mermaidTheme(dark), securityLevel: 'strict' });
  for (const source of sources) {
    const key = keyOf(dark, source);
    if (drawn.has(key)) continue;
    const id = `mermaid-${Date.now()}-${sequence++}`;
    try {
      const { svg } = await mermaid.render(id, source);
      const box = document.createElement('div');
      box.className = 'mermaid';
      box.innerHTML = svg;
      keep(key, box);
    } catch (error) {
      // A failed render leaves mermaid's scratch container at the end of
      // the page's body.
      for (const leftover of [document.getElementById(`d${id}`), document.getElementById(id)]) leftover?.remove();
      keep(key, errorNode(error && error.message ? error.message : String(error)));
    }
  }
}
