// How the element judges a file's bytes and line breaks before it shows
// them: what is editable text, what only a notice or a picture, and which
// separator keeps the file's line breaks.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { classifyBytes, MAX_EDIT_BYTES } from '../../static/src/file-kind.js';
import { lineSeparatorFor } from '../../static/src/line-endings.js';

const bytes = (...values) => Uint8Array.from(values);
const utf8 = (text) => new TextEncoder().encode(text);

test('text is valid UTF-8 without NUL bytes; pictures go by their extension', () => {
  const cases = [
    // [path, bytes, kind, text, bom]
    ['a.md', utf8('Grüße 😀\n'), 'text', 'Grüße 😀\n', false],
    ['empty.md', bytes(), 'text', '', false],
    ['bom.md', bytes(0xef, 0xbb, 0xbf, 0x61), 'text', 'a', true],
    ['nul.md', utf8('a\0b'), 'binary'],
    ['latin1.txt', bytes(0x63, 0x61, 0x66, 0xe9), 'binary'],
    ['cut.md', bytes(0x61, 0xe2, 0x82), 'binary'],
    ['surrogate.md', bytes(0xed, 0xa0, 0x80), 'binary'],
    ['overlong.md', bytes(0xc0, 0xaf), 'binary'],
    ['utf16.txt', bytes(0xff, 0xfe, 0x61, 0x00), 'binary'],
    ['PHOTO.JPG', utf8('not really a photo'), 'image'],
    ['icon.svg', utf8('<svg/>'), 'image'],
    ['archive.png.md', utf8('# text'), 'text', '# text', false],
  ];
  for (const [path, data, kind, text, bom] of cases) {
    const got = classifyBytes(path, data);
    assert.equal(got.kind, kind, path);
    if (kind === 'text') assert.deepEqual([got.text, got.bom], [text, bom], path);
  }
  assert.deepEqual(classifyBytes('a.svg', utf8('<svg/>')).type, 'image/svg+xml');
  assert.deepEqual(classifyBytes('a.jpeg', bytes()).type, 'image/jpeg');
});

test('text above the write limit is still text, but too large to edit', () => {
  const limit = new Uint8Array(MAX_EDIT_BYTES).fill(0x61);
  assert.equal(MAX_EDIT_BYTES, 8 * 1024 * 1024);
  assert.equal(classifyBytes('at-limit.log', limit).kind, 'text');
  const over = new Uint8Array(MAX_EDIT_BYTES + 1).fill(0x61);
  assert.equal(classifyBytes('over.log', over).kind, 'too-large');
});

test('CRLF is kept only for text whose line breaks are all CRLF from the first on', () => {
  const cases = [
    ['a\r\nb\r\n', '\r\n'],
    ['\r\n', '\r\n'],
    ['a\r\nb', '\r\n'],
    ['a\r\nb\rc\r\n', '\r\n'], // a lone CR stays inside its line
    ['a\nb\r\n', null],
    ['a\r\nb\n', null],
    ['\na\r\n', null],
    ['a\nb\n', null],
    ['no break', null],
    ['', null],
  ];
  for (const [text, separator] of cases) assert.equal(lineSeparatorFor(text), separator, JSON.stringify(text));
});
