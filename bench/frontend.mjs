// Front-end figures, in headless Chromium against the server on
// http://127.0.0.1:8080 with --file-api over CONTENT_DIR (run_frontend.sh
// starts it):
//   - the bundle's size raw and deflated beside the sum of its libraries'
//     own minified sizes deflated the same way;
//   - /edit of a short markdown file: navigation to an editable editor, cold
//     (a fresh browser context each time) and warm (the same context again,
//     the bundle and its compiled code cached);
//   - the file browser page (/): from the listing's answer to its rows in
//     the list, cold and warm;
//   - /edit over a slow link (10 Mbit/s both ways, 40 ms added to each
//     request's round trip, Chromium's network emulation): navigation to an
//     editable editor, cold, with the codings the browser asks for and with
//     Accept-Encoding: identity, and the bytes that crossed the link;
//   - /edit of a 1.4 MB handbook with the preview on: each key's time
//     until the editor shows it painted, one at a time (pausing between
//     keys) and 40 keys 30 ms apart (first key to the last painted);
//   - /edit of a 19 KB markdown file with 120 code fences without a language
//     and the preview on: navigation to the rendered preview painted, to
//     the blocks in view highlighted and to all of them, then the time
//     from a key to the preview showing it, typing into the last paragraph
//     and into a code block, one key at a time and as a burst.
//
//   node bench/frontend.mjs BUNDLE_FILE CONTENT_DIR
//
// Only loopback is timed: the pages' CDN files are answered from
// static/node_modules through a CDP Fetch session, which, unlike Playwright's
// routes, leaves the HTTP cache on.
import { createRequire } from 'node:module';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';

import { fenceDocument, LAST_LINE } from './fence-document.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const STATIC_DIR = join(HERE, '..', 'static');
const NODE_MODULES = join(STATIC_DIR, 'node_modules');
const require = createRequire(join(STATIC_DIR, 'package.json'));
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

const BASE = 'http://127.0.0.1:8080';
// As in the browser tests: the pages draw no transitions, so a figure never
// waits on one.
const CONTEXT = { reducedMotion: 'reduce' };
const RUNS = Number(process.env.BENCH_RUNS || 10);
const FENCE_RUNS = Number(process.env.BENCH_FENCE_RUNS || 5);
const KEYS = Number(process.env.BENCH_KEYS || 10);
const BURST = Number(process.env.BENCH_BURST || 20);
const PARTS = new Set((process.env.BENCH_PARTS || 'editable,slowlink,list,handbook,fences').split(','));
// The slow link: 10 Mbit/s in bytes per second, 40 ms per round trip.
const SLOW_LINK = { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 };

const deflated = (bytes) => deflateRawSync(bytes, { level: 9 }).length;

// Each library minified on its own by the same minifier, with what the bundle
// takes from it: CodeMirror with the modes and add-ons, marked, highlight.js
// with all its languages, DOMPurify, and the style texts.
const LIBRARIES = {
  codemirror: `import 'codemirror'; import 'codemirror/mode/markdown/markdown.js';
    import 'codemirror/mode/htmlmixed/htmlmixed.js'; import 'codemirror/mode/go/go.js';
    import 'codemirror/mode/rust/rust.js'; import 'codemirror/mode/yaml/yaml.js';
    import 'codemirror/mode/toml/toml.js'; import 'codemirror/addon/edit/matchbrackets.js';
    import 'codemirror/addon/edit/closebrackets.js'; import 'codemirror/addon/selection/active-line.js';`,
  marked: `import { marked } from 'marked'; window.m = marked;`,
  'highlight.js': `import hljs from 'highlight.js'; window.h = hljs;`,
  dompurify: `import p from 'dompurify'; window.p = p;`,
  styles: `import a from 'codemirror/lib/codemirror.css'; import b from 'codemirror/theme/dracula.css';
    import c from 'codemirror/theme/eclipse.css'; import d from 'highlight.js/styles/github.css';
    import e from 'highlight.js/styles/github-dark.css'; window.s = [a, b, c, d, e];`,
};

async function librarySizes() {
  const out = {};
  for (const [name, contents] of Object.entries(LIBRARIES)) {
    const result = await esbuild.build({
      stdin: { contents, resolveDir: STATIC_DIR },
      bundle: true, minify: true, format: 'iife', write: false, loader: { '.css': 'text' },
    });
    const bytes = result.outputFiles[0].contents;
    out[name] = { raw: bytes.length, deflated: deflated(bytes) };
  }
  return out;
}

