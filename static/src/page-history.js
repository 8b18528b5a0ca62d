// The folder and the open file in the page's URL, so Back, Forward, Reload
// and a shared link return there. A folder or file the user opens adds a
// history entry; the start-up pick, a rename and a file closed only correct
// the current one. Each entry made here carries its position (state.orviIndex), so a
// Back the user calls off (Stay on unsaved text) can be walked back.

import { placeFromSearch, searchFor } from './page-url.js';

export function trackHistory(page, { closeFile }) {
  let index = 0;
  // 'push' or 'replace' once a change waits for the end of the task, so a
  // folder and a file changed together make one entry.
  let pending = null;
  // While the page follows the URL (start-up, Back, Forward) or makes a
  // change that only corrects it, changes write no entry of their own.
  let following = false;
  let replacingOnly = false;
  // The position of the entry a called-off Back or Forward returns to.
  let returningTo = null;

  const place = () => ({ folder: page.currentDir(), file: page.currentFile() });
  const urlOf = (where) => location.pathname + searchFor(where, location.search) + location.hash;

  function write(how) {
    const url = urlOf(place());
    if (how === 'push' && url !== location.pathname + location.search + location.hash) {
      index += 1;
      history.pushState({ orviIndex: index }, '', url);
    } else {
      history.replaceState({ orviIndex: index }, '', url);
    }
  }

  function note(how) {
    if (following) return;
    if (replacingOnly) how = 'replace';
    if (pending === null) {
      queueMicrotask(() => {
        const how = pending;
        pending = null;
        write(how);
      });
    }
    if (pending !== 'push') pending = how;
  }

  page.onFolderChange(() => note('push'));
  // A file closed (deleted, say) is no place to come back to.
  page.onFileChange((path, cause) => note(cause === 'renamed' || path === '' ? 'replace' : 'push'));

  async function follow(target) {
    if (target.file !== page.currentFile()) {
      const opened = target.file ? await page.chooseFile(target.file) : await closeFile();
      if (!opened) return false;
    }
    if (target.folder !== page.currentDir()) page.loadFileList(target.folder);
    return true;
  }

  // Back or Forward again while a question is open: only the newest entry
  // reached is followed once the question is answered.
  let busy = false;
  let waiting = null;

  async function followWaiting() {
    busy = true;
    while (waiting) {
      const { to, search } = waiting;
      waiting = null;
      const from = index;
      following = true;
      let followed;
      try {
        followed = await follow(placeFromSearch(search));
      } finally {
        following = false;
      }
      if (followed && to !== null) index = to;
      if (waiting) continue;
      if (!followed && to !== null && to !== from) {
        // The user stayed: back to the entry just left, URL and all.
        returningTo = from;
        history.go(from - to);
      } else {
        history.replaceState({ orviIndex: index }, '', urlOf(place()));
      }
    }
    busy = false;
  }

  window.addEventListener('popstate', (event) => {
    const to = event.state && typeof event.state.orviIndex === 'number' ? event.state.orviIndex : null;
    if (returningTo !== null && to === returningTo) {
      returningTo = null;
      return;
    }
    waiting = { to, search: location.search };
    if (!busy) followWaiting();
  });

  return {
    // Lists the folder and opens the file the URL names; returns that place.
    start() {
      const target = placeFromSearch(location.search);
      if (history.state && typeof history.state.orviIndex === 'number') index = history.state.orviIndex;
      following = true;
      try {
        page.loadFileList(target.folder);
        if (target.file) page.openFile(target.file);
      } finally {
        following = false;
      }
      history.replaceState({ orviIndex: index }, '', urlOf(place()));
      return target;
    },
    // Runs fn, whose changes correct the current entry instead of adding one.
    replacing(fn) {
      replacingOnly = true;
      try {
        return fn();
      } finally {
        replacingOnly = false;
      }
    },
  };
}
