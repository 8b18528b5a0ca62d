// What the preview showed before its languages were registered lazily and
// its code blocks reused: marked with the same code hook over highlight.js's
// all-languages build, every block highlighted afresh, and the documents
// both are compared on. Shared by the node test of the HTML and the
// browser test of the sanitised DOM; it imports nothing, so either can hand
// it the libraries.

// The preview's DOMPurify options.
export const SANITIZE_OPTIONS = {
  ADD_TAGS: ['iframe'],
  ADD_ATTR: ['allow', 'allowfullscreen', 'frameborder', 'scrolling'],
  FORBID_TAGS: ['form'],
  FORBID_ATTR: ['formaction', 'formmethod', 'formtarget'],
  RETURN_DOM_FRAGMENT: true,
};

// A renderer of markdown to HTML as the preview's was, from the Marked class
// and the all-languages highlight.js.
export function referenceMarkdown(Marked, hljs) {
  const escapeHtml = (text) => text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
  const highlight = (text, info) => {
    if (info && hljs.getLanguage(info)) {
      try {
        return hljs.highlight(text, { language: info, ignoreIllegals: true }).value;
      } catch {
        // fall through to detection
      }
    }
    return hljs.highlightAuto(text).value;
  };
  const marked = new Marked({
    gfm: true,
    breaks: true,
    renderer: {
      code(text, info) {
        // A diagram's source, drawn later.
        if (info === 'mermaid') return `<div class="mermaid">${escapeHtml(text)}</div>\n`;
        const language = info || '';
        const classes = language ? `hljs language-${escapeHtml(language)}` : 'hljs';
        return `<pre><code class="${classes}">${highlight(text, language)}</code></pre>\n`;
      },
    },
  });
  return (text) => marked.parse(text);
}

export const fence = (info, ...lines) => ['```' + info, ...lines, '```', ''].join('\n');

// Code in many languages without a label: automatic detection depends on
// which languages are registered and in what order (ties).
export const UNLABELLED = [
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

export const CORPUS = {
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


// Code blocks inside raw HTML that changes how the parser builds them, or
// whether they survive sanitising: the DOM of each must come out as
// sanitising the full markup makes it.
export const HTML_CONTEXTS = {
  // Inline elements left open: the parser rebuilds them at the next text,
  // or, when the pre's own tag closed them (an open paragraph of raw HTML),
  // at its code element, inside the pre.
  unclosedInline: `a <i>open italics, <b>bold\n\n${fence('js', 'let a = 1;')}\nafter`,
  unclosedCode: `a <code>open code\n\n${fence('', 'x = 1')}`,
  openParagraph: `<p><i>italic <b>bold\n\n${fence('js', 'let a = 1;')}\n${fence('', 'x = 1')}`,
  openParagraphCode: `<p><code>open code\n\n${fence('', 'x = 1')}`,
  // Everything after an open textarea is its text.
  openTextarea: `a <textarea>\n\n${fence('js', 'let a = 1;')}\n${fence('', 'b')}`,
  table: `<table>\n\n${fence('css', 'a { b: c }')}\n</table>\n\n${fence('', 'd')}`,
  template: `<template>\n\n${fence('js', 'let t;')}\n</template>\n\n${fence('js', 'let u;')}`,
  svg: `<svg><g>\n\n${fence('js', 'let s;')}\n</g></svg>`,
  foreignObject: `<svg><foreignObject>\n\n${fence('js', 'let f;')}\n</foreignObject></svg>`,
  math: `<math><mi>\n\n${fence('', 'm')}\n</mi></math>`,
  noscript: `<noscript>\n\n${fence('js', 'let n;')}\n</noscript>\n\n${fence('', 'after')}`,
  form: `<form>\n\n${fence('js', 'let f;')}\n</form>`,
  details: `<details open><summary>s</summary>\n\n${fence('', 'inside')}\n</details>`,
  unknownElement: `<x-widget>\n\n${fence('js', 'let w;')}\n</x-widget>`,
  iframe: `<iframe src="https://video.test/1">\n\n${fence('js', 'let v;')}`,
  // Markup that looks like a block placeholder is the document's own.
  imitation: `<pre><code data-preview-block="0:0"></code></pre>\n\n${fence('js', 'let i;')}`,
  sameBlockTwice: `${fence('js', 'let same;')}\ntext\n\n${fence('js', 'let same;')}`,
  noBlocks: '# only text\n\n<b>bold</b>',
};
