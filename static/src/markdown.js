// Markdown preview: marked with a code-block hook that highlights through
// highlight.js, and DOMPurify over the result.
import { Marked } from 'marked';
import DOMPurify from 'dompurify';
import { HighlightCache } from './highlight-cache.js';
import { highlighter } from './highlighter.js';

// Embedded players (video, maps) are iframes; their attributes must survive.
const SANITIZE_OPTIONS = {
  ADD_TAGS: ['iframe'],
  ADD_ATTR: ['allow', 'allowfullscreen', 'frameborder', 'scrolling'],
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

const blocks = new HighlightCache();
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
        const language = info || '';
        const classes = language ? `hljs language-${escapeHtml(language)}` : 'hljs';
        return `<pre><code class="${classes}">${blocks.get(language, text, highlight)}</code></pre>\n`;
      },
    },
  });
  return markdown;
}

// The preview's HTML before sanitising. Each call is one render: the code
// blocks it did not reuse from the previous one are forgotten afterwards.
export function markdownHtml(text) {
  try {
    return configureMarkdown().parse(text);
  } finally {
    blocks.endRender();
  }
}

// Sanitised nodes ready to be put into the preview pane.
export function renderMarkdown(text) {
  return DOMPurify.sanitize(markdownHtml(text), SANITIZE_OPTIONS);
}
