// Filtering the rows the list shows by name, as the user types. Rows are
// hidden, never removed, so what other code attached to them keeps working;
// a muted "No matches" line stands in when every row is hidden.

export function nameMatches(name, text) {
  return name.toLocaleLowerCase().includes(text.toLocaleLowerCase());
}

// The rows of entries (or of found files), without the status lines.
export const entryRows = (list) => [...list.querySelectorAll(':scope > .file-item:not(.file-status)')];

// Hides the rows whose data-name does not contain `text`; '' shows all.
export function applyFilter(list, text) {
  const rows = entryRows(list);
  let shown = 0;
  for (const row of rows) {
    row.hidden = text !== '' && !nameMatches(row.dataset.name ?? row.textContent, text);
    if (!row.hidden) shown += 1;
  }
  let none = list.querySelector(':scope > .filter-empty');
  if (rows.length > 0 && shown === 0) {
    if (!none) {
      none = document.createElement('div');
      none.className = 'file-item file-status filter-empty text-body-secondary';
      none.textContent = 'No matches';
      list.append(none);
    }
  } else if (none) {
    none.remove();
  }
}
