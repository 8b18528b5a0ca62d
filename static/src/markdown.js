// Markdown preview: marked with a code-block hook that highlights through
// highlight.js, and DOMPurify over the result.
//
// A block without a language highlight.js knows needs automatic detection,
// which tries every language (about 10 ms a block, and the first one
// compiles every grammar: several hundred ms). renderMarkdown(text,
// { late: true }) shows such blocks as their plain text at first and leaves
// them to highlightLate() (preview-late-highlight.js), so a note with a
// hundred of them shows at once.
import { Lexer, Marked, Parser } from 'marked';
import DOMPurify from 'dompurify';
import { HighlightCache } from './highlight-cache.js';
import { highlighter } from './highlighter.js';
import { BlockPlaceholders } from './preview-blocks.js';

// Embedded players (video, maps) are iframes; their attributes must survive.
// A form in a note would post to this origin's file endpoints with the
// reader's credentials on one click: forms and form targets go.
export const SANITIZE_OPTIONS = {
  ADD_TAGS: ['iframe'],
  ADD_ATTR: ['allow', 'allowfullscreen', 'frameborder', 'scrolling'],
  FORBID_TAGS: ['form'],
  FORBID_ATTR: ['formaction', 'formmethod', 'formtarget'],
  RETURN_DOM_FRAGMENT: true,
};

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// A fence naming a language highlight.js knows (by name or alias) is
// highlighted in it; any other block goes to automatic detection, which
// tries every language and is by far the dearest step of a render.
function highlight(text, info) {
  const hljs = highlighter();
  if (info && hljs.getLanguage(info)) {
    try {
      return hljs.highlight(text, { language: info, ignoreIllegals: true }).value;
    } catch {
      // fall through to detection
    }
  }
  return hljs.highlightAuto(text).value;
}

// Highlighted blocks as { language, text, html, nodes }: nodes are the
// sanitised DOM of the html, made when a DOM render first shows the block;
// html is null until a block that needs detection is highlighted.
const blocks = new HighlightCache();
const knownLanguage = (info) => info !== '' && highlighter().getLanguage(info) !== undefined;
const newBlock = (text, language) => ({
  language, text, html: knownLanguage(language) ? highlight(text, language) : null, nodes: null,
});

// Highlights a block that was left for later; it stays in the cache, so the
// next render shows it highlighted.
export function highlightBlock(block) {
  if (block.html === null) block.html = highlight(block.text, block.language);
}

// The placeholders of the DOM render in progress, if one is, and whether it
// leaves blocks that need detection for later.
let placeholders = null;
let late = false;
let markdown = null;

// One parser for every element of the page: the options never differ.
export function configureMarkdown() {
  if (markdown) return markdown;
  markdown = new Marked({
    gfm: true,
    breaks: true,
    renderer: {
      // marked 12 passes the hook's arguments by position.
      code(text, info) {
        // Drawn by preview-diagrams.js once the pane holds it.
        if (info === 'mermaid') return `<div class="mermaid">${escapeHtml(text)}</div>\n`;
        const language = info || '';
        const classes = language ? `hljs language-${escapeHtml(language)}` : 'hljs';
        const block = blocks.get(language, text, newBlock);
        if (!placeholders || !late) highlightBlock(block);
        if (placeholders) return placeholders.placeholder(classes, block);
        return `<pre><code class="${classes}">${block.html}</code></pre>\n`;
      },
    },
  });
  return markdown;
}

// One render of `source` (the text, or block tokens): the code blocks it
// did not reuse from the previous one are forgotten afterwards.
function parse(source, blockPlaceholders, later = false) {
  placeholders = blockPlaceholders;
  late = later;
  try {
    const markdown = configureMarkdown();
    return typeof source === 'string' ? markdown.parse(source) : Parser.parse(source, { ...markdown.defaults });
  } finally {
    placeholders = null;
    late = false;
    blocks.endRender();
  }
}

// The preview's full HTML before sanitising.
export function markdownHtml(text) {
  return parse(text, null);
}

// Sanitised nodes ready to be put into the preview pane: the DOM that
// DOMPurify makes of markdownHtml(text). Put them in with
// replaceChangedChildren (preview-patch.js), which lays out only what
// changed since the last render. With `late`, code blocks that need
// detection come as their plain text, marked for highlightLate().
export function renderMarkdown(text, { late: later = false } = {}) {
  const blockPlaceholders = new BlockPlaceholders();
  const fragment = DOMPurify.sanitize(parse(text, blockPlaceholders, later), SANITIZE_OPTIONS);
  if (blockPlaceholders.fill(fragment, SANITIZE_OPTIONS)) return fragment;
  return DOMPurify.sanitize(markdownHtml(text), SANITIZE_OPTIONS);
}

// The text as the lexer reads it: line breaks as "\n", tabs that indent a
// line as four spaces each. The raw texts of its block tokens put together
// give it back (apart from link definitions, which give no token).
export function lexedSource(text) {
  return text.replace(/\r\n|\r/g, '\n').replace(/^( *)(\t+)/gm, (_, leading, tabs) => leading + '    '.repeat(tabs.length));
}

// The top-level block tokens of a lexedSource() text, their inline content
// lexed, and whether it defines link references (which the inline content
// of every other block may use).
export function lexBlocks(source) {
  const lexer = new Lexer({ ...configureMarkdown().defaults });
  const tokens = lexer.blockTokens(source, []);
  for (const next of lexer.inlineQueue) lexer.inlineTokens(next.src, next.tokens);
  return { tokens, definitions: Object.keys(lexer.tokens.links).length > 0 };
}

// renderMarkdown() of block tokens: the nodes they add to the preview
// when the blocks around them hold no markup of their own.
export function renderBlocks(tokens, { late: later = false } = {}) {
  const blockPlaceholders = new BlockPlaceholders();
  const fragment = DOMPurify.sanitize(parse(tokens, blockPlaceholders, later), SANITIZE_OPTIONS);
  if (blockPlaceholders.fill(fragment, SANITIZE_OPTIONS)) return fragment;
  return DOMPurify.sanitize(parse(tokens, null), SANITIZE_OPTIONS);
}
