// A new folder in the folder listed, named in a dialog.

import { fileNameProblem } from './file-name-check.js';
import { joinPath } from './file-action-paths.js';
import { reloadList } from './file-action-list.js';
import { makeFolder } from './file-action-requests.js';
import { askText } from './text-prompt-dialog.js';

// listed: the folder's names, or {} while they are not known (the server
// then refuses a taken name).
function folderNameProblem(name, listed) {
  if (name === '') return 'Please enter a folder name';
  if (listed.folders?.has(name) || listed.files?.has(name)) return `"${name}" exists already`;
  return fileNameProblem(name, listed);
}

export async function newFolder(page) {
  const dir = page.currentDir();
  const listed = page.listedNames();
  const name = await askText({
    id: 'new-folder-dialog',
    title: 'New folder',
    label: dir ? `Name of the new folder in "${dir}"` : 'Name of the new folder',
    confirm: 'Create',
    check: (text) => folderNameProblem(text, listed),
  });
  if (name === null) return;
  const path = joinPath(dir, name);
  const answer = await makeFolder(path);
  if (!answer.ok) {
    page.showListMessage(`Not created: ${answer.reason}`, 'error');
    return;
  }
  page.showListMessage(`Created the folder "${path}"`, 'ok');
  await reloadList(page, dir, { path });
}
