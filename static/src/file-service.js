// The file endpoint as both builds of <code-editor> use it: GET and POST
// <api-url>?path=<content path>, a 404 for a file that does not exist yet,
// and the texts the elements show or report when loading or saving fails.
// GET answers the file's entity tag in ETag; a POST that carries it in
// If-Match (or If-None-Match: * for a file that did not exist) is refused
// with 412 when the file changed meanwhile, and changes nothing.

export const DEFAULT_API_URL = '/api/file';

// The query parameter that names a content path. The whole path is one URI
// component: "/", spaces, "&", "#", "?" and "%" are all percent-encoded.
export function pathQuery(path) {
  return `path=${encodeURIComponent(path)}`;
}

// The endpoint's URL for a content path; an api-url that already carries a
// query gets the path as a further parameter.
export function fileUrl(apiUrl, path) {
  const separator = apiUrl.includes('?') ? '&' : '?';
  return `${apiUrl}${separator}${pathQuery(path)}`;
}

// The request that saves `body` (text or bytes) as the file's whole
// content. `condition` makes it conditional: { ifMatch: '"<tag>"' } to save
// only over that version, { ifNoneMatch: '*' } to save only if the file
// still does not exist; without one the file is replaced whatever it holds.
export function saveRequest(body, condition = {}) {
  const headers = { 'Content-Type': 'text/plain' };
  if (condition.ifMatch) headers['If-Match'] = condition.ifMatch;
  else if (condition.ifNoneMatch) headers['If-None-Match'] = condition.ifNoneMatch;
  return { method: 'POST', headers, body };
}

// The answer to a save whose condition no longer held.
export const STATUS_CONFLICT = 412;

// The text of anything thrown: its message, or the value itself.
export function errorText(error) {
  return error && error.message ? error.message : String(error);
}

// "HTTP <status>: <status text>" of a refused answer.
export function statusLine(response) {
  return `HTTP ${response.status}: ${response.statusText}`;
}

// The reason a refused answer gives: its body as plain text, or, for an
// empty or unreadable body, "HTTP <status>".
export async function refusalReason(response) {
  let body = '';
  try {
    body = await response.text();
  } catch {
    // An unreadable body is reported like an empty one.
  }
  return body || `HTTP ${response.status}`;
}

export function loadFailure(reason) {
  return `Failed to load file: ${reason}`;
}

export function saveFailure(reason) {
  return `Failed to save file: ${reason}`;
}

// Why an element refuses to save a path whose text it never loaded: what it
// holds is another file's text (or none).
export const SAVE_REFUSED_UNLOADED = saveFailure('the file could not be loaded');
export const SAVE_REFUSED_LOADING = saveFailure('the file is still loading');
// A path with nothing under it, opened where a missing file is no new one.
export const SAVE_REFUSED_MISSING = saveFailure('the file is not on disk (create it first)');
export const missingNotice = (path) => `Not found: "${path}" is not on disk`;
// A binary file, an image, or text above the write limit.
export const SAVE_REFUSED_READ_ONLY = saveFailure('the file is read-only');
