// Searching inside the files beneath a folder (GET /api/search) and the
// rows that show what was found: a row per file (its path), then a row per
// matching line (its number and text, the match marked).
import { endpointUrl } from './file-action-requests.js';
import { fetchResults } from './find-results.js';

export function searchUrl(text, dir) {
  return endpointUrl('search', { path: dir, q: text });
}

const CUT_NOTICES = {
  entries: 'Stopped after looking at 100,000 entries',
  time: 'Stopped after 5 seconds',
  bytes: 'Stopped after reading 512 MB',
};

// What the heading over the results says: {heading, notice} ('' for none).
export function searchSummary(answer, text, dir) {
  const where = dir ? ` in ${dir}` : '';
  const files = answer.results.length;
  const lines = answer.results.reduce((n, file) => n + file.matches.length, 0);
  const heading = lines === 0
    ? `No file${where} holds "${text}"`
    : `${lines} ${lines === 1 ? 'line' : 'lines'} in ${files} ${files === 1 ? 'file' : 'files'}${where} hold "${text}"`;
  let notice = '';
  if (answer.cut) {
    notice = answer.cut_reason === 'results'
      ? `Showing the first ${lines} lines`
      : CUT_NOTICES[answer.cut_reason] ?? 'Not every file was searched';
  }
  return { heading, notice };
}

// The server's answer, or an Error whose message is the reason it gave.
export async function searchInFiles(text, dir) {
  const answer = await fetchResults(searchUrl(text, dir), 'Searching failed');
  return {
    results: answer.results.filter((r) => r && typeof r.path === 'string' && r.path !== '' && Array.isArray(r.matches)),
    cut: answer.cut === true,
    cut_reason: answer.cut_reason ?? null,
  };
}

// `text` split at the match given in characters (code points).
export function splitAtMatch(text, column, length) {
  const chars = [...text];
  return [chars.slice(0, column).join(''), chars.slice(column, column + length).join(''), chars.slice(column + length).join('')];
}

// The match's column in its whole line (the text shown may be cut).
function lineColumn(m) {
  return m ? (m.offset ?? 0) + (m.column ?? 0) : 0;
}

function actionRow(className, path, open) {
  const row = document.createElement('div');
  row.className = `file-item ${className}`;
  row.dataset.path = path;
  row.setAttribute('role', 'button');
  row.tabIndex = -1;
  row.addEventListener('click', open);
  row.addEventListener('keydown', (event) => {
    if (event.target === row && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      open();
    }
  });
  return row;
}

// The rows for an answer; openAt(path, line, column) opens a file there.
export function searchRows(answer, openAt) {
  const rows = [];
  for (const file of answer.results) {
    const first = file.matches[0];
    const head = actionRow('search-file', file.path, () => openAt(file.path, first?.line ?? 1, lineColumn(first)));
    const name = document.createElement('span');
    name.className = 'file-name';
    name.title = file.path;
    name.textContent = file.path;
    head.append(name);
    rows.push(head);
    for (const m of file.matches) {
      const row = actionRow('search-line', file.path, () => openAt(file.path, m.line, lineColumn(m)));
      row.dataset.line = String(m.line);
      row.setAttribute('aria-label', `${file.path}, line ${m.line}: ${m.text}`);
      const number = document.createElement('span');
      number.className = 'search-line-number';
      number.textContent = String(m.line);
      const text = document.createElement('span');
      text.className = 'search-line-text';
      const [before, match, after] = splitAtMatch(String(m.text ?? ''), m.column ?? 0, m.length ?? 0);
      const mark = document.createElement('mark');
      mark.textContent = match;
      text.append(before, mark, after);
      row.append(number, text);
      rows.push(row);
    }
  }
  return rows;
}
