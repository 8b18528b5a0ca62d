// The file list's orders, its rows' dates and the sidebar's width bounds.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { shortDate, sortEntries } from '../../static/src/list-order.js';
import { clampWidth, MIN_WIDTH } from '../../static/src/sidebar-resize.js';

const ENTRIES = [
  { name: 'b.md', isDir: false, size: 10, modified: 300 },
  { name: 'docs', isDir: true, size: null, modified: 100 },
  { name: 'a.md', isDir: false, size: 500, modified: 100 },
  { name: 'c.md', isDir: false, size: 10, modified: 200 },
  { name: 'archive', isDir: true, size: null, modified: 400 },
  { name: 'no-time.md', isDir: false, size: 1 },
];

test('folders first, then by name, newest or largest, ties by name', () => {
  const names = (order) => sortEntries(ENTRIES, order).map((e) => e.name);
  assert.deepEqual(names('name'), ['archive', 'docs', 'a.md', 'b.md', 'c.md', 'no-time.md']);
  assert.deepEqual(names('modified'), ['archive', 'docs', 'b.md', 'c.md', 'a.md', 'no-time.md']);
  assert.deepEqual(names('size'), ['archive', 'docs', 'a.md', 'b.md', 'c.md', 'no-time.md']);
  assert.deepEqual(names('unknown'), names('name'));
  assert.equal(ENTRIES[0].name, 'b.md', 'the entries themselves stay in their order');
});

test('a row shows the time today, the day this year, the month before', () => {
  const now = new Date(2026, 5, 15, 18, 0);
  const at = (...parts) => new Date(...parts).getTime() / 1000;
  assert.equal(shortDate(at(2026, 5, 15, 9, 5), now, 'en-GB'), '09:05');
  assert.equal(shortDate(at(2026, 0, 3, 9, 5), now, 'en-GB'), '3 Jan');
  assert.equal(shortDate(at(2024, 10, 3), now, 'en-GB'), 'Nov 2024');
  assert.equal(shortDate(undefined, now), '');
  assert.equal(shortDate(null, now), '');
});

test('the sidebar stays between its narrow bound and most of the window', () => {
  assert.equal(clampWidth(50, 1200), MIN_WIDTH);
  assert.equal(clampWidth(300, 1200), 300);
  assert.equal(clampWidth(5000, 1200), 720);
  assert.equal(clampWidth(400, 200), MIN_WIDTH);
});
