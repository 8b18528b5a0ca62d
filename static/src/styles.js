// The shadow root's style sheet. The library style sheets arrive as text
// (the bundler's text loader for .css), because a shadow root sees none of
// the page's styles.
import codemirrorCss from 'codemirror/lib/codemirror.css';
import dialogCss from 'codemirror/addon/dialog/dialog.css';
import draculaCss from 'codemirror/theme/dracula.css';
import eclipseCss from 'codemirror/theme/eclipse.css';
import githubCss from 'highlight.js/styles/github.min.css';
import githubDarkCss from 'highlight.js/styles/github-dark.min.css';
import reducedMotionCss from './reduced-motion.css';

const LAYOUT = `
:host { display: block; width: 100%; height: 100%; }
.editor-shell { display: flex; flex-direction: column; width: 100%; height: 100%; }
.editor-container { display: flex; flex-direction: row; width: 100%; flex: 1; min-height: 0; overflow: hidden; }
.editor-pane { flex: 1; min-width: 0; height: 100%; }
.editor-pane.hidden, .image-pane.hidden, .notice.hidden { display: none; }
.notice { flex: 0 0 auto; padding: 0.4rem 0.75rem; font: 14px/1.4 system-ui, sans-serif; }
.notice-action { font: inherit; margin-left: 0.5rem; padding: 0.1rem 0.6rem; border-radius: 0.25rem; cursor: pointer; }
.image-pane { flex: 1; min-width: 0; height: 100%; overflow: auto; display: flex; align-items: center; justify-content: center; padding: 1rem; box-sizing: border-box; }
.image-pane img { max-width: 100%; max-height: 100%; object-fit: contain; }
.preview-pane { flex: 1; min-width: 0; height: 100%; overflow: auto; padding: 1rem; box-sizing: border-box; }
.preview-pane.hidden { display: none; }
.CodeMirror { height: 100% !important; font-family: 'Fira Code', 'Monaco', 'Menlo', monospace; font-size: 14px; }
.preview-pane h1, .preview-pane h2, .preview-pane h3 { margin-top: 1em; margin-bottom: 0.5em; }
.preview-pane pre { padding: 1em; border-radius: 4px; overflow-x: auto; }
.preview-pane img { max-width: 100%; height: auto; }
.preview-pane .mermaid { text-align: center; margin: 1rem 0; padding: 1rem; border-radius: 0.375rem; overflow-x: auto; }
.preview-pane .mermaid svg { max-width: 100%; height: auto; }
.preview-pane .mermaid-error { padding: 0.5rem 1rem; border-radius: 0.25rem; font-size: 0.875rem; text-align: left; white-space: pre-wrap; }
.preview-pane code { font-family: 'Fira Code', monospace; }
/* The block is drawn by the pre; highlight.js's own .hljs box would sit inside it as a second one. */
.preview-pane pre code.hljs { background: transparent; padding: 0; }
.preview-pane blockquote { margin: 0; padding-left: 1em; }
.preview-pane table { border-collapse: collapse; width: 100%; }
.preview-pane th, .preview-pane td { padding: 8px; text-align: left; }
/* At phone width the preview goes below the text: side by side, neither
   would have room for a line. */
@media (max-width: 575.98px) {
  .editor-container { flex-direction: column; }
  .editor-pane, .image-pane, .preview-pane { min-height: 0; height: auto; }
}
/* The search and go-to-line dialogs: page text, not the editor's monospace. */
.CodeMirror-dialog { font: 13px/1.8 system-ui, sans-serif; padding: 0.2em 0.8em; }
.CodeMirror-dialog input { font: 13px 'Fira Code', 'Monaco', 'Menlo', monospace; padding: 1px 4px; border-radius: 3px; }
.CodeMirror-dialog button { font: inherit; font-size: 12px; padding: 0 0.6em; border-radius: 3px; }
`;

