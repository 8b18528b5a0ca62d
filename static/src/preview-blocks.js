// Code blocks in the preview's DOM without sanitising their highlighted
// markup on every render. The markup of a render carries each block as its
// <pre><code class="..."> with an empty code element marked by this
// render's token; once DOMPurify has sanitised that markup, every marked
// code element that survived gets the block's highlighted nodes, sanitised
// once when the block was first shown and cloned from then on.
//
// The result is the DOM that sanitising the full markup gives, as long as
// every placeholder comes back as an element: the parser builds the pre and
// code elements (with whatever the surrounding markup does to them) from
// the same tags and leaves the same state behind them, and what it makes
// of the highlighted markup inside a code element does not depend on what
// is around it, neither for the parser (no formatting element left open
// there) nor for DOMPurify (spans and text in an HTML code element). When
// one does not (markup left open before it turned it into text, or
// DOMPurify removed what held it), fill() says so and the caller sanitises
// the full markup instead.
//
// A block not highlighted yet (html null) gets its text as one text node,
// which is what its escaped text inside a code element parses to, and the
// element is marked with LATE_BLOCK for fillHighlighted().
import DOMPurify from 'dompurify';

const ATTRIBUTE = 'data-preview-block';
// The property of a code element showing a block as plain text: the block.
export const LATE_BLOCK = Symbol('late code block');

// Unguessable, so markup in the document that imitates a placeholder is
// left as it is.
function newToken() {
  const bytes = new Uint32Array(2);
  globalThis.crypto.getRandomValues(bytes);
  return `${bytes[0].toString(36)}${bytes[1].toString(36)}`;
}

// The code elements of `root` marked with `token`, also inside templates,
// whose content is a fragment of its own.
function markedElements(root, token, found = []) {
  for (const element of root.querySelectorAll(`code[${ATTRIBUTE}]`)) {
    const value = element.getAttribute(ATTRIBUTE);
    if (value.startsWith(`${token}:`)) found.push([element, Number(value.slice(token.length + 1))]);
  }
  for (const template of root.querySelectorAll('template')) markedElements(template.content, token, found);
  return found;
}

// Sets block.nodes, a fragment of the sanitised content of its code
// element, for each block, sanitising them all in one pass; false if they
// did not come back as one pre holding one code element each.
function sanitizeBlocks(blocks, options) {
  const all = DOMPurify.sanitize(blocks.map((block) => `<pre><code>${block.html}</code></pre>`).join(''), options);
  const pres = [...all.childNodes];
  const isBlock = (node) => node.localName === 'pre' && node.childNodes.length === 1 && node.firstChild.localName === 'code';
  if (pres.length !== blocks.length || !pres.every(isBlock)) return false;
  blocks.forEach((block, i) => {
    block.nodes = all.ownerDocument.createDocumentFragment();
    block.nodes.append(...pres[i].firstChild.childNodes);
  });
  return true;
}

export class BlockPlaceholders {
  constructor() {
    this.token = newToken();
    this.blocks = [];
  }

  // The markup of a code block; `block` is { text, html, nodes } with nodes
  // null until the block is first shown highlighted.
  placeholder(classes, block) {
    this.blocks.push(block);
    return `<pre><code class="${classes}" ${ATTRIBUTE}="${this.token}:${this.blocks.length - 1}"></code></pre>\n`;
  }

  // Puts each block's content into its placeholder in the sanitised
  // `root`; false, leaving `root` as it was, unless every placeholder is
  // there once (and the blocks sanitised as expected).
  fill(root, options) {
    const marked = markedElements(root, this.token);
    const seen = new Set(marked.map(([, i]) => i));
    if (marked.length !== this.blocks.length || seen.size !== this.blocks.length) return false;
    const missing = [...new Set(marked.map(([, i]) => this.blocks[i]))].filter((block) => block.html !== null && !block.nodes);
    if (missing.length > 0 && !sanitizeBlocks(missing, options)) return false;
    for (const [element, i] of marked) {
      element.removeAttribute(ATTRIBUTE);
      const block = this.blocks[i];
      if (block.nodes) {
        element.append(block.nodes.cloneNode(true));
      } else {
        element.append(element.ownerDocument.createTextNode(block.text));
        element[LATE_BLOCK] = block;
      }
    }
    return true;
  }
}

// The code elements of `root` showing a block as plain text, also inside
// templates.
export function lateElements(root, found = []) {
  for (const element of root.querySelectorAll('code')) if (element[LATE_BLOCK]) found.push(element);
  for (const template of root.querySelectorAll('template')) lateElements(template.content, found);
  return found;
}

// Shows the highlighted blocks of code elements marked by fill(), whose
// blocks have html now; false, leaving them as they are, when the
// highlighted markup did not sanitise as one pre holding one code element
// (a full render then has to show them).
export function fillHighlighted(elements, options) {
  const missing = [...new Set(elements.map((element) => element[LATE_BLOCK]))].filter((block) => !block.nodes);
  if (missing.length > 0 && !sanitizeBlocks(missing, options)) return false;
  for (const element of elements) {
    element.replaceChildren(element[LATE_BLOCK].nodes.cloneNode(true));
    delete element[LATE_BLOCK];
  }
  return true;
}
