// How both builds of <code-editor> set up their CodeMirror editor: the
// options they share and the key that saves.
import { indentWithSpaces } from './editor-keyboard.js';
import { editorThemeFor, modeForPath } from './editor-modes.js';

// The options for the element's current path and colours; each build adds
// its own (the bundled one the active-line add-on, the CDN one autofocus).
export function editorOptions(element) {
  return {
    mode: modeForPath(element.path).mode,
    theme: editorThemeFor(element),
    lineNumbers: true,
    lineWrapping: wordWrap(element),
    tabSize: 2,
    indentUnit: 2,
    indentWithTabs: false,
    extraKeys: { Tab: indentWithSpaces },
    matchBrackets: true,
    autoCloseBrackets: true,
    // The accessible name of the text area CodeMirror types into.
    screenReaderLabel: 'File text',
  };
}

// Lines wrap unless the element's word-wrap attribute is "false".
export function wordWrap(element) {
  return element.getAttribute('word-wrap') !== 'false';
}

// Ctrl+S, or Cmd+S on a Mac.
export function isSaveShortcut(event) {
  return (event.ctrlKey || event.metaKey) && event.key === 's';
}
