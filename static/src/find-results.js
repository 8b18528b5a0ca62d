// Finding files and folders by name across the whole tree (GET /api/find
// from the root) and the rows that show what was found, by path.
import { entryIcon, entryMeta } from './entry-row.js';
import { endpointUrl } from './file-action-requests.js';

export function findUrl(text) {
  return endpointUrl('find', { path: '', q: text });
}

const CUT_NOTICES = {
  entries: 'Stopped after looking at 100,000 entries',
  time: 'Stopped after 2 seconds',
};

// What the heading over the results says: {heading, notice} ('' for none).
export function findSummary(answer, text) {
  const count = answer.results.length;
  const heading = count === 0
    ? `No file or folder named like "${text}"`
    : `${count} ${count === 1 ? 'match' : 'matches'} for "${text}"`;
  let notice = '';
  if (answer.cut) {
    notice = answer.cut_reason === 'results'
      ? `Showing the first ${count} matches`
      : CUT_NOTICES[answer.cut_reason] ?? 'Not every folder was looked at';
  }
  return { heading, notice };
}

// The JSON answer of a find or a search, or an Error whose message is the
// reason the server gave (`failing` names the step otherwise).
export async function fetchResults(url, failing) {
  const response = await fetch(url);
  if (!response.ok) {
    const reason = (await response.text().catch(() => '')).trim();
    throw new Error(reason || `${failing} (HTTP ${response.status})`);
  }
  const answer = await response.json();
  if (!answer || !Array.isArray(answer.results)) throw new Error(`${failing}: the answer holds no results`);
  return answer;
}

// The server's answer, or an Error whose message is the reason it gave.
export async function findByName(text) {
  const answer = await fetchResults(findUrl(text), 'Finding failed');
  return {
    results: answer.results.filter((r) => r && typeof r.path === 'string' && r.path !== ''),
    cut: answer.cut === true,
    cut_reason: answer.cut_reason ?? null,
  };
}

// A row like the list's own (icon, name, size or arrow), naming the entry
// by its path: the folders above in a muted colour, then its name.
export function resultRow(result, open) {
  const isDir = result.is_dir === true;
  const name = typeof result.name === 'string' && result.name ? result.name : result.path.split('/').pop();
  const row = document.createElement('div');
  row.className = 'file-item find-result' + (isDir ? ' directory' : '');
  row.dataset.path = result.path;
  row.dataset.name = name;
  if (isDir) row.dataset.isDir = 'true';
  row.setAttribute('role', 'button');
  row.tabIndex = -1;

  const label = document.createElement('span');
  label.className = 'file-name';
  label.title = result.path;
  label.append(entryIcon(isDir));
  const above = result.path.slice(0, result.path.length - name.length);
  if (above) {
    const dir = document.createElement('span');
    dir.className = 'find-dir';
    dir.textContent = above;
    label.append(dir);
  }
  // The folders above give way first: the name stays readable.
  const own = document.createElement('span');
  own.className = 'find-name';
  own.textContent = name;
  label.append(own);

  row.append(label, entryMeta(isDir, result.size));

  row.addEventListener('click', () => open(result.path, isDir));
  row.addEventListener('keydown', (event) => {
    if (event.target === row && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      open(result.path, isDir);
    }
  });
  return row;
}
