// The pure parts of the CDN build of <code-editor>: which library files it
// loads and in what order, their digests, and the small decisions of the
// element that need no browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import {
  ALL_FILES, CDN_BASE, cdnUrl, EDITOR_ADDONS, GLOBAL_SCRIPTS, MODES, SCRIPTS, SIMPLE_MODE_ADDON, STYLESHEETS,
} from '../../static/src/cdn/cdn-files.js';
import {
  contextMenuPosition, nextTheme, transcriptionInsertion, voiceContext,
} from '../../static/src/cdn/helpers.js';
import { fileUrl } from '../../static/src/file-service.js';
import {
  configureMarkdown, escapeHtml, languageForExtension, previewKind, renderCodeBlock,
} from '../../static/src/cdn/preview.js';
import { cdnIntegrityTable } from '../../static/build.mjs';

const nodeModules = fileURLToPath(new URL('../../static/node_modules', import.meta.url));
const urls = (entries) => entries.map(cdnUrl);

test('library files load in the documented order from jsDelivr', () => {
  assert.deepEqual(urls(STYLESHEETS), [
    'https://cdn.jsdelivr.net/npm/codemirror@5.65.16/lib/codemirror.css',
    'https://cdn.jsdelivr.net/npm/codemirror@5.65.16/theme/dracula.css',
    'https://cdn.jsdelivr.net/npm/codemirror@5.65.16/theme/eclipse.css',
    'https://cdn.jsdelivr.net/npm/@highlightjs/cdn-assets@11.9.0/styles/github.min.css',
    'https://cdn.jsdelivr.net/npm/@highlightjs/cdn-assets@11.9.0/styles/github-dark.min.css',
  ]);
  assert.deepEqual(STYLESHEETS.map((s) => s.id).slice(3), ['hljs-light', 'hljs-dark']);
  assert.deepEqual(GLOBAL_SCRIPTS.map((s) => [s.global, cdnUrl(s)]), [
    ['CodeMirror', 'https://cdn.jsdelivr.net/npm/codemirror@5.65.16/lib/codemirror.js'],
    ['marked', 'https://cdn.jsdelivr.net/npm/marked@12.0.1/marked.min.js'],
    ['hljs', 'https://cdn.jsdelivr.net/npm/@highlightjs/cdn-assets@11.9.0/highlight.min.js'],
    ['mermaid', 'https://cdn.jsdelivr.net/npm/mermaid@10.9.0/dist/mermaid.min.js'],
    ['DOMPurify', 'https://cdn.jsdelivr.net/npm/dompurify@3.0.8/dist/purify.min.js'],
  ]);
  assert.equal(cdnUrl(SIMPLE_MODE_ADDON), `${CDN_BASE}codemirror@5.65.16/addon/mode/simple.js`);
  assert.deepEqual(EDITOR_ADDONS.map((a) => a.path),
    ['addon/edit/matchbrackets.js', 'addon/edit/closebrackets.js', 'addon/selection/active-line.js']);
  assert.deepEqual(MODES.map((m) => [m.name, m.path]), [
    'markdown', 'htmlmixed', 'xml', 'css', 'javascript', 'go', 'rust', 'yaml', 'toml',
  ].map((name) => [name, `mode/${name}/${name}.js`]));
  // The globals come before everything built on CodeMirror, the simple-mode
  // add-on before the modes (rust needs it).
  const order = urls(SCRIPTS);
  assert.ok(order.indexOf(cdnUrl(SIMPLE_MODE_ADDON)) < order.indexOf(cdnUrl(MODES[0])));
  assert.equal(new Set(urls(ALL_FILES)).size, ALL_FILES.length);
});

test('the build digests every library file from node_modules', async () => {
  const table = await cdnIntegrityTable(nodeModules);
  assert.deepEqual(Object.keys(table).sort(), urls(ALL_FILES).sort());
  for (const entry of ALL_FILES) {
    const bytes = readFileSync(`${nodeModules}/${entry.pkg}/${entry.path}`);
    const want = `sha384-${createHash('sha384').update(bytes).digest('base64')}`;
    assert.equal(table[cdnUrl(entry)], want, cdnUrl(entry));
  }
});

test('the built CDN script carries the digest table and no library code', async (t) => {
  let built;
  try {
    built = readFileSync(process.env.ORVI_FRONTEND_DIR
      ? `${process.env.ORVI_FRONTEND_DIR}/editor-component.min.js`
      : '/nonexistent', 'utf8');
  } catch {
    t.skip('ORVI_FRONTEND_DIR does not hold a built editor-component.min.js');
    return;
  }
  const table = await cdnIntegrityTable(nodeModules);
  for (const digest of Object.values(table)) assert.ok(built.includes(digest), digest);
  assert.ok(built.length < 200_000, `${built.length} bytes: a library was bundled`);
  assert.ok(!built.includes('__ORVI_CDN_INTEGRITY__'));
});

test('context menu placement keeps the menu inside the element', () => {
  const rect = { left: 100, top: 50, width: 800, height: 600 };
  const cases = [
    // pointer x, y -> left, top
    [[150, 80], [50, 30]],
    [[100 + 620, 50 + 300], [620, 300]], // exactly fits both ways
    [[100 + 621, 50 + 301], [610, 290]], // one pixel over: pulled back
    [[100 + 799, 50 + 599], [610, 290]], // bottom-right corner
    [[100 + 700, 80], [610, 30]],
    [[150, 50 + 500], [50, 290]],
  ];
  for (const [[x, y], [left, top]] of cases) {
    assert.deepEqual(contextMenuPosition(x, y, rect), { left, top }, `pointer ${x},${y}`);
  }
});

