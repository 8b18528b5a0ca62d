// The preview's sanitised DOM: code blocks filled into placeholders from
// their cached, once-sanitised nodes, and the pane updated keeping what did
// not change, against DOMPurify over the full markup of the plain path
// (tests/frontend/markdown-reference.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { REPO, STATIC_DIR, useBrowser, withHarness } from './harness.mjs';
import { CORPUS, HTML_CONTEXTS } from '../frontend/markdown-reference.mjs';

const browser = useBrowser();
const esbuild = createRequire(join(STATIC_DIR, 'package.json'))('esbuild');

// Both paths in one script, sharing one DOMPurify.
const { outputFiles: [script] } = await esbuild.build({
  stdin: {
    resolveDir: STATIC_DIR,
    contents: `
      import { Marked } from 'marked';
      import hljsAll from 'highlight.js';
      import DOMPurify from 'dompurify';
      import { renderMarkdown } from './src/markdown.js';
      import { replaceChangedChildren } from './src/preview-patch.js';
      import { lateElements } from './src/preview-blocks.js';
      import { LateHighlighter } from './src/preview-late-highlight.js';
      import { IncrementalPreview } from './src/preview-incremental.js';
      import { adjustPreview, anchorHeadings } from './src/preview-links.js';
      import { referenceMarkdown, SANITIZE_OPTIONS } from ${JSON.stringify(join(REPO, 'tests/frontend/markdown-reference.mjs'))};
      const reference = referenceMarkdown(Marked, hljsAll);
      window.preview = {
        reference: (text) => DOMPurify.sanitize(reference(text), SANITIZE_OPTIONS),
        renderMarkdown,
        replaceChangedChildren,
        lateElements,
        LateHighlighter,
        IncrementalPreview,
        adjust: (root, headings = true) => adjustPreview(root, { notePath: 'notes/n.md', pictureSrc: (p) => '/pic/' + p, headings }),
        anchorHeadings,
      };`,
  },
  bundle: true,
  format: 'iife',
  write: false,
});

const PAGE = '/__harness/preview.html';
const pages = { [PAGE]: '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body></body></html>' };

async function open(t) {
  await t.goto(PAGE, { waitForEditor: false });
  await t.page.addScriptTag({ content: script.text });
}

// In the page: the markup of a node's children, template contents included.
const MARKUP = `(node) => { const d = document.createElement('div'); d.append(node.cloneNode(true)); return d.innerHTML; }`;

test('the sanitised preview is the DOM DOMPurify makes of the full markup',
  withHarness(browser, { pages }, async (t) => {
    await open(t);
    const documents = { ...CORPUS, ...HTML_CONTEXTS };
    const differing = await t.page.evaluate(([docs, markupSource]) => {
      const markup = eval(markupSource);
      const out = [];
      for (const [name, text] of Object.entries(docs)) {
        const want = window.preview.reference(text);
        // The second render takes every block from the first.
        for (const pass of ['first', 'again']) {
          const got = window.preview.renderMarkdown(text);
          if (!got.isEqualNode(want) || markup(got) !== markup(want)) {
            out.push({ name, pass, got: markup(got), want: markup(want) });
          }
        }
      }
      return out;
    }, [documents, MARKUP]);
    assert.deepEqual(differing, []);
  }));

