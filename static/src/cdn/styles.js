// The CDN <code-editor>'s own style sheet, generated in the colours of the
// current mode at every render.
import reducedMotionCss from '../reduced-motion.css';

const DARK = {
  background: '#212529', border: '#495057', bar: '#343a40',
  button: '#495057', buttonText: '#ffffff', buttonHover: '#5a6268', buttonPressed: '#6c757d',
  menu: '#343a40', menuText: '#ffffff', menuHover: '#495057',
  muted: '#adb5bd', text: '#ffffff',
  inlineCode: '#343a40', codeBlock: '#0d1117', diagram: '#1e1e1e', diagramError: '#2c1215',
};

const LIGHT = {
  background: '#ffffff', border: '#dee2e6', bar: '#f8f9fa',
  button: '#ffffff', buttonText: '#212529', buttonHover: '#e9ecef', buttonPressed: '#dee2e6',
  menu: '#ffffff', menuText: '#212529', menuHover: '#e9ecef',
  muted: '#6c757d', text: '#212529',
  inlineCode: '#f8f9fa', codeBlock: '#f6f8fa', diagram: '#ffffff', diagramError: '#f8d7da',
};

export function colours(dark) {
  return dark ? DARK : LIGHT;
}

export function previewStyles(dark) {
  const c = colours(dark);
  return `
.preview { padding: 1rem; overflow: auto; background: ${c.background}; color: ${c.text}; box-sizing: border-box; }
.preview h1, .preview h2, .preview h3, .preview h4, .preview h5, .preview h6 { margin-top: 1rem; margin-bottom: 0.5rem; }
.preview h1:first-child, .preview h2:first-child, .preview h3:first-child { margin-top: 0; }
.preview code { background: ${c.inlineCode}; padding: 0.125rem 0.25rem; border-radius: 0.125rem; font-size: 0.875em; }
.preview pre { margin: 1rem 0; padding: 0; background: transparent; border-radius: 0.25rem; overflow-x: auto; }
.preview pre code { background: transparent; padding: 0; }
.preview pre code.hljs {
  display: block; padding: 1rem; background: ${c.codeBlock}; border-radius: 0.375rem;
  font-family: ui-monospace, SFMono-Regular, "SF Mono", Menlo, Consolas, "Liberation Mono", monospace;
  font-size: 0.875rem; line-height: 1.5; overflow-x: auto;
}
.preview blockquote { border-left: 4px solid ${c.border}; margin-left: 0; padding-left: 1rem; color: ${c.muted}; }
.preview table { border-collapse: collapse; width: 100%; margin: 1rem 0; }
.preview th, .preview td { border: 1px solid ${c.border}; padding: 0.5rem; text-align: left; }
.preview th { background: ${c.bar}; }
.preview img { max-width: 100%; }
.preview ul, .preview ol { padding-left: 1.5rem; }
.preview a { color: #0d6efd; }
.preview hr { border: 0; border-top: 1px solid ${c.border}; margin: 1.5rem 0; }
.preview .mermaid {
  text-align: center; margin: 1rem 0; padding: 1rem; background: ${c.diagram};
  border-radius: 0.375rem; overflow-x: auto;
}
.preview .mermaid svg { max-width: 100%; height: auto; }
.preview .mermaid-error {
  color: #dc3545; background: ${c.diagramError}; padding: 0.5rem 1rem;
  border-radius: 0.25rem; font-size: 0.875rem;
}`;
}