test('final transcriptions are joined to a preceding word by one space', () => {
  const cases = [
    ['hello', '', 0, 'hello'],
    ['hello', 'word', 4, ' hello'],
    ['hello', 'word ', 5, 'hello'],
    ['hello', 'ab cd', 2, ' hello'],
    ['hello', 'a\tb', 2, ' hello'], // only a space counts as a separator
    ['hello', 'word', 0, 'hello'],
    ['', 'word', 4, null],
    ['   ', 'word', 4, null],
    ['\n', '', 0, null],
  ];
  for (const [text, line, ch, want] of cases) {
    assert.equal(transcriptionInsertion(text, line, ch), want, JSON.stringify([text, line, ch]));
  }
});

test('small element helpers', () => {
  assert.equal(voiceContext('x'.repeat(1500)).length, 1000);
  assert.equal(voiceContext(null), '');
  assert.equal(fileUrl('/api/file', 'notes/a b&c.md'), '/api/file?path=notes%2Fa%20b%26c.md');
  assert.equal(fileUrl('/api/file?v=1', 'a.md'), '/api/file?v=1&path=a.md');
  assert.deepEqual(
    [['dark', true], ['dark', false], ['light', true], ['auto', true], ['auto', false], [null, false]]
      .map(([theme, dark]) => nextTheme(theme, dark)),
    ['light', 'light', 'dark', 'light', 'dark', 'dark']);
});

test('preview paths and listing languages by extension', () => {
  assert.deepEqual(['a.md', 'A.MARKDOWN', 'x.html', 'x.HTM', 'x.go', 'Makefile', '']
    .map(previewKind), ['markdown', 'markdown', 'html', 'html', 'code', 'code', 'code']);
  assert.deepEqual(['js', 'tsx', 'v', 'yml', 'cs', 'sql', 'kt', 'constructor']
    .map(languageForExtension), ['javascript', 'typescript', 'go', 'yaml', 'csharp', 'sql', 'kt', 'constructor']);
  assert.equal(escapeHtml('<a href="x">&</a>'), '&lt;a href="x"&gt;&amp;&lt;/a&gt;');
});

// A stand-in highlighter that records how it was asked.
function fakeHljs(known = ['javascript', 'js']) {
  const calls = [];
  return {
    calls,
    getLanguage: (name) => (known.includes(name) ? { name } : undefined),
    highlight(text, { language }) {
      calls.push(['highlight', language]);
      if (language === 'js') throw new Error('broken grammar');
      return { value: `[${language}]${escapeHtml(text)}` };
    },
    highlightAuto(text) {
      calls.push(['auto']);
      return { value: `[auto]${escapeHtml(text)}` };
    },
  };
}

test('fenced code blocks: diagrams, known languages, fallbacks', () => {
  const table = [
    // info, html, calls
    ['mermaid', '<div class="mermaid">A --> B & <C></div>', []],
    ['MERMAID', '<pre><code class="hljs language-MERMAID">[auto]A --&gt; B &amp; &lt;C&gt;</code></pre>\n', [['auto']]],
    ['javascript', '<pre><code class="hljs language-javascript">[javascript]A --&gt; B &amp; &lt;C&gt;</code></pre>\n',
      [['highlight', 'javascript']]],
    ['js', '<pre><code class="hljs language-js">[auto]A --&gt; B &amp; &lt;C&gt;</code></pre>\n',
      [['highlight', 'js'], ['auto']]],
    ['', '<pre><code class="hljs ">[auto]A --&gt; B &amp; &lt;C&gt;</code></pre>\n', [['auto']]],
    [undefined, '<pre><code class="hljs ">[auto]A --&gt; B &amp; &lt;C&gt;</code></pre>\n', [['auto']]],
    ['"x><b>', '<pre><code class="hljs language-&quot;x&gt;&lt;b&gt;">[auto]A --&gt; B &amp; &lt;C&gt;</code></pre>\n',
      [['auto']]],
  ];
  for (const [info, html, calls] of table) {
    const hljs = fakeHljs();
    assert.equal(renderCodeBlock(hljs, 'A --> B & <C>', info), html, String(info));
    assert.deepEqual(hljs.calls, calls, String(info));
  }
});

test('the markdown renderer is configured once per marked instance', () => {
  const uses = [];
  const marked = { use: (options) => uses.push(options) };
  configureMarkdown(marked, fakeHljs());
  configureMarkdown(marked, fakeHljs());
  configureMarkdown({ use: () => assert.fail('no highlighter') }, undefined);
  assert.equal(uses.length, 1);
  assert.equal(uses[0].gfm, true);
  assert.equal(uses[0].breaks, true);
  assert.match(uses[0].renderer.code('x', 'mermaid'), /class="mermaid"/);
});

test('with the real marked 12, fences reach the hook with their info string', async () => {
  const { Marked } = await import('../../static/node_modules/marked/lib/marked.esm.js');
  const marked = new Marked();
  configureMarkdown(marked, fakeHljs());
  const html = marked.parse('a\nb\n\n```mermaid\ngraph TD; A-->B\n```\n\n    indented\n');
  assert.match(html, /a<br>b/);
  assert.match(html, /<div class="mermaid">graph TD; A-->B\n?<\/div>/);
  assert.match(html, /<code class="hljs ">\[auto\]indented/);
});
