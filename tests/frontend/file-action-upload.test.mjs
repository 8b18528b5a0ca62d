// What the file list takes from a drop and what it refuses to send: dropped
// folders are named and left out (only files are uploaded), and a file
// above the upload limit never leaves the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { droppedFiles, uploadSizeProblem } from '../../static/src/file-action-upload.js';
import { UPLOAD_LIMIT } from '../../static/src/file-action-requests.js';

const file = (name) => ({ kind: 'file', webkitGetAsEntry: () => ({ isDirectory: false, name }), getAsFile: () => ({ name }) });
const folder = (name) => ({ kind: 'file', webkitGetAsEntry: () => ({ isDirectory: true, name }), getAsFile: () => ({ name }) });

test('a drop gives its files in order and the names of its folders; text and entries the browser cannot read are left out', () => {
  const cases = [
    // [items, files, folders]
    [[file('a.txt'), folder('photos'), file('b.png')], ['a.txt', 'b.png'], ['photos']],
    [[folder('x'), folder('y')], [], ['x', 'y']],
    [[{ kind: 'string', getAsFile: () => null }, file('c.md')], ['c.md'], []],
    // A browser without entries for the items: each is taken as a file.
    [[{ kind: 'file', getAsFile: () => ({ name: 'd.md' }) }], ['d.md'], []],
    [[{ kind: 'file', webkitGetAsEntry: () => null, getAsFile: () => null }], [], []],
  ];
  for (const [items, files, folders] of cases) {
    const got = droppedFiles({ items, files: [] });
    assert.deepEqual({ files: got.files.map((f) => f.name), folders: got.folders }, { files, folders });
  }
  // No items at all (an older DataTransfer): its file list.
  assert.deepEqual(droppedFiles({ files: [{ name: 'e.md' }] }).files, [{ name: 'e.md' }]);
});

test('files up to the limit go, one byte more is refused with the limit named', () => {
  assert.equal(UPLOAD_LIMIT, 512 * 1024 * 1024);
  for (const [size, refused] of [[0, false], [UPLOAD_LIMIT, false], [UPLOAD_LIMIT + 1, true], [8 * UPLOAD_LIMIT, true]]) {
    assert.equal(uploadSizeProblem({ size }), refused ? 'too large to upload (the limit is 512 MiB)' : null, String(size));
  }
});
