// Delete a file, or a folder with everything in it, after a question that
// names what goes: how many entries a folder holds, and the unsaved text of
// the open file when it goes too.

import { choose } from './choice-dialog.js';
import { isAtOrBelow, parentOf } from './file-action-paths.js';
import { reloadList, rowIndex } from './file-action-list.js';
import { info, remove } from './file-action-requests.js';
import { hasUnsaved } from './unsaved-guard.js';

const entriesText = (count, cut) => `${cut ? 'more than ' : ''}${count} ${count === 1 && !cut ? 'entry' : 'entries'}`;

// The question's text, or { reason } when the folder could not be looked at.
async function describe(page, entry) {
  let what = `the file "${entry.name}"`;
  if (entry.isDir) {
    const answer = await info(entry.path);
    if (!answer.ok) return { reason: answer.reason };
    const { entries, entries_cut: cut } = answer.info;
    what = entries === 0 && !cut
      ? `the empty folder "${entry.name}"`
      : `the folder "${entry.name}" and the ${entriesText(entries, cut)} in it`;
  }
  let text = `Delete ${what}?`;
  const open = page.currentFile();
  if (open && isAtOrBelow(open, entry.path) && hasUnsaved(page.editor)) {
    text += ` The open file "${open}" has unsaved changes, which will be lost.`;
  }
  return { text };
}

// Nothing is open afterwards; the element without close() (an older one)
// drops its edits and keeps the name until another file is chosen.
function closeOpenFile(page) {
  const { editor } = page;
  if (typeof editor.close === 'function') editor.close();
  else if (typeof editor.discard === 'function') editor.discard();
  page.showCurrent('');
}

// Set while a folder's entries are counted, before the question is open
// (and makes the page inert): Delete pressed again then asks nothing more.
let counting = false;

export async function deleteItem(page, entry) {
  if (counting) return;
  counting = true;
  let question;
  try {
    question = await describe(page, entry);
  } finally {
    counting = false;
  }
  if (question.reason) {
    page.showListMessage(`Not deleted: ${question.reason}`, 'error');
    return;
  }
  const answer = await choose({
    id: 'delete-dialog',
    title: entry.isDir ? 'Delete folder' : 'Delete file',
    message: `${question.text} This cannot be undone.`,
    choices: [
      { value: 'delete', label: 'Delete', style: 'danger' },
      { value: 'cancel', label: 'Cancel', style: 'outline-secondary' },
    ],
    cancel: 'cancel',
    focus: 'cancel',
  });
  if (answer !== 'delete') return;

  // A folder listed inside the one deleted (a row found elsewhere) goes
  // too: the folder above what was deleted is listed then.
  const dir = isAtOrBelow(page.currentDir(), entry.path) ? parentOf(entry.path) : page.currentDir();
  const index = rowIndex(page, entry.path);
  const result = await remove(entry.path);
  if (result.ok) {
    const open = page.currentFile();
    if (open && isAtOrBelow(open, entry.path)) closeOpenFile(page);
    page.showListMessage(`Deleted "${entry.path}"`, 'ok');
  } else {
    page.showListMessage(`Not deleted: ${result.reason}`, 'error');
  }
  // Also after a failure: what could be removed is gone.
  await reloadList(page, dir, { index });
}
