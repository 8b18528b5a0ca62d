// What the elements send to and read from the file services: the JSON-RPC
// one (content and media types) and the file endpoint (addresses and the
// reasons of refused answers).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { bytesToBase64, base64ToText } from '../../static/src/encoding.js';
import { mimeTypeForPath } from '../../static/src/mime-types.js';
import { fileUrl, pathQuery, refusalReason } from '../../static/src/file-service.js';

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

test('a content path travels as one query value, whatever it contains', () => {
  const cases = [
    ['a.md', 'path=a.md'],
    ['notes/2024/plan.md', 'path=notes%2F2024%2Fplan.md'],
    ['a+b.md', 'path=a%2Bb.md'], // not a space when decoded as a form value
    ['100%.md', 'path=100%25.md'],
    ['q?.md', 'path=q%3F.md'],
    ['#1 & co=x.md', 'path=%231%20%26%20co%3Dx.md'],
    ['ü/日本.md', 'path=%C3%BC%2F%E6%97%A5%E6%9C%AC.md'],
    ['😀.md', 'path=%F0%9F%98%80.md'],
  ];
  for (const [path, want] of cases) {
    assert.equal(pathQuery(path), want, path);
    assert.equal(new URL(fileUrl('/api/file', path), 'http://h').searchParams.get('path'), path, path);
  }
});

test('the reason of a refused answer: its text, else its status', async () => {
  const unreadable = () => new ReadableStream({ start(c) { c.error(new Error('connection reset')); } });
  const cases = [
    [new Response('disk full', { status: 500 }), 'disk full'],
    [new Response('locked by <b>bob</b>', { status: 409 }), 'locked by <b>bob</b>'],
    [new Response('', { status: 403 }), 'HTTP 403'],
    [new Response(unreadable(), { status: 502 }), 'HTTP 502'],
  ];
  for (const [response, want] of cases) assert.equal(await refusalReason(response), want, want);
});