// --- Content ----------------------------------------------------------------

const NOTES = '# Notes\n\nHello.\n';
// A 1.4 MB handbook: sections of prose, lists, tables and a labelled code
// block each.
function handbook() {
  const parts = [];
  let size = 0;
  for (let i = 0; size < 1400000; i++) {
    const section = [`## Section ${i}`, '',
      `Paragraph ${i}: the handbook explains **how** things work, with [links](#section-${i}) and \`code\`. `.repeat(6), '',
      `- item one of ${i}`, `- item two of ${i}`, '', '| a | b |', '|---|---|', `| ${i} | ${i * 2} |`, '',
      '```js', `const value${i} = compute(${i});`, '```', '', ''].join('\n');
    parts.push(section);
    size += section.length;
  }
  return `# Handbook\n\n${parts.join('')}The last line.\n`;
}
const HANDBOOK = handbook();
const FENCES = fenceDocument(120);
const LISTED = 40;

async function writeContent(dir) {
  await writeFile(join(dir, 'notes.md'), NOTES);
  await writeFile(join(dir, 'fences.md'), FENCES);
  await writeFile(join(dir, 'handbook.md'), HANDBOOK);
  // The listing: folders and files, the first file (which the page opens
  // half a second later) a short one.
  for (let i = 0; i < LISTED / 2; i++) {
    await mkdir(join(dir, `folder-${String(i).padStart(2, '0')}`), { recursive: true });
    await writeFile(join(dir, `a-file-${String(i).padStart(2, '0')}.txt`), `file ${i}\n`);
  }
}

// --- Browser ----------------------------------------------------------------

const CDN = /^https:\/\/cdn\.jsdelivr\.net\/npm\/((?:@[^/@]+\/)?[^/@]+)@[^/]+\/(.+)$/;
const TYPES = { css: 'text/css; charset=utf-8', js: 'application/javascript; charset=utf-8' };

// The CDN's answers, read and encoded once: the time to answer is the
// benchmark's, not the page's.
const cdnBodies = new Map();
async function cdnBody(pkg, file) {
  const key = `${pkg}/${file}`;
  if (!cdnBodies.has(key)) cdnBodies.set(key, (await readFile(join(NODE_MODULES, pkg, file))).toString('base64'));
  return cdnBodies.get(key);
}

// A page whose CDN requests are answered from node_modules: allowed from any
// origin (the pages load them with crossorigin and an integrity digest) and
// cacheable, as the CDN answers them. Returns the page and its CDP session.
async function newPage(context) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  cdp.on('Fetch.requestPaused', async ({ requestId, request }) => {
    const match = CDN.exec(request.url);
    try {
      if (!match) throw new Error('not a CDN file');
      const body = await cdnBody(match[1], match[2]);
      await cdp.send('Fetch.fulfillRequest', {
        requestId,
        responseCode: 200,
        responseHeaders: [
          { name: 'content-type', value: TYPES[match[2].split('.').pop()] || 'application/octet-stream' },
          { name: 'access-control-allow-origin', value: '*' },
          { name: 'cache-control', value: 'public, max-age=604800' },
        ],
        body,
      });
    } catch {
      await cdp.send('Fetch.failRequest', { requestId, errorReason: 'Failed' }).catch(() => {});
    }
  });
  await cdp.send('Fetch.enable', { patterns: [{ urlPattern: 'https://cdn.jsdelivr.net/*' }] });
  return { page, cdp };
}

