// Link and picture addresses of a note, read against the note's folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { contentHref, headingSlug, resolveNoteLink } from '../../static/src/preview-links.js';

test('a note\'s addresses resolve against its own folder and never above the root', () => {
  const note = 'notes/ideas/plan.md';
  const cases = [
    // [href, expected]
    ['../README.md', { kind: 'content', path: 'notes/README.md', folder: false, hash: '' }],
    ['../../README.md', { kind: 'content', path: 'README.md', folder: false, hash: '' }],
    ['../../../README.md', { kind: 'broken' }],
    ['attachments/sketch.png', { kind: 'content', path: 'notes/ideas/attachments/sketch.png', folder: false, hash: '' }],
    ['./b.md#Part%20two', { kind: 'content', path: 'notes/ideas/b.md', folder: false, hash: 'Part two' }],
    ['/src/main.py', { kind: 'content', path: 'src/main.py', folder: false, hash: '' }],
    ['../archive/', { kind: 'content', path: 'notes/archive', folder: true, hash: '' }],
    ['..', { kind: 'content', path: 'notes', folder: true, hash: '' }],
    ['/', { kind: 'content', path: '', folder: true, hash: '' }],
    ['my%20notes/%C3%A7a%20va.md', { kind: 'content', path: 'notes/ideas/my notes/ça va.md', folder: false, hash: '' }],
    ['b.md?raw=1', { kind: 'content', path: 'notes/ideas/b.md', folder: false, hash: '' }],
    ['#usage', { kind: 'anchor', hash: 'usage' }],
    ['https://example.org/x', { kind: 'external', url: 'https://example.org/x' }],
    ['//example.org/x', { kind: 'external', url: '//example.org/x' }],
    ['mailto:a@example.org', { kind: 'external', url: 'mailto:a@example.org' }],
    ['javascript:alert(1)', { kind: 'broken' }],
    [' JavaScript:alert(1)', { kind: 'broken' }],
    ['vbscript:x', { kind: 'broken' }],
    ['file:///etc/passwd', { kind: 'broken' }],
    ['', { kind: 'broken' }],
  ];
  for (const [href, expected] of cases) assert.deepEqual(resolveNoteLink(note, href), expected, href);
  assert.deepEqual(resolveNoteLink('top.md', 'a.md'), { kind: 'content', path: 'a.md', folder: false, hash: '' });
  assert.deepEqual(resolveNoteLink('top.md', '../a.md'), { kind: 'broken' });
});

test('content addresses become page URLs', () => {
  assert.equal(contentHref({ path: 'notes/a b.md', folder: false }), '?file=notes/a+b.md');
  assert.equal(contentHref({ path: 'notes/archive', folder: true }), '/?folder=notes/archive');
  assert.equal(contentHref({ path: '', folder: true }), '/');
});

test('heading anchors follow GitHub\'s', () => {
  for (const [text, slug] of [['Usage', 'usage'], ['What it is (and isn\'t)', 'what-it-is-and-isnt'],
    ['  Ça va?  ', 'ça-va'], ['a_b-c d', 'a_b-c-d']]) {
    assert.equal(headingSlug(text), slug, text);
  }
});
