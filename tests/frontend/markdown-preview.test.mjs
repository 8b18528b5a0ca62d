// The preview's HTML, with highlight.js's languages registered lazily and
// unchanged code blocks reused, against the plain path it replaced
// (markdown-reference.mjs). The sanitised DOM is compared in the browser
// tests (preview-render.test.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Marked } from '../../static/node_modules/marked/lib/marked.esm.js';
import hljsAll from '../../static/node_modules/highlight.js/es/index.js';

import { languagesRegistered, registerLanguages } from '../../static/src/highlighter.js';
import { LANGUAGES } from '../../static/src/highlight-languages.js';
import { markdownHtml } from '../../static/src/markdown.js';
import { CORPUS, referenceMarkdown } from './markdown-reference.mjs';

const reference = referenceMarkdown(Marked, hljsAll);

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
