// How the element judges a file's bytes and line breaks before it shows
// them: what is editable text, what only a notice or a picture, and which
// separator keeps the file's line breaks.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  classifyBytes, decodeLatin1, encodeLatin1, MAX_EDIT_BYTES, readsAsLatin1,
} from '../../static/src/file-kind.js';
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
    ['latin1.txt', bytes(0x63, 0x61, 0x66, 0xe9), 'legacy', 'café'],
    ['cp1252.txt', bytes(0x80, 0x20, 0x93, 0x71, 0x94, 0x0d, 0x0a, 0x09, 0xff), 'legacy', '€ “q”\r\n\tÿ'],
    ['undefined.txt', bytes(0x61, 0xe9, 0x81), 'binary'],
    ['control.txt', bytes(0x61, 0xe9, 0x01), 'binary'],
    ['delete.txt', bytes(0x61, 0xe9, 0x7f), 'binary'],
    // Latin-1 whose letters only look like the start of UTF-8.
    ['latin1-shapes.txt', bytes(0xe0, 0x80, 0x20, 0xc7, 0x61, 0xe9), 'legacy', 'à€ Çaé'],
    ['damaged.txt', bytes(0x61, 0xc3, 0xa9, 0xe9, 0x20), 'binary'],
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
    if (kind === 'legacy') assert.equal(got.text, text, path);
  }
  assert.deepEqual(classifyBytes('a.svg', utf8('<svg/>')).type, 'image/svg+xml');
  assert.deepEqual(classifyBytes('a.jpeg', bytes()).type, 'image/jpeg');
});

test('Latin-1 text goes back to the same bytes; a character it cannot hold is refused with its line', () => {
  const all = Uint8Array.from({ length: 256 }, (_, i) => i).filter((b) => readsAsLatin1(Uint8Array.of(b)));
  const text = decodeLatin1(all);
  assert.deepEqual(encodeLatin1(text).bytes, all);
  assert.deepEqual(encodeLatin1('Ça coûte 5 €').bytes, bytes(0xc7, 0x61, 0x20, 0x63, 0x6f, 0xfb, 0x74, 0x65, 0x20, 0x35, 0x20, 0x80));
  assert.deepEqual(encodeLatin1('a\nb\n✓ c'), {
    refused: '"✓" (U+2713) on line 3 cannot be written in Latin-1 (Windows-1252); nothing was saved',
  });
  assert.match(encodeLatin1('😀').refused, /U\+1F600/);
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
