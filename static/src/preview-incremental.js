// The preview rendered block by block: after a change only the top-level
// blocks around it are lexed, rendered and sanitised again, and only their
// nodes in the pane replaced, so a key in a long note costs what its block
// costs, not what the whole note does.
//
// That gives the DOM of a whole render only when no block holds markup of
// its own (markup left open in one block would reach into the next when the
// whole note is parsed at once) and no link definition is there (any block
// may use it): render() says false for such a text, and the caller renders
// the whole note.
//
// The lexer's blocks depend on what surrounds them (a paragraph goes on
// into the next line, a fence to its closing line), so the stretch lexed
// again starts after a blank line before the change and ends with a block
// that comes out as it was before, both a few blocks beyond the change; it
// grows until they do.
import { lexBlocks, lexedSource, renderBlocks } from './markdown.js';
import { replaceChangedChildren } from './preview-patch.js';

// Blocks lexed again on either side of the changed text.
const MARGIN = 2;
// A link definition ("[name]: address") at the start of a line, also in a
// quote or a list; a few more texts match than define one.
const DEFINITION = /^[ \t>*+\-\d.)]*\[(?:[^\]\\]|\\[\s\S])*\]:/m;

const sameBlock = (a, b) => a !== undefined && b !== undefined && a.type === b.type && a.raw === b.raw;

// The index of the last token of `tokens` that is not blank lines.
function lastBlock(tokens) {
  let k = tokens.length - 1;
  while (k >= 0 && tokens[k].type === 'space') k--;
  return k;
}

// Whether two token lists end alike: the same last block, the same blank
// lines after it.
function sameTail(a, b) {
  const i = lastBlock(a);
  const j = lastBlock(b);
  if (i < 0 || j < 0 || a.length - i !== b.length - j) return false;
  for (let k = 0; k < a.length - i; k++) if (!sameBlock(a[i + k], b[j + k])) return false;
  return true;
}
// A block whose HTML is only what marked makes of its text: a code block's
// text is escaped, anything else with "<" may hold markup.
const plainBlock = (token) => token.type !== 'text' && (token.type === 'code' || !token.raw.includes('<'));

// Compared a chunk at a time first: comparing slices is far quicker than
// comparing characters one by one in a long note.
const CHUNK = 4096;

function commonPrefix(a, b) {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i + CHUNK <= n && a.slice(i, i + CHUNK) === b.slice(i, i + CHUNK)) i += CHUNK;
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

function commonSuffix(a, b, limit) {
  let i = 0;
  while (i + CHUNK <= limit && a.slice(a.length - i - CHUNK, a.length - i) === b.slice(b.length - i - CHUNK, b.length - i)) i += CHUNK;
  while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
  return i;
}

export class IncrementalPreview {
  // prepare(fragment): adjusts a block's sanitised nodes before they go in
  // (links, pictures, diagrams); anchors(pane): names the headings of the
  // whole pane, called when headings came or went.
  constructor(pane, { prepare = () => {}, anchors = () => {}, late = false } = {}) {
    this.pane = pane;
    this.prepare = prepare;
    this.anchors = anchors;
    this.late = late;
    this.source = null;
    this.tokens = [];
    // The pane's nodes of each token, while the pane shows this.tokens.
    this.nodes = null;
    // The nodes the last render put in.
    this.added = [];
  }

  // The next render builds every block's nodes again (a diagram was drawn,
  // a picture arrived), keeping the pane's nodes that come out the same.
  invalidate() {
    this.nodes = null;
  }

  // Forgets everything: the next render lexes the whole text.
  reset() {
    this.source = null;
    this.tokens = [];
    this.nodes = null;
  }

  // Shows `text` in the pane: "blocks" when it rendered the blocks around
  // a change, "all" when every block (the first render, or one after
  // invalidate()); false, the pane left as it was, when the caller has to
  // render it whole.
  render(text) {
    const source = lexedSource(text);
    if (source === this.source && this.nodes !== null) {
      this.added = [];
      return 'blocks';
    }
    if (DEFINITION.test(source)) {
      this.reset();
      return false;
    }
    const { from, to, tokens, definitions } = this._lex(source);
    if (definitions) {
      // Definitions give no token: the blocks no longer add up to the text.
      this.reset();
      return false;
    }
    this.tokens.splice(from, to - from, ...tokens);
    this.source = source;
    if (!this.tokens.every(plainBlock)) {
      this.nodes = null;
      return false;
    }
    if (this.nodes === null) {
      this._renderAll();
      return 'all';
    }
    const all = from === 0 && to === this.nodes.length;
    this._renderStretch(from, to, tokens);
    return all ? 'all' : 'blocks';
  }

