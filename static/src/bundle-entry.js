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

// The preview's languages are registered in idle periods starting a little
// after the page has loaded, by when an editor has usually received its
// file, so the editor becomes editable without waiting for them.
const REGISTER_AFTER_LOAD_MS = 500;
const registerLater = () => setTimeout(() => registerLanguagesWhenIdle(), REGISTER_AFTER_LOAD_MS);
if (document.readyState === 'complete') registerLater();
else window.addEventListener('load', registerLater, { once: true });
