// A line diff of two texts, for showing what changed on disk beside what
// the editor holds. The common lines at both ends are taken off first (the
// usual case: an edit in one place); the rest is compared line by line
// (longest common subsequence) while it fits MAX_CELLS, else shown as all
// removed, then all added.
//   lineDiff(a, b) -> [{ op: ' ' | '-' | '+', text }]   '-': only in a

export const MAX_CELLS = 4_000_000;

export function lineDiff(a, b) {
  const x = a.split('\n');
  const y = b.split('\n');
  let head = 0;
  while (head < x.length && head < y.length && x[head] === y[head]) head += 1;
  let tail = 0;
  while (tail < x.length - head && tail < y.length - head
    && x[x.length - 1 - tail] === y[y.length - 1 - tail]) tail += 1;
  const xs = x.slice(head, x.length - tail);
  const ys = y.slice(head, y.length - tail);
  const out = x.slice(0, head).map((text) => ({ op: ' ', text }));
  out.push(...middle(xs, ys));
  out.push(...x.slice(x.length - tail).map((text) => ({ op: ' ', text })));
  return out;
}

function middle(xs, ys) {
  const n = xs.length;
  const m = ys.length;
  if (n === 0 || m === 0 || (n + 1) * (m + 1) > MAX_CELLS) {
    return [...xs.map((text) => ({ op: '-', text })), ...ys.map((text) => ({ op: '+', text }))];
  }
  // lcs[i][j]: the common lines of xs[i..] and ys[j..], one flat array.
  const w = m + 1;
  const lcs = new Uint32Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i -= 1) {
    for (let j = m - 1; j >= 0; j -= 1) {
      lcs[i * w + j] = xs[i] === ys[j]
        ? lcs[(i + 1) * w + j + 1] + 1
        : Math.max(lcs[(i + 1) * w + j], lcs[i * w + j + 1]);
    }
  }
  const out = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (xs[i] === ys[j]) {
      out.push({ op: ' ', text: xs[i] });
      i += 1;
      j += 1;
    } else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) {
      out.push({ op: '-', text: xs[i] });
      i += 1;
    } else {
      out.push({ op: '+', text: ys[j] });
      j += 1;
    }
  }
  while (i < n) out.push({ op: '-', text: xs[i++] });
  while (j < m) out.push({ op: '+', text: ys[j++] });
  return out;
}
