// "New": the name of a new file in the folder listed, asked in the page's
// own dialog like the list's other questions. The name is checked as "+"
// checks it before anything opens; Escape or Cancel leaves all as it was.

import { fileNameProblem } from './file-name-check.js';
import { nameSelection } from './file-action-rename.js';
import { askText } from './text-prompt-dialog.js';

const SUGGESTED_NAME = 'new-file.md';

// page.openNamed(name) opens the name as "+" does: a listed file, a name in
// a folder below, or an empty editor for a new one.
export async function newFile(page) {
  const dir = page.currentDir();
  const name = await askText({
    id: 'new-file-dialog',
    title: 'New file',
    label: dir ? `Name of the new file in "${dir}"` : 'Name of the new file',
    value: SUGGESTED_NAME,
    selection: nameSelection(SUGGESTED_NAME, SUGGESTED_NAME, false),
    confirm: 'Create',
    check: (text) => fileNameProblem(text, page.listedNames()),
  });
  if (name !== null) await page.openNamed(name);
}
