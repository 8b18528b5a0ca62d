// Markdown preview: marked with a code-block hook that highlights through
// highlight.js, and DOMPurify over the result.
import { Marked } from 'marked';
import hljs from 'highlight.js';
import DOMPurify from 'dompurify';

// Embedded players (video, maps) are iframes; their attributes must survive.
const SANITIZE_OPTIONS = {
  ADD_TAGS: ['iframe'],
  ADD_ATTR: ['allow', 'allowfullscreen', 'frameborder', 'scrolling'],
  RETURN_DOM_FRAGMENT: true,
};

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function highlight(text, info) {
  if (info && hljs.getLanguage(info)) {
    try {
      return hljs.highlight(text, { language: info, ignoreIllegals: true }).value;
    } catch {
      // fall through to detection
    }
  }
  return hljs.highlightAuto(text).value;
}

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
        return `<pre><code class="${classes}">${highlight(text, language)}</code></pre>\n`;
      },
    },
  });
  return markdown;
}

// Sanitised nodes ready to be put into the preview pane.
export function renderMarkdown(text) {
  const html = configureMarkdown().parse(text);
  return DOMPurify.sanitize(html, SANITIZE_OPTIONS);
}
