// GET /api/search against ripgrep over the same tree: a folder of notes
// (2,300 markdown files in 46 folders, 2-24 KB each, and a 1.4 MB
// handbook), the same texts searched for, without letter case, warm (the
// files in the page cache, each run after one untimed) and cold (the
// page cache dropped before each run).
//
//   node bench/search.mjs CONTENT_DIR
//
// The server runs on 127.0.0.1:8080 with --file-api over CONTENT_DIR
// (run_search.sh starts it). Cold runs need a writable
// /proc/sys/vm/drop_caches (root); without it they are left out.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const BASE = 'http://127.0.0.1:8080';
const RUNS = Number(process.env.BENCH_RUNS || 10);
const WORDS = ['note', 'meeting', 'plan', 'draft', 'idea', 'review', 'budget', 'garden', 'river',
  'lantern', 'copper', 'harbour', 'orchid', 'signal', 'thread', 'window', 'ça', 'über', 'façade'];
const QUERIES = ['quarterly figures', 'HARBOUR AT NIGHT', 'zzz-not-there', 'ÇA VA SANS DIRE'];

// A fixed pseudo-random sequence, so every run searches the same tree.
let seed = 42;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const pick = (list) => list[Math.floor(random() * list.length)];

function paragraph(words) {
  return Array.from({ length: words }, () => pick(WORDS)).join(' ') + '.\n';
}

function writeTree(dir) {
  if (existsSync(join(dir, 'handbook.md'))) return;
  for (let f = 0; f < 46; f++) {
    const folder = join(dir, `folder-${f}`);
    mkdirSync(folder, { recursive: true });
    for (let i = 0; i < 50; i++) {
      let text = `# Note ${f}-${i}\n\n`;
      const target = 2000 + Math.floor(random() * 22000);
      while (text.length < target) {
        const r = random();
        text += r < 0.0005 ? 'Quarterly figures follow.\n' : r < 0.001 ? 'Ça va sans dire.\n' : paragraph(12);
      }
      writeFileSync(join(folder, `note ${i}.md`), text);
    }
  }
  let book = '# Handbook\n\n';
  while (book.length < 1400000) book += random() < 0.001 ? 'The harbour at night.\n' : paragraph(14);
  writeFileSync(join(dir, 'handbook.md'), book);
}

function dropCaches() {
  try {
    execFileSync('sync');
    writeFileSync('/proc/sys/vm/drop_caches', '3');
    return true;
  } catch {
    return false;
  }
}

async function timeServer(q) {
  const start = process.hrtime.bigint();
  const response = await fetch(`${BASE}/api/search?path=&q=${encodeURIComponent(q)}`);
  const answer = await response.json();
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (!response.ok) throw new Error(`search answered ${response.status}`);
  return { ms, matches: answer.matches, cut: answer.cut_reason };
}

function timeRg(dir, q) {
  const start = process.hrtime.bigint();
  const result = spawnSync('rg', ['--fixed-strings', '--ignore-case', '--line-number', '--no-heading',
    '--no-ignore', '--hidden', '--follow', '--', q, '.'], { cwd: dir, maxBuffer: 1 << 30 });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (result.status !== 0 && result.status !== 1) throw new Error(`rg failed: ${result.stderr}`);
  return { ms, matches: result.stdout.toString().split('\n').filter(Boolean).length };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function main() {
  const dir = process.argv[2];
  if (!dir) {
    console.error('usage: node bench/search.mjs CONTENT_DIR');
    process.exit(2);
  }
  writeTree(dir);
  const cold = dropCaches();
  if (!cold) console.log('cold runs left out: /proc/sys/vm/drop_caches is not writable');
  for (const q of QUERIES) {
    const figures = {};
    for (const [name, run] of [['server', () => timeServer(q)], ['rg', async () => timeRg(dir, q)]]) {
      await run();
      const warm = [];
      let last;
      for (let i = 0; i < RUNS; i++) warm.push((last = await run()).ms);
      const coldTimes = [];
      if (cold) {
        for (let i = 0; i < Math.min(RUNS, 3); i++) {
          dropCaches();
          coldTimes.push((await run()).ms);
        }
      }
      figures[name] = { warm: median(warm), cold: cold ? median(coldTimes) : null, matches: last.matches, cut: last.cut };
    }
    const s = figures.server;
    const r = figures.rg;
    console.log('%s: server warm %s ms, rg warm %s ms (%sx); cold %s / %s ms; matching lines %d / %d%s',
      JSON.stringify(q), s.warm.toFixed(1), r.warm.toFixed(1), (s.warm / r.warm).toFixed(2),
      s.cold?.toFixed(1) ?? '-', r.cold?.toFixed(1) ?? '-', s.matches, r.matches, s.cut ? ` (cut: ${s.cut})` : '');
  }
}

await main();
