// The file browser page's check of a new file's name: each name the file
// endpoint would refuse, resolve to another path, or find to be a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { fileNameProblem } from '../../static/src/file-name-check.js';

const listed = { folders: new Set(['notes', 'a b']), files: new Set(['README.md']) };

test('names that cannot name a new file get a reason; good ones none', () => {
  const cases = [
    // [name, reason (a part of it), or null]
    ['', 'Please enter a file name'],
    ['   ', 'Please enter a file name'],
    ['\t', 'Please enter a file name'],
    ['../x.md', '".."'],
    ['notes/../../x.md', '".."'],
    ['..', '".."'],
    ['/etc/passwd', 'start with "/"'],
    ['docs/', 'end with "/"'],
    ['../', '".."'],
    ['a//b.md', 'empty or "." part'],
    ['./x.md', 'empty or "." part'],
    ['a/  /b.md', 'only spaces'],
    ['x\u0000.md', 'control characters'],
    ['x\n.md', 'control characters'],
    ['bad\ud800.md', 'not valid text'],
    ['é'.repeat(128), 'longer than 255 bytes'],
    ['notes', '"notes" is a folder'],
    ['a b', '"a b" is a folder'],
    ['README.md/x.md', '"README.md" is a file'],
    // Good names, also the ones that only look odd.
    ['x.md', null],
    ['notes/new.md', null],
    ['deep/new/dir/c.md', null],
    [' spaced.md', null],
    ['..hidden', null],
    ['a..b.md', null],
    ['README.md', null],
    ['é'.repeat(127), null],
    ['ü & b #1?.md', null],
    ['notes.md', null],
  ];
  for (const [name, want] of cases) {
    const got = fileNameProblem(name, listed);
    if (want === null) assert.equal(got, null, JSON.stringify(name));
    else assert.ok(got?.includes(want), `${JSON.stringify(name)}: ${got}`);
  }
});

test('without a listing only the name itself is judged', () => {
  assert.equal(fileNameProblem('notes'), null);
  assert.equal(fileNameProblem('README.md/x'), null);
  assert.match(fileNameProblem('../x'), /\.\./);
});
