// The comparison shown for a file changed on disk: every line of both texts
// appears once, in order, marked as common, only on disk or only here.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { lineDiff, MAX_CELLS } from '../../static/src/line-diff.js';

const show = (diff) => diff.map((d) => d.op + d.text);

test('line diffs: edits, insertions, removals and texts too long to compare', () => {
  const cases = [
    ['the same', 'a\nb', 'a\nb', [' a', ' b']],
    ['one line changed', 'a\nb\nc', 'a\nB\nc', [' a', '-b', '+B', ' c']],
    ['a line added in the middle', 'a\nc', 'a\nb\nc', [' a', '+b', ' c']],
    ['lines removed at both ends', 'x\na\ny', 'a', ['-x', ' a', '-y']],
    ['moved apart by common lines', 'a\n1\nb\n2\nc', 'a\nb\nc', [' a', '-1', ' b', '-2', ' c']],
    ['from nothing', '', 'a', ['-', '+a']],
  ];
  for (const [name, a, b, want] of cases) assert.deepEqual(show(lineDiff(a, b)), want, name);

  // Beyond the bound, the differing middle is all removed, then all added.
  const lines = Math.ceil(Math.sqrt(MAX_CELLS)) + 1;
  const a = Array.from({ length: lines }, (_, i) => `a${i}`).join('\n');
  const b = Array.from({ length: lines }, (_, i) => `b${i}`).join('\n');
  const diff = lineDiff(`top\n${a}\nend`, `top\n${b}\nend`);
  assert.equal(diff.length, 2 * lines + 2);
  assert.deepEqual(show([diff[0], diff[1], diff[lines + 1], diff.at(-1)]), [' top', '-a0', '+b0', ' end']);
});
