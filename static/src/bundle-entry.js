// Entry of editor-component.bundle.js: a classic script that registers
// <code-editor> and leaves exactly one global behind, CodeMirror, for host
// pages that use the editor library directly.
import CodeMirror from './codemirror.js';
import { defineCodeEditor } from './single-file-editor.js';

// Inside a bundle CodeMirror's module header sets no global. A CodeMirror
// the page already has (with modes registered on it) is left in place.
if (!window.CodeMirror) window.CodeMirror = CodeMirror;

defineCodeEditor();
