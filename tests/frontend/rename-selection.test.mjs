// What the rename dialog selects at first: the name without its extension.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { nameSelection } from '../../static/src/file-action-rename.js';

test('a file\'s name is selected without its extension, a folder\'s whole', () => {
  const cases = [
    // [path, is a folder, selected text]
    ['notes/plan.md', false, 'plan'],
    ['README', false, 'README'],
    ['.bashrc', false, '.bashrc'],
    ['archive.tar.gz', false, 'archive.tar'],
    ['a/v1.2', true, 'v1.2'],
    ['Grüße über.md', false, 'Grüße über'],
  ];
  for (const [path, isDir, selected] of cases) {
    const [start, end] = nameSelection(path, path.split('/').pop(), isDir);
    assert.equal(path.slice(start, end), selected, path);
  }
});
