// The parts of a file list row that the page's own listing and the rows of
// found entries share: the entry's icon, its size (or the arrow of a
// folder), and the muted line that stands in for rows ("Loading...").

export function formatSize(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes)) return '';
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1048576) return (bytes / 1024).toFixed(1) + ' KB';
  return (bytes / 1048576).toFixed(1) + ' MB';
}

// The icon is a glyph in its own span, which the style sheet may draw
// differently; the row's text stays the glyph and the name.
export function entryIcon(isDir) {
  const icon = document.createElement('span');
  icon.className = 'entry-icon';
  icon.dataset.icon = isDir ? 'folder' : 'file';
  icon.setAttribute('aria-hidden', 'true');
  icon.textContent = isDir ? '\u{1F4C1} ' : '\u{1F4C4} ';
  return icon;
}

export function entryMeta(isDir, size) {
  const meta = document.createElement('span');
  meta.className = 'file-meta small text-muted';
  meta.textContent = isDir ? '\u2192' : formatSize(size);
  return meta;
}

// A line of the list that is no entry: not clickable, left out of the
// filter and the list's keys.
export function statusRow(text, className) {
  const row = document.createElement('div');
  row.className = 'file-item file-status ' + className;
  row.textContent = text;
  return row;
}