  // The tokens [from, to) of this.tokens that `source` replaces with
  // `tokens`.
  _lex(source) {
    const old = this.tokens;
    if (this.source === null) return { from: 0, to: old.length, ...lexBlocks(source) };
    const before = this.source;
    const prefix = commonPrefix(before, source);
    const suffix = commonSuffix(before, source, Math.min(before.length, source.length) - prefix);
    const starts = [];
    let offset = 0;
    for (const token of old) {
      starts.push(offset);
      offset += token.raw.length;
    }
    starts.push(offset);
    // The first token holding changed text, the first wholly after it.
    let changed = 0;
    while (changed < old.length && starts[changed + 1] <= prefix) changed++;
    let after = changed;
    while (after < old.length && starts[after] < before.length - suffix) after++;
    let from = Math.max(0, changed - MARGIN);
    let to = Math.min(old.length, after + MARGIN);
    for (;;) {
      // Start after a blank line, where the lexer carries nothing over.
      while (from > 0 && old[from - 1].type !== 'space') from--;
      const start = starts[from];
      const end = starts[to] + source.length - before.length;
      const { tokens, definitions } = lexBlocks(source.slice(start, end));
      // The block the stretch starts with, and its last block with the
      // blank lines after it, come out as they were: where a block ends
      // depends on the block (a list goes on after a blank line when an
      // item follows), and the text after the stretch is the same.
      const startsAlike = from === 0 || sameBlock(tokens[0], old[from]);
      const endsAlike = to === old.length || sameTail(tokens, old.slice(from, to));
      if (definitions || (startsAlike && endsAlike)) return { from, to, tokens, definitions };
      if (!startsAlike) from = Math.max(0, from - MARGIN);
      if (!endsAlike) to = Math.min(old.length, to + 2 * (to - after) + MARGIN);
    }
  }

  _renderAll() {
    const nodes = this._blocksNodes(this.tokens);
    replaceChangedChildren(this.pane, ...nodes.flat());
    // The pane kept its nodes equal to new ones: take them in their places.
    const children = [...this.pane.childNodes];
    let at = 0;
    this.nodes = nodes.map((list) => {
      const kept = children.slice(at, at + list.length);
      at += list.length;
      return kept;
    });
    this.added = this.nodes.flat();
    this.anchors(this.pane);
  }

  _renderStretch(from, to, tokens) {
    const removed = this.nodes.slice(from, to).flat();
    const added = this._blocksNodes(tokens);
    const next = this.nodes.slice(to).find((list) => list.length > 0)?.[0] ?? null;
    for (const node of removed) node.remove();
    if (next) next.before(...added.flat());
    else this.pane.append(...added.flat());
    this.nodes.splice(from, to - from, ...added);
    this.added = added.flat();
    const heading = (node) => node.nodeType === Node.ELEMENT_NODE && (/^h[1-6]$/.test(node.localName) || node.querySelector('h1, h2, h3, h4, h5, h6'));
    if (removed.some(heading) || added.flat().some(heading)) this.anchors(this.pane);
  }

  // The nodes of each token. Rendered and sanitised together, as one call
  // costs far less than one per block; a block other than blank lines
  // comes out as its element and a line break, which splits them, or else
  // (never seen) each block is rendered on its own.
  _blocksNodes(tokens) {
    const fragment = this._rendered(tokens);
    const children = [...fragment.childNodes];
    const blocks = tokens.filter((token) => token.type !== 'space').length;
    const paired = children.length === 2 * blocks && children.every((node, i) => (i % 2 === 0
      ? node.nodeType === Node.ELEMENT_NODE
      : node.nodeType === Node.TEXT_NODE && node.data === '\n'));
    if (!paired) return tokens.map((token) => [...this._rendered([token]).childNodes]);
    let at = 0;
    return tokens.map((token) => {
      if (token.type === 'space') return [];
      at += 2;
      return children.slice(at - 2, at);
    });
  }

  _rendered(tokens) {
    const fragment = renderBlocks(tokens, { late: this.late });
    this.prepare(fragment);
    return fragment;
  }
}
