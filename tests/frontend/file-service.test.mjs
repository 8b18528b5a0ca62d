// What the element sends to and reads from the JSON-RPC file service.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { bytesToBase64, base64ToText } from '../../static/src/encoding.js';
import { mimeTypeForPath } from '../../static/src/mime-types.js';

const utf8 = (text) => new TextEncoder().encode(text);

test('content travels as standard padded Base64 of UTF-8', () => {
  const cases = [
    ['', ''],
    ['a', 'YQ=='],
    ['ab', 'YWI='],
    ['abc', 'YWJj'],
    ['é', 'w6k='],
    ['€', '4oKs'],
    ['😀', '8J+YgA=='],
    ['\u00ff\u00fe', 'w7/Dvg=='],
  ];
  for (const [text, base64] of cases) {
    assert.equal(bytesToBase64(utf8(text)), base64, JSON.stringify(text));
    assert.equal(base64ToText(base64), text, base64);
  }
});

test('large texts survive the round trip across chunk boundaries', () => {
  for (const length of [0x7fff, 0x8000, 0x8001, 3 * 0x8000 + 7]) {
    const text = Array.from({ length }, (_, i) => String.fromCharCode(0x20 + (i * 7919) % 0x7f00)).join('');
    const bytes = utf8(text);
    const base64 = bytesToBase64(bytes);
    assert.equal(base64, Buffer.from(bytes).toString('base64'), `length ${length}`);
    assert.equal(base64ToText(base64), text, `length ${length}`);
  }
});

test('media type of a new file', () => {
  const cases = [
    ['notes/a.md', 'text/markdown'],
    ['A.MARKDOWN', 'text/markdown'],
    ['index.html', 'text/html'],
    ['index.htm', 'text/html'],
    ['site.css', 'text/css'],
    ['app.js', 'text/javascript'],
    ['data.json', 'application/json'],
    ['ci.yaml', 'text/yaml'],
    ['ci.yml', 'text/yaml'],
    ['Cargo.toml', 'text/toml'],
    ['notes.txt', 'text/plain'],
    ['main.go', 'text/plain'],
    ['app.ts', 'text/plain'],
    ['Makefile', 'text/plain'],
  ];
  for (const [path, want] of cases) assert.equal(mimeTypeForPath(path), want, path);
});
