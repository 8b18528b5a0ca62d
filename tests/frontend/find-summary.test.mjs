// What the heading over found entries says, for each way a search ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { findSummary, findUrl } from '../../static/src/find-results.js';

const found = (n) => Array.from({ length: n }, (_, i) => ({ name: `f${i}`, path: `f${i}`, is_dir: false, size: 1 }));

test('the heading counts the matches, the notice says why the search stopped', () => {
  const cases = [
    // [results, cut_reason (null: not cut), heading, notice]
    [0, null, 'No file or folder named like "q"', ''],
    [1, null, '1 match for "q"', ''],
    [7, null, '7 matches for "q"', ''],
    [200, 'results', '200 matches for "q"', 'Showing the first 200 matches'],
    [3, 'entries', '3 matches for "q"', 'Stopped after looking at 100,000 entries'],
    [0, 'time', 'No file or folder named like "q"', 'Stopped after 2 seconds'],
    [2, 'something new', '2 matches for "q"', 'Not every folder was looked at'],
  ];
  for (const [n, reason, heading, notice] of cases) {
    const answer = { results: found(n), cut: reason !== null, cut_reason: reason };
    assert.deepEqual(findSummary(answer, 'q'), { heading, notice }, `${n} ${reason}`);
  }
});

test('the search text travels percent-encoded, from the root', () => {
  assert.equal(findUrl('a b&c/ü#'), '/api/find?path=&q=a%20b%26c%2F%C3%BC%23');
});