// The value of a page expression once it is neither undefined nor null.
// Read through the page's own CDP session: Playwright's waiting functions
// would first compile its helper script into the page, about 10 ms of the
// page's main thread in the middle of what is timed. The timing itself is
// taken in the page.
async function pageValue(cdp, expression, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const { result } = await cdp.send('Runtime.evaluate', { expression, returnByValue: true });
    if (result.value !== undefined && result.value !== null) return result.value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// Records in window.__editableAt the milliseconds since navigation start
// (the page's time origin) when the editor element's CodeMirror holds text
// beginning with `start` and takes input: checked on every change of the
// element's shadow DOM, and every 4 ms besides.
function watchEditable(start) {
  const check = () => {
    if (window.__editableAt !== undefined) return;
    const el = document.getElementById('editor');
    const cm = el && el.shadowRoot && el.shadowRoot.querySelector('.CodeMirror');
    if (cm && cm.CodeMirror && !cm.CodeMirror.getOption('readOnly') && cm.CodeMirror.getValue().startsWith(start)) {
      window.__editableAt = performance.now();
    }
  };
  customElements.whenDefined('code-editor').then(() => {
    const root = document.getElementById('editor')?.shadowRoot;
    if (root) new MutationObserver(check).observe(root, { childList: true, subtree: true, characterData: true, attributes: true });
  });
  const poll = setInterval(() => {
    check();
    if (window.__editableAt !== undefined) clearInterval(poll);
  }, 4);
}

async function timeEditable(browser) {
  const cold = [];
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext(CONTEXT);
    await context.addInitScript(watchEditable, '# Notes');
    const { page, cdp } = await newPage(context);
    await page.goto(`${BASE}/edit?file=notes.md`);
    cold.push(await pageValue(cdp, 'window.__editableAt'));
    await context.close();
  }
  // Warm: three loads to fill the HTTP cache and let Chromium keep the
  // bundle's compiled code, then the timed ones.
  const warm = [];
  const context = await browser.newContext(CONTEXT);
  await context.addInitScript(watchEditable, '# Notes');
  const { page, cdp } = await newPage(context);
  for (let i = 0; i < 3 + RUNS; i++) {
    await page.goto(`${BASE}/edit?file=notes.md`);
    const at = await pageValue(cdp, 'window.__editableAt');
    if (i >= 3) warm.push(at);
  }
  await context.close();
  return { cold, warm };
}

// /edit cold over the slow link; `identity` asks the server for no coding.
// Also the bytes the page's answers took on the wire, per run.
async function timeSlowLink(browser, { identity }) {
  const times = [];
  const bytes = [];
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext();
    await context.addInitScript(watchEditable, '# Notes');
    const { page, cdp } = await newPage(context);
    let wire = 0;
    cdp.on('Network.loadingFinished', ({ encodedDataLength }) => { wire += encodedDataLength; });
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', SLOW_LINK);
    if (identity) await cdp.send('Network.setExtraHTTPHeaders', { headers: { 'Accept-Encoding': 'identity' } });
    await page.goto(`${BASE}/edit?file=notes.md`);
    times.push(await pageValue(cdp, 'window.__editableAt'));
    bytes.push(wire);
    await context.close();
  }
  return { times, bytes };
}

// Records, from the start of the page, when the file list first holds a
// row; the listing's answer comes from the resource timing.
function watchFileList() {
  const check = () => {
    if (window.__listShownAt === undefined && document.querySelector('#file-list .file-item[data-path]')) {
      window.__listShownAt = performance.now();
      observer.disconnect();
    }
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true });
}

async function listShown(cdp) {
  return pageValue(cdp, `window.__listShownAt === undefined ? null : {
    answer: performance.getEntriesByType('resource').find((e) => new URL(e.name).pathname === '/api/files').responseEnd,
    rows: window.__listShownAt }`);
}

async function timeFileList(browser) {
  const cold = [];
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext(CONTEXT);
    await context.addInitScript(watchFileList);
    const { page, cdp } = await newPage(context);
    await page.goto(`${BASE}/`);
    cold.push(await listShown(cdp));
    await context.close();
  }
  const warm = [];
  const context = await browser.newContext(CONTEXT);
  await context.addInitScript(watchFileList);
  const { page, cdp } = await newPage(context);
  for (let i = 0; i < 3 + RUNS; i++) {
    await page.goto(`${BASE}/`);
    const shown = await listShown(cdp);
    if (i >= 3) warm.push(shown);
  }
  await context.close();
  const after = (list) => list.map((s) => s.rows - s.answer);
  return { cold: after(cold), warm: after(warm), coldAnswer: cold.map((s) => s.answer) };
}

// Turns the preview on before the element first connects (an init script
// ahead of either probe below).
function previewOnAtStart() {
  const turnOn = () => {
    const el = document.getElementById('editor');
    if (el) el.setAttribute('preview', 'true');
    return !!el;
  };
  if (!turnOn()) {
    const waiting = new MutationObserver(() => { if (turnOn()) waiting.disconnect(); });
    waiting.observe(document, { childList: true, subtree: true });
  }
}

