// Rename or move a file or folder: one dialog with its path from the root,
// the name part selected; a path in another folder moves it there. A move
// the server refuses keeps the dialog open with the reason and the path as
// typed. The open file follows its new name with its text, unsaved edits
// and undo history kept.

import { choose } from './choice-dialog.js';
import { fileNameProblem } from './file-name-check.js';
import { baseName, parentOf, pathAfterMove } from './file-action-paths.js';
import { reloadList, rowIndex } from './file-action-list.js';
import { isAlreadyExists, move } from './file-action-requests.js';
import { askText } from './text-prompt-dialog.js';
import { hasUnsaved } from './unsaved-guard.js';

function askReplace(to) {
  return choose({
    id: 'replace-dialog',
    title: `Replace "${to}"?`,
    message: `A file "${to}" exists already. Replace it? The file it replaces cannot be brought back.`,
    choices: [
      { value: 'replace', label: 'Replace', style: 'danger' },
      { value: 'cancel', label: 'Cancel', style: 'outline-secondary' },
    ],
    cancel: 'cancel',
    focus: 'cancel',
  });
}

// The editor names the open file by its new path; without renameTo() (an
// older element) it opens the file again from there.
async function followOpenFile(page, from, to) {
  const { editor } = page;
  const open = page.currentFile();
  const moved = pathAfterMove(open, from, to);
  if (moved !== null) {
    if (typeof editor.renameTo === 'function') {
      editor.renameTo(moved);
      page.fileRenamed(moved);
    } else {
      page.openFile(moved);
    }
  } else if (open === to && !hasUnsaved(editor)) {
    // The open file was replaced: show what is there now.
    await editor.reload();
  }
}

// The part of the path selected at first: the name without its extension
// for a file ("notes/plan" of "notes/plan.md"), as file managers do, so
// typing replaces the name and keeps the type; a folder's whole name.
export function nameSelection(path, name, isDir) {
  const dot = name.lastIndexOf('.');
  const stem = !isDir && dot > 0 ? dot : name.length;
  return [path.length - name.length, path.length - name.length + stem];
}

// The move to `to`, asking before a file there is replaced: null once it is
// done, or why not (the dialog then stays open with the path as typed).
async function moveTo(from, to) {
  const failed = parentOf(to) === parentOf(from) ? 'Not renamed' : 'Not moved';
  let answer = await move(from, to);
  if (isAlreadyExists(answer)) {
    if ((await askReplace(to)) !== 'replace') return `${failed}: "${to}" exists already and was kept`;
    answer = await move(from, to, { replace: true });
  }
  return answer.ok ? null : `${failed}: ${answer.reason}`;
}

export async function renameOrMove(page, entry) {
  const from = entry.path;
  const name = baseName(from);
  const dir = page.currentDir();
  const index = rowIndex(page, from);
  const to = await askText({
    id: 'rename-dialog',
    title: `Rename or move "${name}"`,
    label: 'New path from the root folder (another folder moves it there)',
    value: from,
    selection: nameSelection(from, name, entry.isDir),
    confirm: 'Rename',
    check: (text) => (text === from ? null : fileNameProblem(text)),
    submit: (text) => (text === from ? null : moveTo(from, text)),
  });
  if (to === null || to === from) return;
  const renamed = parentOf(to) === parentOf(from);
  await followOpenFile(page, from, to);
  page.showListMessage(`${renamed ? 'Renamed' : 'Moved'} "${from}" to "${to}"`, 'ok');
  // The folder listed may have been moved itself (a row found elsewhere).
  await reloadList(page, pathAfterMove(dir, from, to) ?? dir, { path: to, index });
}