export function elementStyles(dark) {
  const c = colours(dark);
  return `
:host {
  display: block; position: relative;
  font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
}
.editor-container {
  display: flex; flex-direction: column; height: 100%; box-sizing: border-box;
  border: 1px solid var(--bs-border-color, ${c.border}); border-radius: 0.375rem;
  background: ${c.background}; overflow: hidden;
}
.toolbar {
  display: flex; flex-wrap: wrap; align-items: center; gap: 0.5rem; padding: 0.5rem;
  background: ${c.bar}; border-bottom: 1px solid ${c.border};
}
.toolbar-group { display: flex; gap: 0.25rem; position: relative; }
.toolbar-separator { width: 1px; height: 24px; background: ${c.border}; margin: 0 0.5rem; }
.toolbar button {
  padding: 0.375rem 0.75rem; border-radius: 0.25rem; font-size: 0.875rem; cursor: pointer;
  border: 1px solid ${c.border}; background: ${c.button}; color: ${c.buttonText};
  transition: all 0.15s ease; font-family: inherit;
}
.toolbar button:hover { background: ${c.buttonHover}; }
.toolbar button:active { background: ${c.buttonPressed}; }
.toolbar button.primary, .toolbar button.active { background: #0d6efd; border-color: #0d6efd; color: #ffffff; }
.toolbar button.primary:hover { background: #0b5ed7; border-color: #0a58ca; }
.toolbar button.recording {
  background: #dc3545; border-color: #dc3545; color: #ffffff; animation: pulse 1.5s infinite;
}
.toolbar button.recording:hover { background: #bb2d3b; border-color: #b02a37; }
@keyframes pulse { 0% { opacity: 1; } 50% { opacity: 0.7; } 100% { opacity: 1; } }
.voice-dropdown-menu {
  display: none; position: absolute; top: calc(100% + 2px); left: 0; min-width: 150px; z-index: 1000;
  background: ${c.menu}; border: 1px solid ${c.border}; border-radius: 0.25rem;
  box-shadow: 0 2px 8px rgba(0, 0, 0, 0.15); padding: 0.25rem 0;
}
.voice-dropdown-menu.show { display: block; }
.voice-dropdown-item, .context-menu-item {
  padding: 0.5rem 0.75rem; font-size: 0.875rem; cursor: pointer; color: ${c.menuText}; white-space: nowrap;
}
.voice-dropdown-item:hover, .context-menu-item:hover { background: ${c.menuHover}; }
.voice-dropdown-item.active { background: #0d6efd; color: #ffffff; }
.main-content { display: flex; flex: 1; min-height: 0; }
.editor-wrapper { flex: 1; min-width: 0; min-height: 0; position: relative; }
.editor-wrapper .CodeMirror { height: 100%; font-size: 14px; }
.editor-loading {
  display: flex; align-items: center; justify-content: center; min-height: 200px; height: 100%;
  color: ${c.muted};
}
.main-content.editor-only .preview { display: none; }
.main-content.split .editor-wrapper, .main-content.split .preview { flex: 0 0 50%; width: 50%; min-width: 0; box-sizing: border-box; }
.main-content.split .preview { border-left: 1px solid ${c.border}; }
.status-bar {
  display: flex; justify-content: space-between; align-items: center; gap: 0.5rem;
  padding: 0.25rem 0.5rem; font-size: 0.75rem; background: ${c.bar}; color: ${c.muted};
  border-top: 1px solid ${c.border};
}
.status-left, .status-right { display: flex; align-items: center; gap: 0.75rem; }
.status-dirty { color: #ffc107; }
.status-success { color: #198754; }
.status-error { color: #dc3545; }
.voice-status { display: inline-flex; align-items: center; gap: 0.25rem; color: #dc3545; }
.voice-status-dot {
  width: 8px; height: 8px; border-radius: 50%; background: #dc3545; animation: pulse 1.5s infinite;
}
[hidden] { display: none !important; }
.context-menu {
  position: absolute; min-width: 180px; z-index: 10000; padding: 0.25rem 0;
  background: ${c.menu}; border: 1px solid ${c.border}; border-radius: 0.25rem;
  box-shadow: 0 4px 12px rgba(0, 0, 0, 0.15);
}
.context-menu-divider { height: 1px; margin: 0.25rem 0; background: ${c.border}; }
.context-menu-heading {
  padding: 0.25rem 0.75rem; font-size: 0.75rem; font-weight: 600; text-transform: uppercase; color: ${c.muted};
}
${previewStyles(dark)}
${reducedMotionCss}
`;
}
