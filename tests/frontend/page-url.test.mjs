// The page's place (folder listed, file open) in its URL and back: what a
// shared link or a reload reads must be what the page wrote.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { placeFromSearch, searchFor } from '../../static/src/page-url.js';

test('a place goes into the URL and comes back the same', () => {
  const cases = [
    // [place, search written]
    [{ folder: '', file: '' }, ''],
    [{ folder: 'notes', file: '' }, '?folder=notes'],
    [{ folder: '', file: 'README.md' }, '?file=README.md'],
    [{ folder: 'notes/archive', file: 'notes/archive/2023.md' }, '?folder=notes/archive&file=notes/archive/2023.md'],
    [{ folder: 'a b', file: 'a b/c&d=e#f?.md' }, '?folder=a+b&file=a+b/c%26d%3De%23f%3F.md'],
    [{ folder: 'Ünïcode', file: 'Ünïcode/日本.md' }, '?folder=%C3%9Cn%C3%AFcode&file=%C3%9Cn%C3%AFcode/%E6%97%A5%E6%9C%AC.md'],
    [{ folder: '', file: 'one+two %2F.md' }, '?file=one%2Btwo+%252F.md'],
  ];
  for (const [place, search] of cases) {
    assert.equal(searchFor(place), search, JSON.stringify(place));
    assert.deepEqual(placeFromSearch(search), place, search);
  }
});

test('other parameters of the URL are kept; folder and file replaced', () => {
  assert.equal(searchFor({ folder: 'x', file: '' }, '?theme=dark&folder=old&file=old.md'), '?theme=dark&folder=x');
});

test('links written by hand: a file alone opens its folder, slashes at the ends are dropped', () => {
  const cases = [
    ['?file=docs/a.md', { folder: 'docs', file: 'docs/a.md' }],
    ['?file=a.md', { folder: '', file: 'a.md' }],
    ['?file=docs%2Fa.md', { folder: 'docs', file: 'docs/a.md' }],
    ['?folder=&file=docs/a.md', { folder: '', file: 'docs/a.md' }],
    ['?folder=/notes/', { folder: 'notes', file: '' }],
    ['?file=/x/y.md', { folder: 'x', file: 'x/y.md' }],
    ['?unrelated=1', { folder: '', file: '' }],
  ];
  for (const [search, place] of cases) assert.deepEqual(placeFromSearch(search), place, search);
});
