// The markdown document of the preview figures: a heading, a sentence and a
// code fence without a language per section, the code taken in turn from
// a dozen languages so that automatic detection has real work, and a last
// paragraph to type into. 120 sections come to about 19 KB.
const SNIPPETS = [
  (i) => [`const total${i} = items.reduce((sum, item) => sum + item.price, 0);`, `console.log(total${i});`],
  (i) => [`def area_${i}(r):`, `    return 3.14159 * r ** 2 + ${i}`],
  (i) => ['#include <stdio.h>', `int main(void) { printf("%d\\n", ${i}); return 0; }`],
  (i) => [`SELECT id, name FROM users WHERE age > ${i} ORDER BY name;`],
  (i) => ['for f in *.txt; do', `  echo "$f ${i}"`, 'done'],
  (i) => [`{ "id": ${i}, "tags": ["a", "b"], "ok": true }`],
  (i) => ['server:', `  port: ${8000 + i}`, '  hosts: [a.example]'],
  (i) => [`<div class="item-${i}"><a href="/x">link</a></div>`],
  (i) => [`.item-${i} > a:hover { color: #f00; margin: 0 auto; }`],
  (i) => [`fn f${i}() -> u32 { let v: Vec<u32> = vec![${i}]; v[0] }`],
  (i) => ['package main', `func f${i}() int { return ${i} }`],
  (i) => [`public class C${i} { int f() { return ${i}; } }`],
];

export const LAST_LINE = 'The end of the document.';

export function fenceDocument(sections = 120) {
  const parts = [];
  for (let i = 0; i < sections; i++) {
    parts.push(`## Section ${i}`, '', `Some words about part ${i} of the example, what it does and why it is written so.`, '',
      '```', ...SNIPPETS[i % SNIPPETS.length](i), '```', '');
  }
  parts.push(LAST_LINE, '');
  return parts.join('\n');
}
