// Unsaved text kept in the browser (IndexedDB), so a closed tab, a crash
// or a power cut loses nothing: per file, the text, the tag of the version
// it was based on and the time. Written as the user types, coalesced
// (DRAFT_DELAY_MS after the last change, and when the page is hidden),
// never on the key's own path; removed once the text is saved or back to
// what is on disk. Opening a file with a draft offers "Restore unsaved
// changes from HH:MM" (Compare first when the file changed on disk since)
// or "Discard". Drafts older than MAX_AGE_MS go first, then the oldest
// beyond MAX_DRAFTS or MAX_TOTAL_CHARS; a text above MAX_DRAFT_CHARS is not
// kept.

import { choose } from './choice-dialog.js';
import { diffView } from './diff-view.js';

export const DRAFT_DELAY_MS = 500;
export const MAX_AGE_MS = 30 * 24 * 3600 * 1000;
export const MAX_DRAFTS = 100;
export const MAX_DRAFT_CHARS = 2 * 1024 * 1024;
export const MAX_TOTAL_CHARS = 16 * 1024 * 1024;

const DB_NAME = 'orvi-drafts';
const STORE = 'drafts';

// Which drafts to drop: too old first, then the oldest beyond the budgets.
//   drafts: [{ path, text, savedAt }]; returns the paths to delete.
export function draftsToDrop(drafts, now) {
  const drop = [];
  const kept = [];
  for (const d of drafts) (now - d.savedAt > MAX_AGE_MS ? drop : kept).push(d);
  kept.sort((a, b) => b.savedAt - a.savedAt);
  let total = 0;
  kept.forEach((d, i) => {
    total += d.text.length;
    if (i >= MAX_DRAFTS || total > MAX_TOTAL_CHARS) drop.push(d);
  });
  return drop.map((d) => d.path);
}

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

let opening = null;
function database() {
  if (!opening) {
    opening = new Promise((resolve, reject) => {
      const open = indexedDB.open(DB_NAME, 1);
      open.onupgradeneeded = () => open.result.createObjectStore(STORE, { keyPath: 'path' });
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
  }
  return opening;
}

async function store(mode) {
  const db = await database();
  return db.transaction(STORE, mode).objectStore(STORE);
}

export const draftStore = {
  async get(path) { return request((await store('readonly')).get(path)); },
  async put(draft) { await request((await store('readwrite')).put(draft)); },
  async remove(path) { await request((await store('readwrite')).delete(path)); },
  async all() { return request((await store('readonly')).getAll()); },
};

async function prune() {
  const drop = draftsToDrop(await draftStore.all(), Date.now());
  for (const path of drop) await draftStore.remove(path);
}

const clock = (ms) => {
  const d = new Date(ms);
  const two = (n) => String(n).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
};

// `show(text, tone)`: the page's status line.
export function keepDrafts(editor, show) {
  if (typeof indexedDB === 'undefined') return;
  let timer = null;
  let asking = false;
  const pathNow = () => editor.getAttribute('path') || '';

  async function write() {
    timer = null;
    const path = pathNow();
    // While the draft is offered, nothing may replace it.
    if (!path || editor.readOnly || asking) return;
    try {
      if (!editor.isDirty()) {
        await draftStore.remove(path);
        return;
      }
      const text = editor.getValue();
      if (text.length > MAX_DRAFT_CHARS) return;
      await draftStore.put({ path, text, etag: editor.etag, savedAt: Date.now() });
      await prune();
    } catch (error) {
      // No storage (private window, quota): the editor works as before.
      console.error('Draft not kept:', error);
    }
  }
  const schedule = () => {
    if (timer === null) timer = setTimeout(write, DRAFT_DELAY_MS);
    else {
      clearTimeout(timer);
      timer = setTimeout(write, DRAFT_DELAY_MS);
    }
  };
  const flush = () => {
    if (timer === null) return;
    clearTimeout(timer);
    write();
  };

  editor.addEventListener('text-change', schedule);
  editor.addEventListener('dirty-change', schedule);
  editor.addEventListener('file-saved', (event) => {
    if (event.detail && event.detail.current) draftStore.remove(event.detail.path).catch(() => {});
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flush();
  });
  window.addEventListener('pagehide', flush);

  editor.addEventListener('file-loaded', async (event) => {
    const { path, kind } = event.detail || {};
    if (asking || (kind !== 'text' && kind !== 'new')) return;
    let draft;
    try {
      draft = await draftStore.get(path);
    } catch {
      return;
    }
    if (!draft || pathNow() !== path || editor.isDirty()) return;
    const disk = editor.getValue();
    if (draft.text === disk) {
      draftStore.remove(path).catch(() => {});
      return;
    }
    const changedSince = (draft.etag || null) !== (editor.etag || null);
    asking = true;
    let answer;
    try {
      answer = await choose({
        id: 'draft-dialog',
        title: `Restore unsaved changes from ${clock(draft.savedAt)}`,
        message: changedSince
          ? `"${path}" has text typed here at ${clock(draft.savedAt)} that was never saved, and the file changed on disk since. ` +
            'Lines marked \u2212 are only on disk, + only in the unsaved text.'
          : `"${path}" has text typed here at ${clock(draft.savedAt)} that was never saved.`,
        details: changedSince ? diffView(disk, draft.text, 'Lines on disk (\u2212) and in the unsaved text (+)') : null,
        choices: [
          { value: 'restore', label: 'Restore', style: 'primary' },
          { value: 'discard', label: 'Discard', style: 'outline-danger' },
        ],
        // Escape loses nothing: the text comes back, unsaved.
        cancel: 'restore',
        focus: 'restore',
      });
    } finally {
      asking = false;
    }
    if (pathNow() !== path) return;
    if (answer === 'restore') {
      editor.restoreText(draft.text);
      show(`Restored the unsaved changes from ${clock(draft.savedAt)}: not saved yet`, 'info');
    } else if (answer === 'discard') {
      draftStore.remove(path).catch(() => {});
    }
  });
}