function paneColours(dark) {
  const c = dark
    ? { border: '#444', bg: '#1e1e1e', text: '#d4d4d4', pre: '#262626', quote: '#555', quoteText: '#aaa', link: '#6cb6ff',
      notice: '#3a3320', noticeText: '#f0d98c', error: '#4a2326', errorText: '#ffb3b8', checks: '#333',
      lineNumber: '#8fa3a1', dialog: '#21222c', field: '#282a36', fieldBorder: '#8fa3a1', hint: '#b6bfd0', focus: '#6cb6ff' }
    : { border: '#ddd', bg: '#fff', text: '#333', pre: '#fff', quote: '#ddd', quoteText: '#666', link: '#0366d6',
      notice: '#fff3cd', noticeText: '#664d03', error: '#f8d7da', errorText: '#842029', checks: '#eee',
      lineNumber: '#6e6e6e', dialog: '#f7f7f7', field: '#fff', fieldBorder: '#767676', hint: '#595959', focus: '#0366d6' };
  return `
.notice { background: ${c.notice}; color: ${c.noticeText}; border-bottom: 1px solid ${c.border}; }
.notice.error { background: ${c.error}; color: ${c.errorText}; }
.notice-action { background: ${c.field}; color: ${c.text}; border: 1px solid ${c.fieldBorder}; }
.notice-action:focus-visible { outline: 2px solid ${c.focus}; }
.image-pane { background: ${c.bg}; }
/* A checkerboard behind the picture, so transparent parts show as such. */
.image-pane img { background: repeating-conic-gradient(${c.checks} 0% 25%, transparent 0% 50%) 50% / 16px 16px; }
.preview-pane { border-left: 1px solid ${c.border}; background: ${c.bg}; color: ${c.text}; }
@media (max-width: 575.98px) {
  .preview-pane { border-left: none; border-top: 1px solid ${c.border}; }
}
/* The code styles' comments and keywords read at 4.5:1 only on a
   background this light (dark: this dark); a border marks the block. */
.preview-pane pre { background: ${c.pre}; border: 1px solid ${c.border}; }
.preview-pane blockquote { border-left: 4px solid ${c.quote}; color: ${c.quoteText}; }
.preview-pane th, .preview-pane td { border: 1px solid ${c.border}; }
.preview-pane a { color: ${c.link}; }
.preview-pane .mermaid { background: ${c.bg}; }
.preview-pane .mermaid-error { background: ${c.error}; color: ${c.errorText}; }
/* The themes' own line numbers are too faint to read (under 4.5:1). */
.CodeMirror .CodeMirror-linenumber { color: ${c.lineNumber}; }
.CodeMirror-dialog { background: ${c.dialog}; color: ${c.text}; }
.CodeMirror-dialog-top { border-bottom: 1px solid ${c.border}; }
.CodeMirror-dialog-bottom { border-top: 1px solid ${c.border}; }
.CodeMirror-dialog input { background: ${c.field}; color: ${c.text}; border: 1px solid ${c.fieldBorder}; }
.CodeMirror-dialog input:focus { outline: 2px solid ${c.focus}; outline-offset: 0; }
/* The add-ons colour their hints inline, too faint on either background. */
.CodeMirror-dialog .CodeMirror-search-hint { color: ${c.hint} !important; }
.CodeMirror-dialog button { background: ${c.field}; color: ${c.text}; border: 1px solid ${c.fieldBorder}; }
.CodeMirror-dialog button:focus-visible { outline: 2px solid ${c.focus}; }
`;
}

// The few colours of the editor themes that read at under 4.5:1 on their
// background or on the line with the cursor, darkened (light) or lightened
// (dark) just enough; dracula's cursor line is made fainter for the same
// reason.
const THEME_CONTRAST = `
.cm-s-eclipse span.cm-meta { color: #c00000; }
.cm-s-eclipse span.cm-error { color: #c00000; }
.cm-s-eclipse span.cm-string-2 { color: #b03500; }
.cm-s-eclipse span.cm-bracket { color: #6b6600; }
.cm-s-eclipse span.cm-comment { color: #356b50; }
.cm-s-dracula span.cm-comment { color: #a3aed6; }
.cm-s-dracula .CodeMirror-activeline-background { background: rgba(255, 255, 255, 0.05); }
`;

// Both editor themes are always present (CodeMirror switches by class); only
// the highlight.js style of the current mode is, since both style .hljs.
export function shadowStyles(dark) {
  return [
    codemirrorCss,
    draculaCss,
    eclipseCss,
    dialogCss,
    THEME_CONTRAST,
    LAYOUT,
    paneColours(dark),
    dark ? githubDarkCss : githubCss,
    reducedMotionCss,
  ].join('\n');
}
