// The page's place in its URL: the folder listed and the file open, as
// ?folder=DIR&file=PATH, either left out when empty. Other parameters of
// the URL are kept as they are. "/" is left unescaped so that a shared link
// reads as a path.
import { parentOf } from './file-action-paths.js';

function cleanPath(path) {
  return (path ?? '').replace(/^\/+|\/+$/g, '');
}

// The search part ('' or '?...') for `place` ({folder, file}), keeping the
// parameters of `search` other than folder and file.
export function searchFor(place, search = '') {
  const params = new URLSearchParams(search);
  params.delete('folder');
  params.delete('file');
  if (place.folder) params.set('folder', place.folder);
  if (place.file) params.set('file', place.file);
  const text = params.toString().replace(/%2F/gi, '/');
  return text ? '?' + text : '';
}

// The place a URL's search part names. A link that names only a file opens
// that file's folder too.
export function placeFromSearch(search) {
  const params = new URLSearchParams(search);
  const file = cleanPath(params.get('file'));
  const folder = params.has('folder') ? cleanPath(params.get('folder')) : parentOf(file);
  return { folder, file };
}
