// The file endpoints behind the list's actions. Each call resolves with
// { ok, status, reason }: `reason` is the server's own plain-text answer
// (shown to the user verbatim), or what kept the request from being
// answered. Nothing here throws.

// Sizes above this are refused by the server before it reads a byte; the
// page refuses them before sending any.
export const UPLOAD_LIMIT = 512 * 1024 * 1024;
export const UPLOAD_LIMIT_TEXT = '512 MiB';

// encodeURIComponent rather than URLSearchParams: the server decodes
// percent escapes only, so a "+" must not stand for a space.
export function endpointUrl(endpoint, params = {}) {
  const query = Object.entries(params)
    .filter(([, value]) => value !== undefined && value !== null)
    .map(([key, value]) => `${key}=${encodeURIComponent(value)}`)
    .join('&');
  return `/api/${endpoint}${query ? `?${query}` : ''}`;
}

async function send(method, endpoint, params, init = {}) {
  let response;
  try {
    response = await fetch(endpointUrl(endpoint, params), { method, cache: 'no-store', ...init });
  } catch {
    return { ok: false, status: 0, reason: 'The server could not be reached' };
  }
  let text = '';
  try {
    text = await response.text();
  } catch {
    // The status alone has to do.
  }
  return { ok: response.ok, status: response.status, text, reason: text.trim() || `HTTP ${response.status}` };
}

// { ok, info: { name, path, is_dir, size, entries, entries_cut } }
export async function info(path) {
  const answer = await send('GET', 'info', { path });
  if (!answer.ok) return answer;
  try {
    return { ...answer, info: JSON.parse(answer.text) };
  } catch {
    return { ...answer, ok: false, reason: 'The server sent no readable answer' };
  }
}

export const remove = (path) => send('POST', 'delete', { path });

export const makeFolder = (path) => send('POST', 'mkdir', { path });

export const move = (path, to, { replace = false } = {}) =>
  send('POST', 'move', { path, to, replace: replace ? '1' : undefined });

// The browser streams the File from disk; the page never holds its bytes.
// XMLHttpRequest rather than fetch: it reports the bytes sent as they go.
//   onProgress(sent, total)  as the body goes out
//   signal                   an AbortSignal: aborting stops the request
//                            mid-body, and the answer is { cancelled: true }
// The server names the file only once the whole body is on disk, so a
// request stopped short leaves nothing behind.
export function upload(path, file, { replace = false, onProgress = null, signal = null } = {}) {
  return new Promise((resolve) => {
    const cancelled = { ok: false, status: 0, cancelled: true, reason: 'Cancelled' };
    if (signal?.aborted) {
      resolve(cancelled);
      return;
    }
    const request = new XMLHttpRequest();
    const stop = () => request.abort();
    const settle = (answer) => {
      signal?.removeEventListener('abort', stop);
      resolve(answer);
    };
    request.open('POST', endpointUrl('upload', { path, replace: replace ? '1' : undefined }));
    request.setRequestHeader('content-type', 'application/octet-stream');
    if (onProgress) request.upload.addEventListener('progress', (event) => onProgress(event.loaded, file.size));
    request.addEventListener('load', () => {
      const text = request.responseText ?? '';
      const { status } = request;
      settle({ ok: status >= 200 && status < 300, status, text, reason: text.trim() || `HTTP ${status}` });
    });
    request.addEventListener('error', () => settle({ ok: false, status: 0, reason: 'The server could not be reached' }));
    request.addEventListener('abort', () => settle(cancelled));
    signal?.addEventListener('abort', stop);
    request.send(file);
  });
}

export const downloadUrl = (path) => endpointUrl('download', { path });

// The server's answer to a name that is taken by a file it may replace.
export const isAlreadyExists = (answer) => answer.status === 409 && answer.reason === 'Already exists';
