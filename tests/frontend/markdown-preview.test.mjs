// The preview's HTML, with highlight.js's languages registered lazily and
// unchanged code blocks reused, against the plain path it replaced: marked
// with the same hook over highlight.js's all-languages build, every block
// highlighted afresh. DOMPurify runs on that HTML alike in both, so the
// HTML before sanitising is what has to match.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Marked } from '../../static/node_modules/marked/lib/marked.esm.js';
import hljsAll from '../../static/node_modules/highlight.js/es/index.js';

import { languagesRegistered, registerLanguages } from '../../static/src/highlighter.js';
import { LANGUAGES } from '../../static/src/highlight-languages.js';
import { markdownHtml } from '../../static/src/markdown.js';

function referenceRenderer() {
  const escapeHtml = (text) => text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
  const highlight = (text, info) => {
    if (info && hljsAll.getLanguage(info)) {
      try {
        return hljsAll.highlight(text, { language: info, ignoreIllegals: true }).value;
      } catch {
        // fall through to detection
      }
    }
    return hljsAll.highlightAuto(text).value;
  };
  const marked = new Marked({
    gfm: true,
    breaks: true,
    renderer: {
      code(text, info) {
        const language = info || '';
        const classes = language ? `hljs language-${escapeHtml(language)}` : 'hljs';
        return `<pre><code class="${classes}">${highlight(text, language)}</code></pre>\n`;
      },
    },
  });
  return (text) => marked.parse(text);
}
const reference = referenceRenderer();

const fence = (info, ...lines) => ['```' + info, ...lines, '```', ''].join('\n');

// Code in many languages without a label: automatic detection depends on
// which languages are registered and in what order (ties).
const UNLABELLED = [
  ['const total = items.reduce((sum, item) => sum + item.price, 0);', 'console.log(`total ${total}`);'],
  ['def area(r):', '    return 3.14159 * r ** 2', '', 'print(area(2))'],
  ['#include <stdio.h>', 'int main(void) {', '  printf("%d\\n", 42);', '  return 0;', '}'],
  ['SELECT id, name FROM users WHERE age > 30 ORDER BY name;'],
  ['#!/bin/sh', 'for f in *.txt; do', '  echo "$f"', 'done'],
  ['{ "name": "x", "list": [1, 2, 3], "ok": true }'],
  ['server:', '  port: 8080', '  hosts:', '    - a.example', '    - b.example'],
  ['<div class="box"><a href="/x">link &amp; more</a></div>'],
  ['.box > a:hover { color: #f00; margin: 0 auto; }'],
  ['fn main() {', '    let v: Vec<u32> = (1..4).collect();', '    println!("{:?}", v);', '}'],
  ['package main', '', 'import "fmt"', '', 'func main() { fmt.Println("hi") }'],
  ['public class A { public static void main(String[] a) { System.out.println(1); } }'],
  ['diff --git a/x b/x', '--- a/x', '+++ b/x', '@@ -1 +1 @@', '-old', '+new'],
  ['[section]', 'key = value', 'other = 2'],
  ['just a few words of prose in a block'],
  ['x'],
  ['<script>alert(1)</script> & "quotes" \'single\''],
  [''],
  ['   ', '\t'],
  ['$ npm install --save marked', 'added 1 package in 0.5s'],
  ['Get-ChildItem -Path C:\\ | Where-Object { $_.Length -gt 1kb }'],
  ['(defun square (x) (* x x))'],
  ['main = putStrLn "hello" >> return ()'],
  ['FROM debian:12', 'RUN apt-get update && apt-get install -y curl', 'CMD ["sh"]'],
];

