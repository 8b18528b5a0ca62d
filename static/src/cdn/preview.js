// The preview pane of the CDN <code-editor>: markdown with highlighted code
// blocks and diagrams, sanitised HTML, or a highlighted listing. The
// libraries are the page globals the element loaded; each is optional here,
// so a preview asked for before they arrived still shows the text safely.

import { extensionOf } from '../editor-modes.js';

const LANGUAGES = {
  js: 'javascript', jsx: 'javascript', ts: 'typescript', tsx: 'typescript',
  py: 'python', rb: 'ruby', rs: 'rust', go: 'go', v: 'go', java: 'java',
  sh: 'bash', bash: 'bash', sql: 'sql', cpp: 'cpp', c: 'c', cs: 'csharp',
  css: 'css', xml: 'xml', json: 'json', yaml: 'yaml', yml: 'yaml', toml: 'toml',
};

export function escapeHtml(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function escapeAttribute(text) {
  return escapeHtml(text).replace(/"/g, '&quot;');
}

// The highlight.js language for a listing: the table's, else the extension.
export function languageForExtension(extension) {
  return Object.hasOwn(LANGUAGES, extension) ? LANGUAGES[extension] : extension;
}

export function previewKind(path) {
  const extension = extensionOf(path);
  if (extension === 'md' || extension === 'markdown') return 'markdown';
  if (extension === 'html' || extension === 'htm') return 'html';
  return 'code';
}

// The fenced-block hook; `info` is the text after the opening fence.
export function renderCodeBlock(hljs, text, info) {
  // Only the first word names the language, as in marked's own renderer.
  const language = (info || '').match(/^\S*/)[0];
  if (language === 'mermaid') return `<div class="mermaid">${text}</div>`;
  let html;
  if (language && hljs.getLanguage(language)) {
    try {
      html = hljs.highlight(text, { language }).value;
    } catch {
      html = hljs.highlightAuto(text).value;
    }
  } else {
    html = hljs.highlightAuto(text).value;
  }
  const className = language ? `hljs language-${escapeAttribute(language)}` : 'hljs ';
  return `<pre><code class="${className}">${html}</code></pre>\n`;
}

const configured = new WeakSet();

// Configures the page's marked once, however many elements connect.
export function configureMarkdown(marked, hljs) {
  if (!marked || !hljs || configured.has(marked)) return;
  configured.add(marked);
  marked.use({
    gfm: true,
    breaks: true,
    renderer: {
      code(text, info) {
        return renderCodeBlock(hljs, text, info);
      },
    },
  });
}

export function mermaidTheme(dark) {
  return dark ? 'dark' : 'default';
}

function listing(hljs, text, language) {
  const pre = document.createElement('pre');
  const code = document.createElement('code');
  if (hljs) {
    code.className = 'hljs';
    code.innerHTML = hljs.getLanguage(language)
      ? hljs.highlight(text, { language }).value
      : hljs.highlightAuto(text).value;
  } else {
    code.innerHTML = escapeHtml(text);
  }
  pre.appendChild(code);
  return pre;
}

// Diagrams are rendered one after the other, each awaited, in document
// order; one that fails shows its error in its place.
export async function renderDiagrams(pane, mermaid, dark) {
  if (!mermaid) return;
  const blocks = [...pane.querySelectorAll('.mermaid')];
  if (blocks.length === 0) return;
  mermaid.initialize({ startOnLoad: false, theme: mermaidTheme(dark) });
  for (const [index, block] of blocks.entries()) {
    const source = block.textContent;
    const id = `mermaid-${Date.now()}-${index}`;
    try {
      const { svg } = await mermaid.render(id, source);
      block.innerHTML = svg;
    } catch (error) {
      // A failed render leaves mermaid's scratch container (with its own
      // error picture) at the end of the page's body.
      for (const leftover of [document.getElementById(`d${id}`), document.getElementById(id)]) {
        if (leftover && !pane.contains(leftover)) leftover.remove();
      }
      const pre = document.createElement('pre');
      pre.className = 'mermaid-error';
      pre.textContent = `Mermaid error: ${error && error.message ? error.message : String(error)}`;
      block.replaceChildren(pre);
    }
  }
}

// Replaces the pane's content with the rendering of `text` for `path`.
export async function renderPreview(pane, text, path, { dark, libraries = globalThis } = {}) {
  const { marked, hljs, DOMPurify, mermaid } = libraries;
  const kind = previewKind(path);
  if (kind === 'markdown' && marked && DOMPurify) {
    pane.innerHTML = DOMPurify.sanitize(marked.parse(text), { ADD_TAGS: ['div'], ADD_ATTR: ['class'] });
    await renderDiagrams(pane, mermaid, dark);
  } else if (kind === 'html' && DOMPurify) {
    pane.innerHTML = DOMPurify.sanitize(text);
  } else {
    // Also markdown or HTML whose libraries are missing: shown as text.
    pane.replaceChildren(listing(hljs, text, languageForExtension(extensionOf(path))));
  }
}