// Records when the preview first holds `count` code blocks (window.__openAt), the time
// of every key, and when the first render of the preview that shows
// window.__needle has been laid out and painted (window.__seenAt).
function previewProbe(count) {
  document.addEventListener('keydown', () => {
    window.__keys.push(performance.now());
  }, true);
  window.__keys = [];
  window.__needle = null;
  window.__seenAt = null;
  customElements.whenDefined('code-editor').then(() => {
    const root = document.getElementById('editor').shadowRoot;
    new MutationObserver((records) => {
      const preview = root.getElementById('preview');
      if (!preview || !records.some((r) => preview.contains(r.target))) return;
      const blocks = preview.querySelectorAll('pre code');
      if (window.__openAt === undefined && blocks.length === count) {
        window.__openAt = -1;
        // As below: the task runs once that frame is laid out and painted.
        setTimeout(() => { window.__openAt = performance.now(); }, 0);
      }
      // Highlighted: the block holds highlight.js's spans (every block of
      // the fence document has some); those in view, and all of them.
      if (blocks.length === count && window.__allHighlightedAt === undefined) {
        const view = preview.getBoundingClientRect();
        const inView = [...blocks].filter((b) => {
          const box = b.getBoundingClientRect();
          return box.bottom > view.top && box.top < view.bottom;
        });
        const highlighted = (b) => b.firstElementChild !== null;
        const painted = (name) => {
          window[name] = -1;
          setTimeout(() => { window[name] = performance.now(); }, 0);
        };
        if (window.__viewHighlightedAt === undefined && inView.every(highlighted)) painted('__viewHighlightedAt');
        if ([...blocks].every(highlighted)) painted('__allHighlightedAt');
      }
      if (window.__needle === null || window.__seenAt !== null) return;
      // A task queued now runs once the frame that shows the change is laid
      // out and painted.
      if (preview.textContent.includes(window.__needle)) {
        window.__seenAt = -1;
        setTimeout(() => { window.__seenAt = performance.now(); }, 0);
      }
    }).observe(root, { childList: true, subtree: true, characterData: true });
  });
}

const FENCE_COUNT = 120;
const LAST_FENCE_LINE = FENCES.split('\n').filter((l) => l && !l.startsWith('#')).at(-3);

// Puts the cursor at the end of the line holding `text`.
function cursorAfter(page, text) {
  return page.evaluate((t) => {
    const cm = document.getElementById('editor').shadowRoot.querySelector('.CodeMirror').CodeMirror;
    const lines = cm.getValue().split('\n');
    const line = lines.lastIndexOf(lines.findLast((l) => l.includes(t)));
    cm.focus();
    cm.setCursor({ line, ch: lines[line].length });
  }, text);
}

const MARK = 'zqxjkvbwzqxjkvbwzqxjkvbwzqxjkvbwzqxjkvbw';

// Key to preview, one key at a time: each key waits for the preview to show
// it. Returns the milliseconds from each key to the painted preview.
async function typeEach(page, lineText, count) {
  await cursorAfter(page, lineText);
  const times = [];
  for (let i = 1; i <= count; i++) {
    const needle = lineText + MARK.slice(0, i);
    await page.evaluate((n) => { window.__needle = n; window.__seenAt = null; window.__keys = []; }, needle);
    await page.keyboard.type(MARK[i - 1]);
    const seen = await page.waitForFunction(() => window.__seenAt > 0 && window.__seenAt, null, { polling: 2, timeout: 120000 });
    times.push(await seen.jsonValue() - (await page.evaluate(() => window.__keys[0])));
  }
  return times;
}

// A burst of keys as fast as the page takes them: from the first key to the
// preview showing the last one, per key.
async function typeBurst(page, lineText, count) {
  await cursorAfter(page, lineText);
  const text = MARK.slice(0, count);
  await page.evaluate((n) => { window.__needle = n; window.__seenAt = null; window.__keys = []; }, lineText + text);
  await page.keyboard.type(text);
  const seen = await (await page.waitForFunction(() => window.__seenAt > 0 && window.__seenAt, null, { polling: 2, timeout: 300000 })).jsonValue();
  const first = await page.evaluate(() => window.__keys[0]);
  return (seen - first) / count;
}

