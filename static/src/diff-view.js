// The comparison of the version on disk with other text (the editor's, or
// unsaved text kept from before), as a focusable list of lines: − only on
// disk, + only in the other text (line-diff.js decides which).

import { lineDiff } from './line-diff.js';

export function diffView(disk, other, label) {
  const list = document.createElement('div');
  list.className = 'disk-diff';
  list.setAttribute('role', 'list');
  list.setAttribute('aria-label', label);
  list.tabIndex = 0;
  for (const { op, text } of lineDiff(disk, other)) {
    const row = document.createElement('div');
    row.setAttribute('role', 'listitem');
    row.className = op === '-' ? 'diff-disk' : op === '+' ? 'diff-mine' : 'diff-same';
    row.textContent = `${op === '-' ? '\u2212' : op} ${text}`;
    list.append(row);
  }
  return list;
}