test('rendering into the pane gives the new DOM and keeps the unchanged nodes',
  withHarness(browser, { pages }, async (t) => {
    await open(t);
    // Each step changes the text of the one before.
    const steps = [['start', CORPUS.unlabelled]];
    const edit = (what, change) => steps.push([what, change(steps.at(-1)[1])]);
    edit('a block changed', (text) => text.replace('SELECT id, name', 'SELECT id, email'));
    edit('a paragraph changed', (text) => text.replace('Block 3:', 'Block three:'));
    edit('a block added at the end', (text) => `${text}\n\`\`\`js\nlet end;\n\`\`\`\n`);
    edit('the first block removed', (text) => text.replace(/^Block 0:[\s\S]*?```\n\n/, ''));
    edit('an iframe first', (text) => `<iframe src="https://video.test/embed/1"></iframe>\n\n${text}`);
    edit('back to the start', () => CORPUS.unlabelled);
    edit('nothing', () => '');
    const results = await t.page.evaluate(([texts, markupSource]) => {
      const markup = eval(markupSource);
      const pane = document.createElement('div');
      document.body.append(pane);
      const out = [];
      for (const [what, text] of texts) {
        for (const node of pane.childNodes) node.__old = true;
        window.preview.replaceChangedChildren(pane, window.preview.renderMarkdown(text));
        const want = document.createElement('div');
        want.append(window.preview.reference(text));
        const nodes = [...pane.childNodes];
        out.push({
          what,
          same: pane.isEqualNode(want) && markup(pane) === markup(want),
          kept: nodes.filter((n) => n.__old).length,
          firstKept: nodes.length > 0 && nodes[0].__old === true,
          lastKept: nodes.length > 0 && nodes.at(-1).__old === true,
          total: nodes.length,
        });
      }
      // Nodes other than a fragment go in as they are, as with replaceChildren.
      window.preview.replaceChangedChildren(pane, window.preview.renderMarkdown('# a\n\nb'));
      const notice = document.createElement('p');
      window.preview.replaceChangedChildren(pane, notice);
      out.push({ what: 'an element', same: pane.childNodes.length === 1 && pane.firstChild === notice });
      return out;
    }, [steps, MARKUP]);
    for (const r of results) assert.ok(r.same, `${r.what}: the pane differs from the full render`);
    const byWhat = Object.fromEntries(results.map((r) => [r.what, r]));
    assert.equal(byWhat.start.kept, 0);
    for (const what of ['a block changed', 'a paragraph changed']) {
      const r = byWhat[what];
      assert.ok(r.firstKept && r.lastKept && r.kept >= r.total - 2, `${what}: ${r.kept} of ${r.total} kept`);
    }
    assert.ok(byWhat['a block added at the end'].firstKept);
    assert.ok(byWhat['the first block removed'].lastKept);
    assert.equal(byWhat.nothing.total, 0);
  }));

test('code blocks left for later show as text, then as the full render once highlighted',
  withHarness(browser, { pages }, async (t) => {
    await open(t);
    const documents = { ...CORPUS, ...HTML_CONTEXTS };
    const results = await t.page.evaluate(([docs, markupSource]) => {
      const markup = eval(markupSource);
      const out = [];
      for (const [name, text] of Object.entries(docs)) {
        const pane = document.createElement('div');
        document.body.append(pane);
        let failed = false;
        const late = new window.preview.LateHighlighter(pane, () => { failed = true; });
        // Twice: the second render finds the first one's plain blocks
        // pending still, the third the highlighted ones.
        window.preview.replaceChangedChildren(pane, window.preview.renderMarkdown(text, { late: true }));
        const plain = window.preview.lateElements(pane).length;
        const plainText = pane.textContent === window.preview.reference(text).textContent;
        window.preview.replaceChangedChildren(pane, window.preview.renderMarkdown(text, { late: true }));
        late.schedule();
        late.cancel();
        late.schedule();
        let steps = 0;
        while (!failed && window.preview.lateElements(pane).length > 0 && steps++ < 1000) late.step(null);
        if (failed) window.preview.replaceChangedChildren(pane, window.preview.renderMarkdown(text));
        const settled = markup(pane);
        window.preview.replaceChangedChildren(pane, window.preview.renderMarkdown(text, { late: true }));
        const want = document.createElement('div');
        want.append(window.preview.reference(text));
        out.push({
          name, plain, plainText, failed,
          settled: settled === markup(want),
          again: pane.isEqualNode(want) && markup(pane) === markup(want) && window.preview.lateElements(pane).length === 0,
        });
        late.cancel();
        pane.remove();
      }
      return out;
    }, [documents, MARKUP]);
    const wrong = results.filter((r) => !r.settled || !r.again || !r.plainText || r.failed);
    assert.deepEqual(wrong, []);
    const byName = Object.fromEntries(results.map((r) => [r.name, r]));
    assert.equal(byName.unlabelled.plain, CORPUS.unlabelled.match(/^```$/gm).length / 2, 'every unlabelled block plain at first');
    assert.equal(byName.named.plain, 0, 'blocks in a known language are highlighted at once');
  }));

// In the page: each text of `texts` shown in turn by one IncrementalPreview,
// the whole note rendered instead where it says so; every step compared
// with DOMPurify over the full markup, links and anchors adjusted.
const INCREMENTAL = `(texts) => {
  const p = window.preview;
  const pane = document.createElement('div');
  document.body.append(pane);
  const blocks = new p.IncrementalPreview(pane, { prepare: (f) => p.adjust(f, false), anchors: p.anchorHeadings });
  const out = [];
  for (const [what, text] of texts) {
    const how = blocks.render(text);
    if (!how) p.replaceChangedChildren(pane, (() => { const f = p.renderMarkdown(text); p.adjust(f); return f; })());
    const want = document.createElement('div');
    const full = p.reference(text);
    p.adjust(full);
    want.append(full);
    const same = pane.isEqualNode(want);
    out.push({ what, how, same, got: same ? '' : pane.innerHTML, want: same ? '' : want.innerHTML });
  }
  pane.remove();
  return out;
}`;