async function timeFences(browser) {
  const open = [];
  const viewHighlighted = [];
  const allHighlighted = [];
  const keys = { prose: [], code: [], proseBurst: [], codeBurst: [] };
  for (let i = 0; i < FENCE_RUNS; i++) {
    const context = await browser.newContext(CONTEXT);
    await context.addInitScript(previewOnAtStart);
    await context.addInitScript(previewProbe, FENCE_COUNT);
    const { page, cdp } = await newPage(context);
    await page.goto(`${BASE}/edit?file=fences.md`);
    open.push(await pageValue(cdp, '(window.__openAt > 0 ? window.__openAt : null)'));
    viewHighlighted.push(await pageValue(cdp, '(window.__viewHighlightedAt > 0 ? window.__viewHighlightedAt : null)'));
    allHighlighted.push(await pageValue(cdp, '(window.__allHighlightedAt > 0 ? window.__allHighlightedAt : null)'));
    if (i === 0) {
      keys.prose = await typeEach(page, LAST_LINE, KEYS);
      keys.proseBurst = [await typeBurst(page, LAST_LINE + MARK.slice(0, KEYS), BURST)];
      keys.code = await typeEach(page, LAST_FENCE_LINE, KEYS);
      keys.codeBurst = [await typeBurst(page, LAST_FENCE_LINE + MARK.slice(0, KEYS), BURST)];
    }
    await context.close();
  }
  return { open, viewHighlighted, allHighlighted, keys };
}

// Records every key's time and, for window.__needle, when the editor's
// line shows it laid out and painted (window.__paintedAt).
function typingProbe() {
  window.__keys = [];
  window.__needle = null;
  window.__paintedAt = null;
  document.addEventListener('keydown', () => window.__keys.push(performance.now()), true);
  customElements.whenDefined('code-editor').then(() => {
    const root = document.getElementById('editor').shadowRoot;
    new MutationObserver(() => {
      if (window.__needle === null || window.__paintedAt !== null) return;
      const code = root.querySelector('.CodeMirror-code');
      if (code && code.textContent.includes(window.__needle)) {
        window.__paintedAt = -1;
        requestAnimationFrame(() => setTimeout(() => { window.__paintedAt = performance.now(); }, 0));
      }
    }).observe(root, { childList: true, subtree: true, characterData: true });
  });
}

// The 1.4 MB handbook with the preview on: opened to its rendered preview,
// then keys typed at the end of its last line, each key's time until the
// editor shows it painted, one key at a time and 40 keys 30 ms apart.
async function timeHandbook(browser) {
  const context = await browser.newContext();
  await context.addInitScript(previewOnAtStart);
  await context.addInitScript(typingProbe);
  const page = await context.newPage();
  await page.goto(`${BASE}/edit?file=handbook.md`);
  await page.waitForFunction(() => document.getElementById('editor')?.shadowRoot?.getElementById('preview')
    ?.textContent.includes('The last line.'), null, { timeout: 120000, polling: 50 });
  await cursorAfter(page, 'The last line.');
  const each = [];
  for (let i = 1; i <= KEYS; i++) {
    const needle = 'The last line.' + MARK.slice(0, i);
    await page.evaluate((n) => { window.__needle = n; window.__paintedAt = null; window.__keys = []; }, needle);
    await page.keyboard.type(MARK[i - 1]);
    const at = await (await page.waitForFunction(() => window.__paintedAt > 0 && window.__paintedAt, null, { polling: 2, timeout: 60000 })).jsonValue();
    each.push(at - (await page.evaluate(() => window.__keys[0])));
    // As a writer pauses between words: the preview catches up meanwhile.
    await page.waitForTimeout(400);
  }
  const typed = MARK.slice(0, 40);
  const needle = 'The last line.' + MARK.slice(0, KEYS) + typed;
  await page.evaluate((n) => { window.__needle = n; window.__paintedAt = null; window.__keys = []; }, needle);
  await page.keyboard.type(typed, { delay: 30 });
  const last = await (await page.waitForFunction(() => window.__paintedAt > 0 && window.__paintedAt, null, { polling: 2, timeout: 120000 })).jsonValue();
  const burst = last - (await page.evaluate(() => window.__keys[0]));
  await context.close();
  return { each, burst };
}

// --- Report -----------------------------------------------------------------

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};
const ms = (x) => `${Math.round(x)}`;
const spread = (list) => `${ms(Math.min(...list))}–${ms(Math.max(...list))}`;
const load = () => loadavg().map((x) => x.toFixed(1)).join(' ');

