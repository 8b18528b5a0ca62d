// The open file follows the disk: when the change feed names it (or a
// folder above it, or asks for a resync) the page asks the server for the
// file's tag (HEAD) and compares it with the version the editor holds. The
// editor's own saves are thus no news. Otherwise:
//   clean editor   the file is loaded again at once (cursor, scroll and
//                  undo history kept), with a notice in the bar until the
//                  next key
//   unsaved text   a bar "Changed on disk": Compare (the disk version
//                  beside the editor's text, line by line), Reload (the
//                  editor's text stays in its undo history), Keep mine (the
//                  next save replaces the version shown, without asking)
//   gone           the bar says it was deleted, or moved and where to
// While a save runs the check waits for its answer.

import { choose } from './choice-dialog.js';
import { isWithin } from './change-events.js';
import { fileUrl } from './file-service.js';
import { diffView } from './diff-view.js';

function makeBar() {
  const bar = document.createElement('div');
  bar.id = 'disk-bar';
  bar.className = 'disk-bar';
  bar.setAttribute('role', 'status');
  bar.hidden = true;
  const text = document.createElement('span');
  text.className = 'disk-bar-text';
  const actions = document.createElement('span');
  actions.className = 'disk-bar-actions';
  bar.append(text, actions);
  return { bar, text, actions };
}

function button(label, style, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = `btn btn-sm btn-${style}`;
  b.textContent = label;
  b.addEventListener('click', onClick);
  return b;
}

// `show(text, tone)`: the page's status line.
export function followDiskChanges(editor, show, onChange) {
  const { bar, text, actions } = makeBar();
  const container = document.querySelector('.editor-container');
  if (container) container.before(bar);
  const pathNow = () => editor.getAttribute('path') || '';
  let saving = null;  // resolves when the running save has answered
  let changing = null;  // resolves when the page's own change of the file is done
  let running = false;
  let again = false;
  let gone = null;    // { moved: new path } once the disk lost the file
  let reloadedNotice = false;
  let reloading = false;

  editor.addEventListener('file-saving', () => {
    if (saving) return;
    let done;
    saving = new Promise((resolve) => { done = resolve; });
    const end = () => {
      editor.removeEventListener('file-saved', end);
      editor.removeEventListener('file-save-error', end);
      saving = null;
      done();
    };
    editor.addEventListener('file-saved', end);
    editor.addEventListener('file-save-error', end);
  });
  // Another file, or this one loaded again: the bar was about the old text.
  editor.addEventListener('file-loaded', () => hide());
  editor.addEventListener('text-change', () => {
    if (reloadedNotice && !reloading) hide();
  });

  function hide() {
    reloadedNotice = false;
    bar.hidden = true;
    actions.replaceChildren();
    gone = null;
  }

  function showBar(message, buttons) {
    text.textContent = message;
    actions.replaceChildren(...buttons);
    bar.hidden = false;
  }

  // The notice stays until the next key: the status line keeps what the
  // page's own actions report.
  async function reload(path) {
    reloading = true;
    try {
      await editor.reload();
    } finally {
      reloading = false;
    }
    if (pathNow() !== path) return;
    showBar(`Reloaded: "${path}" changed on disk`, [button('OK', 'outline-secondary', hide)]);
    reloadedNotice = true;
  }

  async function compare(path) {
    let response;
    try {
      response = await fetch(fileUrl(editor.apiUrl, path), { cache: 'no-store' });
    } catch {
      response = null;
    }
    if (!response || !response.ok || pathNow() !== path) return;
    const disk = await response.text();
    const tag = response.headers.get('ETag');
    const answer = await choose({
      id: 'compare-dialog',
      title: `"${path}" on disk and here`,
      message: 'Lines marked \u2212 are only on disk, + only in the editor.',
      details: diffView(disk, editor.getValue(), 'Lines on disk (−) and in the editor (+)'),
      choices: [
        { value: 'reload', label: 'Reload', style: 'outline-danger' },
        { value: 'mine', label: 'Keep mine', style: 'outline-primary' },
        { value: 'close', label: 'Close', style: 'primary' },
      ],
      cancel: 'close',
      focus: 'close',
    });
    if (pathNow() !== path) return;
    if (answer === 'reload') reload(path);
    else if (answer === 'mine') keepMine(tag);
  }

  function keepMine(tag) {
    editor.keepOver(tag);
    hide();
  }

  function showGone(path, movedTo) {
    gone = { moved: movedTo };
    const where = movedTo ? `moved on disk to "${movedTo}"` : 'deleted on disk';
    const message = editor.isDirty()
      ? `"${path}" was ${where}; your text is only here until you save it`
      : `"${path}" was ${where}`;
    show(message, 'warning');
    showBar(message, [button('OK', 'outline-secondary', hide)]);
  }

  async function checkOnce(movedTo) {
    const path = pathNow();
    if (!path) return;
    if (saving) await saving;
    while (changing) await changing;
    let response;
    try {
      response = await fetch(fileUrl(editor.apiUrl, path), { method: 'HEAD', cache: 'no-store' });
    } catch {
      return;
    }
    if (pathNow() !== path) return;
    if (response.status === 404) {
      if (editor.etag !== null || editor.isDirty()) showGone(path, movedTo);
      return;
    }
    if (!response.ok) return;
    const tag = response.headers.get('ETag');
    if (tag && tag === editor.etag) return;
    if (!editor.isDirty()) {
      await reload(path);
      return;
    }
    showBar('Changed on disk', [
      button('Compare', 'outline-secondary', () => compare(path)),
      button('Reload', 'outline-danger', () => reload(path)),
      button('Keep mine', 'outline-primary', () => keepMine(tag)),
    ]);
  }

  // One check at a time; changes meanwhile make one more.
  async function check(movedTo = null) {
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      do {
        again = false;
        await checkOnce(movedTo);
      } while (again);
    } finally {
      running = false;
    }
  }

  // The page itself replaces the open file (an upload over it) and loads it
  // again: checks wait until done(), so that change is no news. Returns done.
  function changingOpenFile() {
    let done;
    const own = new Promise((resolve) => { done = resolve; });
    changing = own;
    return () => {
      if (changing === own) changing = null;
      done();
    };
  }

  onChange((change) => {
    const path = pathNow();
    if (!path) return;
    if (change.kind === 'resync') {
      check();
    } else if (change.kind === 'moved' && isWithin(path, change.from)) {
      check(change.path + path.slice(change.from.length));
    } else if (isWithin(path, change.path)) {
      if (!gone || change.kind !== 'deleted') check();
    }
  });
  return { changingOpenFile };
}
