// Unsaved edits are never dropped without asking: the page shows them (a
// marker beside the file name, "● " before the document title), asks
// before it opens something else in the editor, and has the browser ask
// before the page is left (reload, Back, closing the tab).

import { choose } from './choice-dialog.js';

const TITLE_MARK = '\u25CF ';   // "● "

// Before the element's script ran there is nothing to lose.
export const hasUnsaved = (editor) => typeof editor.isDirty === 'function' && editor.isDirty();

// Shows the unsaved state; `baseTitle()` is the document title without it.
export function showUnsaved(marker, baseTitle) {
  return function render(dirty) {
    marker.hidden = !dirty;
    document.title = (dirty ? TITLE_MARK : '') + baseTitle();
  };
}

export function guardPageExit(editor) {
  window.addEventListener('beforeunload', (event) => {
    if (!hasUnsaved(editor)) return;
    event.preventDefault();
    // Older browsers ask only when this is set.
    event.returnValue = '';
  });
}

// Resolves true once nothing unsaved stands in the way of replacing the
// editor's text: it had no edits, the user saved them, or chose to drop
// them. False when the user stays, or the save failed (its reason is on
// the status line; a conflict opens its own question).
export async function confirmLeave(editor) {
  if (!hasUnsaved(editor)) return true;
  const path = editor.getAttribute('path') || '';
  const choices = [
    { value: 'save', label: 'Save', style: 'primary' },
    { value: 'discard', label: 'Discard', style: 'outline-danger' },
    { value: 'stay', label: 'Stay', style: 'outline-secondary' },
  ];
  const answer = await choose({
    id: 'unsaved-dialog',
    title: 'Unsaved changes',
    message: path
      ? `"${path}" has changes that are not saved. Save them first, discard them, or stay on this file?`
      : 'The editor holds text that belongs to no file. Discard it, or stay?',
    // Text that belongs to no file cannot be saved.
    choices: path ? choices : choices.slice(1),
    cancel: 'stay',
    focus: path ? 'save' : 'stay',
  });
  if (answer === 'save') return (await editor.save()) === true;
  if (answer === 'discard') {
    editor.discard();
    return true;
  }
  return false;
}
