// Which drafts the browser keeps: none older than the age limit, and within
// the count and size budgets the newest first.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { draftsToDrop, MAX_AGE_MS, MAX_DRAFTS, MAX_TOTAL_CHARS } from '../../static/src/drafts.js';

const NOW = 1_000_000_000_000;
const draft = (path, ageMs, chars = 1) => ({ path, savedAt: NOW - ageMs, text: 'x'.repeat(chars) });

test('drafts are dropped by age first, then the oldest beyond the count and the size', () => {
  const cases = [
    ['all within', [draft('a', 0), draft('b', 1000)], []],
    ['one too old', [draft('old', MAX_AGE_MS + 1), draft('new', 0)], ['old']],
    ['one too many', Array.from({ length: MAX_DRAFTS + 1 }, (_, i) => draft(`d${i}`, i)), [`d${MAX_DRAFTS}`]],
    ['too large together', [draft('big-new', 0, MAX_TOTAL_CHARS - 10), draft('small-old', 5, 20), draft('tiny-oldest', 9, 5)],
      ['small-old', 'tiny-oldest']],
  ];
  for (const [name, drafts, dropped] of cases) {
    assert.deepEqual(draftsToDrop(drafts, NOW).sort(), dropped.sort(), name);
  }
});
