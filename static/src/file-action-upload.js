// Files from the picker or dropped on the list, uploaded one after another
// into the folder listed when they came (fixed at the drop or pick, not when
// their turn comes). A name that is taken asks before replacing. Each file
// has an item under the list (file-action-upload-list.js) with its progress
// and a Cancel button; the line under the list says which file goes and, at
// the end, what each batch uploaded (named by its folder, the summaries of
// batches queued together side by side), what was cancelled, and every file
// that was not uploaded, with the reason.

import { choose } from './choice-dialog.js';
import { joinPath } from './file-action-paths.js';
import { reloadList } from './file-action-list.js';
import { UPLOAD_LIMIT, UPLOAD_LIMIT_TEXT, isAlreadyExists, upload } from './file-action-requests.js';
import { addUpload } from './file-action-upload-list.js';
import { hasUnsaved } from './unsaved-guard.js';

// Why `file` is not even sent, or null.
export function uploadSizeProblem(file) {
  return file.size > UPLOAD_LIMIT ? `too large to upload (the limit is ${UPLOAD_LIMIT_TEXT})` : null;
}

// 'replace', 'skip', 'replace-all' or 'skip-all' (the last two only when
// more files follow).
function askReplace(path, more) {
  const choices = [
    { value: 'replace', label: 'Replace', style: 'danger' },
    { value: 'skip', label: 'Skip', style: 'outline-secondary' },
  ];
  if (more) {
    choices.push({ value: 'replace-all', label: 'Replace all', style: 'outline-danger' },
      { value: 'skip-all', label: 'Skip all', style: 'outline-secondary' });
  }
  return choose({
    id: 'replace-dialog',
    title: `Replace "${path}"?`,
    message: `A file "${path}" exists already. Replace it with the one uploaded? The file it replaces cannot be brought back.`,
    choices,
    cancel: 'skip',
    focus: 'skip',
  });
}

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

function summary({ dir, uploaded, skipped, cancelled, failures }) {
  const parts = [uploaded > 0 ? `Uploaded ${plural(uploaded, 'file', 'files')}` : 'Nothing uploaded'];
  if (skipped > 0) parts.push(`${skipped} skipped`);
  let text = parts.join(', ');
  if (cancelled.length > 0) text += `. Cancelled: ${cancelled.join(', ')}`;
  if (failures.length > 0) text += `. Not uploaded: ${failures.join('; ')}`;
  return dir === '' ? text : `${dir}: ${text}`;
}

// `items`: the files' items under the list, made when they were queued.
async function uploadBatch(page, dir, files, items, folders) {
  const failures = folders.map((name) => `${name}: a folder (only files can be uploaded)`);
  const cancelled = [];
  let uploaded = 0;
  let skipped = 0;
  // Set by "Replace all" (true) or "Skip all" (false).
  let always = null;

  for (const [i, file] of files.entries()) {
    const item = items[i];
    if (item.signal.aborted) {
      cancelled.push(file.name);
      continue;
    }
    const tooLarge = uploadSizeProblem(file);
    if (tooLarge) {
      failures.push(`${file.name}: ${tooLarge}`);
      item.done();
      continue;
    }
    const path = joinPath(dir, file.name);
    const progress = files.length === 1 ? '' : ` ${i + 1} of ${files.length}:`;
    page.showListMessage(`Uploading${progress} ${file.name}\u2026`, 'busy');
    item.sending();
    const send = (replace) => upload(path, file, { replace, signal: item.signal, onProgress: item.progress });
    // Replacing the open file and loading it again is the page's own change,
    // not one to report as made on disk.
    const ownChangeDone = path === page.currentFile() ? page.editing.changingOpenFile() : () => {};
    try {
      let answer = await send(false);
      if (isAlreadyExists(answer)) {
        let replace = always;
        if (replace === null) {
          const choice = await askReplace(path, i < files.length - 1);
          replace = choice === 'replace' || choice === 'replace-all';
          if (choice.endsWith('-all')) always = replace;
        }
        if (!replace) {
          skipped += 1;
          continue;
        }
        answer = await send(true);
      }
      if (answer.cancelled) {
        cancelled.push(file.name);
        continue;
      }
      if (!answer.ok) {
        failures.push(`${file.name}: ${answer.reason}`);
        continue;
      }
      uploaded += 1;
      // Unsaved text stays; its save meets the conflict question instead.
      // Awaited: the load's own report would clear what the status line says.
      if (path === page.currentFile() && !hasUnsaved(page.editor)) await page.editor.reload();
    } finally {
      item.done();
      ownChangeDone();
    }
  }

  done.push({ text: summary({ dir, uploaded, skipped, cancelled, failures }), failed: failures.length > 0 });
  showSummaries(page);
  if (page.currentDir() === dir) await reloadList(page, dir);
}

// One batch at a time: a drop while another uploads waits for it.
let queue = Promise.resolve();
let waiting = 0;
// The summaries of the batches since the queue was last idle.
let done = [];

function showSummaries(page) {
  page.showListMessage(done.map((d) => d.text).join(' · '), done.some((d) => d.failed) ? 'error' : 'ok');
}

// `folders`: the names of dropped folders, which are not uploaded. The
// folder is the one listed now.
export function uploadFiles(page, files, folders = []) {
  const batch = [...files];
  const dir = page.currentDir();
  if (batch.length === 0 && folders.length === 0) return queue;
  if (waiting === 0) done = [];
  waiting += 1;
  const items = batch.map((file) => addUpload(page, file));
  queue = queue.then(() => uploadBatch(page, dir, batch, items, folders)).catch((error) => {
    for (const item of items) item.done();
    done.push({ text: `Upload to ${dir || 'the root'} failed: ${error.message}`, failed: true });
    showSummaries(page);
  }).finally(() => {
    waiting -= 1;
  });
  return queue;
}

// The files and the folder names of a drop. Read at once: the browser
// empties the DataTransfer when the drop handler returns.
export function droppedFiles(transfer) {
  const files = [];
  const folders = [];
  const items = [...(transfer.items ?? [])].filter((item) => item.kind === 'file');
  if (items.length === 0) return { files: [...(transfer.files ?? [])], folders };
  for (const item of items) {
    const entry = typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory) {
      folders.push(entry.name);
      continue;
    }
    const file = item.getAsFile();
    if (file) files.push(file);
  }
  return { files, folders };
}
