// A save the server refused because the file is no longer what the editor
// loaded (file-save-conflict, or "Not a file" when a folder took its
// name): the page asks the disk what happened and says so, and the user
// decides, never the page. No answer loses text silently or re-creates a
// folder without saying so.
//   changed       Reload (the version on disk; the editor's text stays in
//                 its undo history), Overwrite (only over a file that is
//                 there), Keep editing
//   deleted       Save again (only where nothing is), Keep editing, Discard
//   folder gone   Save and re-create the folder (named), Keep editing, Discard
//   a folder now  Keep editing, Discard
// Discard asks first, and Ctrl+Z in the editor brings the text back.

import { choose } from './choice-dialog.js';
import { diskState } from './disk-state.js';
import { saveFailure } from './file-service.js';

const NOT_A_FILE = saveFailure('Not a file');
const KEEP = { value: 'keep', label: 'Keep editing', style: 'primary' };
const DISCARD = { value: 'discard', label: 'Discard', style: 'outline-danger' };

function question(path, { state, folder }) {
  const notSaved = 'so your text was not saved.';
  switch (state) {
    case 'deleted':
      return {
        status: 'Save refused: the file was deleted on disk',
        title: 'File deleted on disk',
        message: `"${path}" was deleted on disk after it was opened here, ${notSaved} ` +
          'Save again creates it anew with your text; Discard drops your text.',
        choices: [{ value: 'create', label: 'Save again', style: 'outline-primary' }, KEEP, DISCARD],
      };
    case 'folder-gone':
      return {
        status: `Save refused: the folder "${folder}" is gone`,
        title: 'Folder gone',
        message: `The folder "${folder}" that held "${path}" no longer exists (renamed or deleted), ${notSaved} ` +
          `"Re-create folder and save" makes "${folder}" anew with only this file in it.`,
        choices: [{ value: 'create', label: 'Re-create folder and save', style: 'outline-primary' }, KEEP, DISCARD],
      };
    case 'folder':
      return {
        status: 'Save refused: a folder now has this name',
        title: 'Replaced by a folder',
        message: `"${path}" is now a folder on disk, ${notSaved} Your text stays here until you discard it.`,
        choices: [KEEP, DISCARD],
      };
    default:
      return {
        status: 'Save refused: the file changed on disk',
        title: 'File changed on disk',
        message: `"${path}" was changed on disk after it was opened here, ${notSaved} ` +
          'Reload takes the version on disk (Ctrl+Z brings your text back); Overwrite saves your text over it.',
        choices: [
          { value: 'reload', label: 'Reload', style: 'outline-danger' },
          { value: 'overwrite', label: 'Overwrite', style: 'outline-danger' },
          KEEP,
        ],
      };
  }
}

async function confirmDiscard(path) {
  const answer = await choose({
    id: 'discard-dialog',
    title: 'Discard your text?',
    message: `Your text of "${path}" is not on disk anywhere. Discard it? Ctrl+Z in the editor brings it back.`,
    choices: [DISCARD, { value: 'keep', label: 'Keep it', style: 'primary' }],
    cancel: 'keep',
    focus: 'keep',
  });
  return answer === 'discard';
}

// `show(text, tone)`: the page's status line.
export function resolveSaveConflicts(editor, show) {
  let asking = false;
  const pathOf = (event) => (event.detail && event.detail.path) || editor.getAttribute('path') || '';

  async function ask(path) {
    // A second refusal while the question is open is the same question.
    if (asking) return;
    asking = true;
    let answer;
    try {
      const disk = await diskState(path);
      const q = question(path, disk);
      show(q.status, 'error');
      answer = await choose({ id: 'conflict-dialog', ...q, cancel: 'keep', focus: 'keep' });
      if (answer === 'discard' && !(await confirmDiscard(path))) answer = 'keep';
    } finally {
      asking = false;
    }
    // The answer is about this file only.
    if ((editor.getAttribute('path') || '') !== path) return;
    if (answer === 'reload') editor.reload();
    else if (answer === 'overwrite') editor.save({ overwrite: true });
    else if (answer === 'create') editor.save({ create: true });
    else if (answer === 'discard') {
      editor.discardDeleted();
      show('Your text was discarded (Ctrl+Z brings it back); the file is not on disk', 'warning');
    }
  }

  editor.addEventListener('file-save-conflict', (event) => ask(pathOf(event)));
  editor.addEventListener('file-save-error', (event) => {
    if (event.detail && event.detail.error === NOT_A_FILE) ask(pathOf(event));
  });
}
