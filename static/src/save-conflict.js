// A save the server refused because the file changed on disk since the
// editor loaded it (file-save-conflict): the user decides, never the page.
// Reload takes the disk version and drops the edits, Overwrite saves the
// editor's text anyway, Keep editing leaves both as they are (the text
// stays unsaved).

import { choose } from './choice-dialog.js';

export function resolveSaveConflicts(editor) {
  let asking = false;
  editor.addEventListener('file-save-conflict', async (event) => {
    const path = (event.detail && event.detail.path) || editor.getAttribute('path') || '';
    // A second refusal while the question is open is the same question.
    if (asking) return;
    asking = true;
    let answer;
    try {
      answer = await choose({
        id: 'conflict-dialog',
        title: 'File changed on disk',
        message: `"${path}" was changed on disk after it was opened here, so your text was not saved. ` +
          'Reload takes the version on disk and drops your edits; Overwrite saves your text over it.',
        choices: [
          { value: 'reload', label: 'Reload', style: 'outline-danger' },
          { value: 'overwrite', label: 'Overwrite', style: 'outline-danger' },
          { value: 'keep', label: 'Keep editing', style: 'primary' },
        ],
        cancel: 'keep',
        focus: 'keep',
      });
    } finally {
      asking = false;
    }
    // The answer is about this file only.
    if ((editor.getAttribute('path') || '') !== path) return;
    if (answer === 'reload') editor.reload();
    else if (answer === 'overwrite') editor.save({ overwrite: true });
  });
}
