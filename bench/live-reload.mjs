// The time from another program's write of the open file to the page
// showing the new text, in headless Chromium against the server on
// http://127.0.0.1:8080 with --file-api over CONTENT_DIR (run_live_reload.sh
// starts it). The write's moment is taken in node right before
// writeFileSync, the page's from a CodeMirror "changes" handler, both on the
// wall clock of this machine; each run writes new text and waits for it.
//
//   node bench/live-reload.mjs CONTENT_DIR
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(HERE, '..', 'static', 'package.json'));
const { chromium } = require('playwright-core');

const BASE = 'http://127.0.0.1:8080';
const RUNS = Number(process.env.BENCH_RUNS || 20);
const [contentDir] = process.argv.slice(2);
const file = join(contentDir, 'note.md');
writeFileSync(file, '# Note\n\nrun 0\n');

const browser = await chromium.launch({
  executablePath: process.env.ORVI_CHROMIUM || '/usr/bin/chromium',
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage();
await page.goto(`${BASE}/edit?file=note.md`);
await page.waitForFunction(() => document.getElementById('editor')?.getValue?.() === '# Note\n\nrun 0\n');
await page.locator('html[data-change-feed="ready"]').waitFor({ state: 'attached' });
await page.evaluate(() => {
  const cm = document.getElementById('editor').shadowRoot.querySelector('.CodeMirror').CodeMirror;
  window.shownAt = {};
  cm.on('changes', () => { window.shownAt[cm.getValue()] = performance.timeOrigin + performance.now(); });
});

const times = [];
for (let run = 1; run <= RUNS; run += 1) {
  const text = `# Note\n\nrun ${run}\n`;
  const written = Date.now();
  writeFileSync(file, text);
  const shown = await page.waitForFunction((t) => window.shownAt[t], text, { polling: 'raf', timeout: 10000 });
  times.push((await shown.jsonValue()) - written);
}
await browser.close();
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
console.log(`outside write to the page's reload, ${RUNS} runs: median ${at(0.5).toFixed(1)} ms, ` +
  `90th ${at(0.9).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (goal 300 ms)`);
