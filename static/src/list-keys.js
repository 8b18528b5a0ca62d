// Moving through the list with the keyboard: one row is in the Tab order at
// a time (the open file's, or the first), and the arrow keys, Home and End
// move the focus between the rows shown. Enter and Space belong to the rows
// themselves; keys inside a row's own controls are left to them.

import { entryRows } from './list-filter.js';

export const shownRows = (list) => entryRows(list).filter((row) => !row.hidden);

// Makes `preferred` (when shown), else the active row, else the first the
// Tab stop of the list; returns it.
export function setTabStop(list, preferred) {
  const rows = shownRows(list);
  for (const row of entryRows(list)) row.tabIndex = -1;
  const stop = (preferred && rows.includes(preferred) ? preferred : null)
    ?? rows.find((row) => row.classList.contains('active'))
    ?? rows[0];
  if (stop) stop.tabIndex = 0;
  return stop ?? null;
}

export function focusRow(list, row) {
  if (!row) return;
  setTabStop(list, row);
  row.focus();
}

// `up()` is called for Backspace and Alt+ArrowUp (the folder above).
export function handleListKeys(list, { up }) {
  list.addEventListener('focusin', (event) => {
    const row = event.target.closest('.file-item');
    if (row && row.parentElement === list && !row.classList.contains('file-status')) setTabStop(list, row);
  });
  list.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.isComposing) return;
    const row = event.target.closest('.file-item');
    if (event.target !== list && event.target !== row) return;
    if ((event.key === 'ArrowUp' && event.altKey) || (event.key === 'Backspace' && !event.altKey)) {
      event.preventDefault();
      up();
      return;
    }
    if (event.altKey || event.shiftKey) return;
    const rows = shownRows(list);
    const at = rows.indexOf(row);
    let next;
    if (event.key === 'ArrowDown') next = at < 0 ? rows[0] : rows[at + 1];
    else if (event.key === 'ArrowUp') next = at < 0 ? rows[rows.length - 1] : rows[at - 1];
    else if (event.key === 'Home') next = rows[0];
    else if (event.key === 'End') next = rows[rows.length - 1];
    else return;
    event.preventDefault();
    focusRow(list, next);
  });
}
