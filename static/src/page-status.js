// The status line of both pages (an element with role="status"): what the
// last save did and every failure with the server's reason. The element
// reports each of these as an event on itself. Why a file is shown
// read-only, or failed to load, the element's own notice says above the
// text: the line does not say it again.

const TONES = {
  info: 'text-body-secondary',
  busy: 'text-body-secondary',
  ok: 'text-success-emphasis',
  warning: 'text-warning-emphasis',
  error: 'text-danger-emphasis',
};

export const NEW_FILE_NOTICE = 'New file: not on disk until saved';

function clock(date) {
  const two = (n) => String(n).padStart(2, '0');
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

// show(text, tone) for a line of messages: one of TONES' colours, the text
// also as its title (a narrow line cuts it), data-tone "" while empty.
export function statusWriter(line) {
  return function show(text, tone = 'info') {
    line.textContent = text;
    line.title = text;
    line.dataset.tone = text ? tone : '';
    line.classList.remove(...Object.values(TONES));
    if (text) line.classList.add(TONES[tone] || TONES.info);
  };
}

export function showEditorStatus(editor, line) {
  const show = statusWriter(line);

  const detailOf = (event) => event.detail || {};

  editor.addEventListener('file-saving', () => show('Saving\u2026', 'busy'));
  // "Saved" only while the editor holds what was saved.
  let savedAt = null;
  editor.addEventListener('file-saved', (event) => {
    savedAt = clock(new Date());
    if (detailOf(event).current === false) show(`Written at ${savedAt}; edits made since are not on disk yet`, 'info');
    else show(`Saved at ${savedAt}`, 'ok');
  });
  editor.addEventListener('dirty-change', (event) => {
    if (detailOf(event).dirty && line.dataset.tone === 'ok' && savedAt) {
      show(`Changed since the save at ${savedAt}`, 'info');
    }
  });
  editor.addEventListener('file-save-error', (event) => {
    show(detailOf(event).error || 'Failed to save file', 'error');
  });
  // The refusal's own reason comes with file-save-error, just before.
  editor.addEventListener('file-save-conflict', () => {
    if (line.dataset.tone !== 'error') show('Save refused: the file changed on disk', 'error');
  });
  // A failure the element shows in its notice (all but a failed reload of
  // the text it keeps) is not said twice.
  editor.addEventListener('file-load-error', (event) => {
    const error = detailOf(event).error || 'Failed to load file';
    const noticed = typeof editor.readOnlyReason === 'function' && editor.readOnlyReason() === error;
    show(noticed ? '' : error, 'error');
  });
  editor.addEventListener('voice-error', (event) => {
    show(detailOf(event).message || 'Voice: failed', 'error');
  });
  // The same file loaded again (it changed on disk) keeps what the line
  // says, unless that was about the file's earlier state.
  let loadedPath = null;
  editor.addEventListener('file-loaded', (event) => {
    const { path, readOnly, reason, kind } = detailOf(event);
    const again = path === loadedPath;
    loadedPath = path;
    // The element's notice gives a read-only file's reason.
    if (readOnly && reason) show('');
    else if (readOnly) show('Read-only', 'warning');
    else if (kind === 'new') show(NEW_FILE_NOTICE);
    else if (!again || line.dataset.tone === 'warning' || line.dataset.tone === 'error') show('');
  });

  return { show };
}
