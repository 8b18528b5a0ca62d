// Front-end figures: the bundle's size raw and deflated beside the sum of its
// libraries' own minified sizes deflated the same way, and the time from
// navigation to an editable editor on /edit in headless Chromium.
//
//   node bench/frontend.mjs BUNDLE_FILE
//
// Expects the server on http://127.0.0.1:8080 (run_frontend.sh starts it).
// The page's CDN stylesheet is answered from static/node_modules and /api/file
// with a small document, so only loopback is timed.
import { createRequire } from 'node:module';
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';

const HERE = dirname(fileURLToPath(import.meta.url));
const STATIC_DIR = join(HERE, '..', 'static');
const require = createRequire(join(STATIC_DIR, 'package.json'));
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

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

async function timeToEditable(runs) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  const browser = await chromium.launch({ executablePath: process.env.ORVI_CHROMIUM || '/usr/bin/chromium', args });
  const css = await readFile(join(STATIC_DIR, 'node_modules/bootstrap/dist/css/bootstrap.min.css'));
  const times = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext();
    await context.route('https://cdn.jsdelivr.net/**', (route) =>
      route.fulfill({ status: 200, contentType: 'text/css', body: css }));
    await context.route('**/api/file**', (route) =>
      route.fulfill({ status: 200, contentType: 'text/plain; charset=utf-8', body: '# Notes\n\nHello.\n' }));
    const page = await context.newPage();
    const start = Date.now();
    await page.goto('http://127.0.0.1:8080/edit?file=notes.md');
    // Editable: the element's CodeMirror exists, holds the loaded text and
    // takes input.
    await page.waitForFunction(() => {
      const el = document.getElementById('editor');
      const cm = el && el.shadowRoot && el.shadowRoot.querySelector('.CodeMirror');
      return cm && cm.CodeMirror && !cm.CodeMirror.getOption('readOnly') &&
        cm.CodeMirror.getValue().startsWith('# Notes');
    }, null, { polling: 5 });
    times.push(Date.now() - start);
    await context.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  return { times, median: times[Math.floor(times.length / 2)] };
}

const bundle = await readFile(process.argv[2]);
const libs = await librarySizes();
const sum = Object.values(libs).reduce((acc, l) => ({ raw: acc.raw + l.raw, deflated: acc.deflated + l.deflated }), { raw: 0, deflated: 0 });
const timing = await timeToEditable(10);

console.log('bundle: %d bytes raw, %d deflated (level 9)', bundle.length, deflated(bundle));
for (const [name, l] of Object.entries(libs)) console.log('  %s: %d raw, %d deflated', name.padEnd(13), l.raw, l.deflated);
console.log('libraries minified on their own: %d raw, %d deflated; bundle / libraries (deflated): %s',
  sum.raw, sum.deflated, (deflated(bundle) / sum.deflated).toFixed(3));
console.log('navigation to editable editor on /edit: median %d ms of %d (%s)', timing.median, timing.times.length, timing.times.join(' '));