test('rendered block by block, the preview is the DOM of the whole note after every change',
  withHarness(browser, { pages }, async (t) => {
    await open(t);
    const base = [
      '# Title', '', 'A paragraph', 'on two lines.', '', '- one', '- two', '', '  still two', '',
      '> quoted', 'lazy line', '', '```js', 'let a = 1;', '```', '', '| a | b |', '|---|---|', '| 1 | 2 |', '',
      '## Title', '', 'Last words with *emphasis* and a [link](../x.md).', '',
    ].join('\n');
    const steps = [['start', base]];
    const edit = (what, change) => steps.push([what, change(steps.at(-1)[1])]);
    edit('a word typed', (x) => x.replace('on two lines.', 'on two long lines.'));
    edit('a paragraph made a heading underneath', (x) => x.replace('on two long lines.\n', 'on two long lines.\n---\n'));
    edit('the underline made a rule', (x) => x.replace('lines.\n---\n', 'lines.\n\n---\n'));
    edit('a blank line removed, paragraphs joined', (x) => x.replace('- two\n\n  still two', '- two\n  still two'));
    edit('a fence opened and left open', (x) => x.replace('> quoted', '```\n> quoted'));
    edit('the fence closed', (x) => x.replace('lazy line\n', 'lazy line\n```\n'));
    edit('an indented line after a paragraph', (x) => x.replace('Last words', '    code or not\nLast words'));
    edit('a duplicate heading renamed', (x) => x.replace('## Title', '## Other'));
    edit('a heading added before the first', (x) => `# Other\n\n${x}`);
    edit('a tab-indented line', (x) => x.replace('- one', '- one\n\t- nested'));
    edit('line breaks as CRLF', (x) => x.replace(/\n/g, '\r\n'));
    edit('back to LF', (x) => x.replace(/\r\n/g, '\n'));
    edit('a link definition', (x) => `${x}\n[ref]: /somewhere\n`);
    edit('the definition gone', (x) => x.replace('\n[ref]: /somewhere\n', ''));
    edit('markup in a paragraph', (x) => x.replace('Last words', 'Last <b>words'));
    edit('the markup gone', (x) => x.replace('Last <b>words', 'Last words'));
    edit('everything removed', () => '');
    edit('a text again', () => base);
    const results = await t.page.evaluate(([texts, source]) => eval(source)(texts), [steps, INCREMENTAL]);
    assert.deepEqual(results.filter((r) => !r.same), []);
    const how = Object.fromEntries(results.map((r) => [r.what, r.how]));
    assert.equal(how['a word typed'], 'blocks');
    assert.equal(how['a link definition'], false, 'a definition: the whole note');
    assert.equal(how['markup in a paragraph'], false, 'markup: the whole note');
    assert.equal(how['the markup gone'], 'all');
  }));

test('rendered block by block, random edits give the DOM of the whole note',
  withHarness(browser, { pages }, async (t) => {
    await open(t);
    // A fixed sequence from a small generator: characters that start or end
    // blocks, typed and deleted at random places of a note.
    let seed = 27;
    const random = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pieces = ['\n', '\n\n', ' ', '  ', '    ', '-', '- ', '---', '1. ', '1) ', '+ ', '#', '# ', '>', '> ', '```', '~~~',
      '=', '===', '|', '*', 'a', 'word', '\t'];
    let text = ['# Notes', '', 'Some text here.', '', '- a', '- b', '', '> quote', '', '```', 'x = 1', '```', '', '| a |', '|---|', '| 1 |', '', 'End.', ''].join('\n');
    const steps = [['start', text]];
    for (let i = 0; i < 300; i++) {
      const at = random(text.length + 1);
      if (random(3) === 0 && text.length > 0) {
        text = text.slice(0, at) + text.slice(at + 1 + random(4));
      } else {
        text = text.slice(0, at) + pieces[random(pieces.length)] + text.slice(at);
      }
      steps.push([`step ${i}`, text]);
    }
    const results = await t.page.evaluate(([texts, source]) => eval(source)(texts), [steps, INCREMENTAL]);
    const wrong = results.filter((r) => !r.same);
    assert.deepEqual(wrong.slice(0, 1).map((r) => ({ ...r, text: steps.find(([w]) => w === r.what)[1] })), []);
    assert.ok(results.filter((r) => r.how === 'blocks').length > 100, 'most steps rendered block by block');
  }));
