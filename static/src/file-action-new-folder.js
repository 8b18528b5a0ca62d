// A new folder in the folder listed, named in a dialog.

import { fileNameProblem } from './file-name-check.js';
import { joinPath } from './file-action-paths.js';
import { listedNames, reloadList } from './file-action-list.js';
import { makeFolder } from './file-action-requests.js';
import { askText } from './text-prompt-dialog.js';

function folderNameProblem(name, listed) {
  if (name === '') return 'Please enter a folder name';
  if (listed.folders.has(name) || listed.files.has(name)) return `"${name}" exists already`;
  return fileNameProblem(name, listed);
}

export async function newFolder(page) {
  const dir = page.currentDir();
  const listed = listedNames(page);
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
    page.editing.showStatus(`Not created: ${answer.reason}`, 'error');
    return;
  }
  page.editing.showStatus(`Created the folder "${path}"`, 'ok');
  await reloadList(page, dir, { path });
}