const CORPUS = {
  unlabelled: UNLABELLED.map((lines, i) => `Block ${i}:\n\n${fence('', ...lines)}`).join('\n'),
  named: [
    fence('javascript', 'let a = 1;'), fence('python', 'import os'), fence('cpp', 'template<class T> T f();'),
    fence('rust', 'let x = 5;'), fence('go', 'var x int'), fence('yaml', 'a: 1'), fence('json', '{"a": 1}'),
    fence('sql', 'select 1'), fence('bash', 'echo $HOME'), fence('diff', '-a\n+b'), fence('css', 'a{b:c}'),
    fence('typescript', 'let x: number = 1;'), fence('plaintext', 'plain <b>'), fence('markdown', '# h\n```js\nx\n```'),
  ].join('\n'),
  // Names a language gives itself besides its own, and case: getLanguage
  // lowers the name, and a later language's alias wins over an earlier one.
  aliases: ['js', 'ts', 'py', 'sh', 'zsh', 'yml', 'html', 'xhtml', 'svg', 'c++', 'h', 'cs', 'golang', 'rs',
    'md', 'ps1', 'docker', 'kt', 'hs', 'jsx', 'tsx', 'rb', 'pl', 'console', 'shell', 'text', 'txt', 'JSON',
    'Python', 'JS', 'mk', 'vue', 'jinja', 'pycon', 'patch', 'gyp', 'erb', 'hbs']
    .map((name) => fence(name, 'if (a < b) { x = "<y>"; } // comment', '<p>z</p>')).join('\n'),
  // Unknown names (and info strings with more than a name) are detected.
  unknown: ['nosuchlanguage', 'mermaid', 'MERMAID', 'js title="a.js"', 'python {.numberLines}', '{}', 'c#x']
    .map((name) => fence(name, 'SELECT id FROM t WHERE x = 1;')).join('\n'),
  // Languages that embed others: the embedded ones must be registered too.
  embedding: [
    fence('html', '<style>a { color: red }</style>', '<script>let x = 1 < 2;</script>', '<p>t</p>'),
    fence('php-template', '<p><?php echo $x; ?></p>'),
    fence('erb', '<% if @a %><b><%= @a %></b><% end %>'),
    fence('xml', '<a><![CDATA[x]]></a>'),
    fence('handlebars', '{{#each items}}<li>{{this}}</li>{{/each}}'),
    fence('', '<html><head><style>p{}</style></head><body><script>f()</script></body></html>'),
  ].join('\n'),
  other: [
    '# Title', '', 'line one', 'line two', '', '| a | b |', '|---|---|', '| 1 | 2 |', '',
    '```js', 'const x = 1;', '```', '',
    '<iframe src="https://video.test/embed/1" allow="autoplay; fullscreen" allowfullscreen frameborder="0" scrolling="no"></iframe>',
    '', '<script>window.__injected = "script";</script>', '<img src="x.png" onerror="window.__injected = \'onerror\'">', '',
    '    int main(void) { return 0; }', '', '~~~python', 'def f(x):', '    return x + 1', '~~~', '',
    '- [ ] try the editor', '- [x] *done* with `inline <code>`', '', '> quote with **bold**', '',
    '<pre><code>raw html code</code></pre>', '', '````', '```', 'nested fence', '```', '````', '',
    '```', 'unterminated fence at the end',
  ].join('\n'),
};

const renderAll = () => Object.fromEntries(Object.entries(CORPUS).map(([name, text]) => [name, markdownHtml(text)]));
const want = Object.fromEntries(Object.entries(CORPUS).map(([name, text]) => [name, reference(text)]));

// First in this file: the languages start half-registered, as when the page
// needs a preview before its idle registration finished.
test('half-registered languages: every render highlights as the all-languages build', () => {
  assert.equal(registerLanguages(() => false), false, 'one language per call while there is no time');
  let calls = 0;
  registerLanguages(() => ++calls < 40);
  assert.equal(languagesRegistered(), 41);
  assert.deepEqual(renderAll(), want);
  assert.equal(languagesRegistered(), LANGUAGES.length);
  // Again, with every block taken from the last render.
  assert.deepEqual(renderAll(), want);
});

test('a changed block is highlighted anew, the unchanged ones reused', () => {
  const base = CORPUS.unlabelled;
  const edits = [
    base.replace('SELECT id, name', 'SELECT id, email'),      // inside a block
    base.replace('Block 3:', 'Block three:'),                  // outside every block
    base.replace('```\nx\n```', '```python\nx\n```'),          // a label added
    base.replace('```\nx\n```', '```\nx\n```\n\n```\nx\n```'), // the block twice
    base,
  ];
  for (const text of edits) assert.equal(markdownHtml(text), reference(text));
});

test('the highlighted blocks kept are those of the last render', async () => {
  const { HighlightCache } = await import('../../static/src/highlight-cache.js');
  const cache = new HighlightCache();
  const made = [];
  const render = (blocks) => {
    const out = blocks.map(([language, text]) => cache.get(language, text, (t, l) => {
      made.push(`${l}:${t}`);
      return `<${l}>${t}`;
    }));
    cache.endRender();
    return out;
  };
  assert.deepEqual(render([['js', 'a'], ['', 'a'], ['js', 'a']]), ['<js>a', '<>a', '<js>a']);
  assert.deepEqual(made, ['js:a', ':a'], 'one highlight per language and text');
  render([['js', 'a'], ['js', 'b']]);
  assert.deepEqual(made, ['js:a', ':a', 'js:b'], 'the block of the last render is reused');
  render([['js', 'b']]);
  render([['', 'a']]);
  assert.deepEqual(made.slice(3), [':a'], 'a block left out of a render is forgotten');
  assert.equal(cache.size, 1);
});

test('the languages are those of the all-languages build, in its order', async () => {
  const { readFile } = await import('node:fs/promises');
  const index = await readFile(new URL('../../static/node_modules/highlight.js/lib/index.js', import.meta.url), 'utf8');
  const theirs = [...index.matchAll(/registerLanguage\('([^']+)', require\('\.\/languages\/([^']+)'\)\)/g)]
    .map(([, name, file]) => [name, file]);
  assert.ok(theirs.length > 150);
  assert.deepEqual(LANGUAGES.map(([name]) => [name, name]), theirs);
  for (const [name, definition] of LANGUAGES) {
    const module = await import(`../../static/node_modules/highlight.js/es/languages/${name}.js`);
    assert.equal(definition, module.default, name);
  }
});