// Every figure's samples by name, for BENCH_JSON (frontend-compare.mjs
// merges the files of several runs).
export const FIGURES = {
  editableCold: '/edit, navigation to editable, cold',
  editableWarm: '/edit, navigation to editable, warm',
  slowCoded: '/edit over 10 Mbit/s + 40 ms, navigation to editable, cold, compressed',
  slowIdentity: '/edit over 10 Mbit/s + 40 ms, navigation to editable, cold, Accept-Encoding: identity',
  listAnswer: '/, listing answered (page clock), cold',
  listCold: '/, listing answer to rows shown, cold',
  listWarm: '/, listing answer to rows shown, warm',
  fenceOpen: 'fences.md: navigation to the rendered preview, cold',
  fenceViewHighlighted: 'fences.md: navigation to the blocks in view highlighted, cold',
  fenceAllHighlighted: 'fences.md: navigation to every block highlighted, cold',
  proseKey: 'fences.md: key to preview, last paragraph, one key at a time',
  proseBurst: 'fences.md: key to preview, last paragraph, per key of a burst',
  codeKey: 'fences.md: key to preview, inside the last code block, one key at a time',
  codeBurst: 'fences.md: key to preview, inside the last code block, per key of a burst',
  handbookKey: 'handbook.md (1.4 MB), preview on: key to the editor painted, one key at a time',
  handbookBurst: 'handbook.md (1.4 MB), preview on: 40 keys 30 ms apart, first key to the last painted',
};
const samples = {};
const line = (figure, list) => {
  samples[figure] = list;
  console.log('%s: median %s ms of %d (%s)', FIGURES[figure], ms(median(list)), list.length, spread(list));
};

async function main() {
  const [bundleFile, contentDir] = process.argv.slice(2);
  if (!bundleFile || !contentDir) {
    console.error('usage: node bench/frontend.mjs BUNDLE_FILE CONTENT_DIR');
    process.exit(2);
  }
  await writeContent(contentDir);
  const loadAtStart = load();
  console.log('load average at the start: %s', loadAtStart);

  const bundle = await readFile(bundleFile);
  const libs = await librarySizes();
  const sum = Object.values(libs).reduce((acc, l) => ({ raw: acc.raw + l.raw, deflated: acc.deflated + l.deflated }), { raw: 0, deflated: 0 });
  console.log('bundle: %d bytes raw, %d deflated (level 9)', bundle.length, deflated(bundle));
  for (const [name, l] of Object.entries(libs)) console.log('  %s: %d raw, %d deflated', name.padEnd(13), l.raw, l.deflated);
  console.log('libraries minified on their own: %d raw, %d deflated; bundle / libraries (deflated): %s',
    sum.raw, sum.deflated, (deflated(bundle) / sum.deflated).toFixed(3));

  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  const browser = await chromium.launch({ executablePath: process.env.ORVI_CHROMIUM || '/usr/bin/chromium', args });
  try {
    if (PARTS.has('editable')) {
      const editable = await timeEditable(browser);
      line('editableCold', editable.cold);
      line('editableWarm', editable.warm);
    }
    if (PARTS.has('slowlink')) {
      for (const [figure, identity] of [['slowCoded', false], ['slowIdentity', true]]) {
        const slow = await timeSlowLink(browser, { identity });
        line(figure, slow.times);
        console.log('  bytes on the wire per load: median %d', median(slow.bytes));
      }
    }
    if (PARTS.has('list')) {
      const list = await timeFileList(browser);
      line('listAnswer', list.coldAnswer);
      line('listCold', list.cold);
      line('listWarm', list.warm);
    }
    if (PARTS.has('handbook')) {
      console.log('handbook.md: %d bytes', Buffer.byteLength(HANDBOOK));
      const book = await timeHandbook(browser);
      line('handbookKey', book.each);
      line('handbookBurst', [book.burst]);
    }
    if (PARTS.has('fences')) {
      console.log('fences.md: %d bytes, %d fences without a language, preview on; bursts of %d keys',
        Buffer.byteLength(FENCES), FENCE_COUNT, BURST);
      const fences = await timeFences(browser);
      line('fenceOpen', fences.open);
      line('fenceViewHighlighted', fences.viewHighlighted);
      line('fenceAllHighlighted', fences.allHighlighted);
      line('proseKey', fences.keys.prose);
      line('proseBurst', fences.keys.proseBurst);
      line('codeKey', fences.keys.code);
      line('codeBurst', fences.keys.codeBurst);
    }
  } finally {
    await browser.close();
  }
  const loadAtEnd = load();
  console.log('load average at the end: %s', loadAtEnd);
  if (process.env.BENCH_JSON) {
    await writeFile(process.env.BENCH_JSON, JSON.stringify({
      build: process.env.BENCH_LABEL || bundleFile, load: [loadAtStart, loadAtEnd], samples,
    }));
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
