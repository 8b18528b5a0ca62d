// The figures of several frontend.mjs runs (their BENCH_JSON files) side
// by side: the samples of every run of one build merged, median and range
// per figure and build.
//
//   node bench/frontend-compare.mjs FILE.json...
import { readFile } from 'node:fs/promises';
import { FIGURES } from './frontend.mjs';

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};

const builds = new Map();
for (const file of process.argv.slice(2)) {
  const run = JSON.parse(await readFile(file, 'utf8'));
  if (!builds.has(run.build)) builds.set(run.build, { loads: [], samples: {} });
  const build = builds.get(run.build);
  build.loads.push(run.load.join(' → '));
  for (const [figure, list] of Object.entries(run.samples)) (build.samples[figure] ??= []).push(...list);
}

for (const [name, build] of builds) console.log('%s: load averages %s', name, build.loads.join('; '));
const names = [...builds.keys()];
console.log(['figure (ms, median of all runs, min–max)', ...names].join(' | '));
for (const [figure, label] of Object.entries(FIGURES)) {
  const cells = names.map((name) => {
    const list = builds.get(name).samples[figure];
    if (!list || list.length === 0) return '–';
    return `${Math.round(median(list))} (${Math.round(Math.min(...list))}–${Math.round(Math.max(...list))}, n=${list.length})`;
  });
  if (cells.some((c) => c !== '–')) console.log([label, ...cells].join(' | '));
}
