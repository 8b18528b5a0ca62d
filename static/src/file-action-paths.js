// Content paths ("a/b/c.md", "" for the root) as the list's actions and
// the page's URL need them.

export const parentOf = (path) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');

export const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);

export const joinPath = (dir, name) => (dir ? `${dir}/${name}` : name);

// True when `path` is `item` or lies beneath the folder `item`.
export const isAtOrBelow = (path, item) => path === item || path.startsWith(`${item}/`);

// Where `path` is after `from` moved to `to`, or null when the move did not
// take it along.
export function pathAfterMove(path, from, to) {
  if (!path || !isAtOrBelow(path, from)) return null;
  return to + path.slice(from.length);
}
