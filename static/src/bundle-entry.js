// Entry of editor-component.bundle.js: a classic script that registers
// <code-editor> and leaves exactly one global behind, CodeMirror, for host
// pages that use the editor library directly.
import CodeMirror from './codemirror.js';
import { registerLanguagesWhenIdle } from './highlighter.js';
import { defineCodeEditor } from './single-file-editor.js';

// Inside a bundle CodeMirror's module header sets no global. A CodeMirror
// the page already has (with modes registered on it) is left in place.
if (!window.CodeMirror) window.CodeMirror = CodeMirror;

defineCodeEditor();

// The preview's languages are registered once the page has loaded and is
// idle, so the editor becomes editable without waiting for them.
if (document.readyState === 'complete') registerLanguagesWhenIdle();
else window.addEventListener('load', () => registerLanguagesWhenIdle(), { once: true });
