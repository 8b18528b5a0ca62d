// Moving around the file browser page: the filter of the folder listed,
// finding by name across the tree, the folder and file in the page's URL,
// the file list at phone width and the list's keys. Set up by index.html
// with its `page` object; returns what the page's start-up uses:
// start() lists the folder and opens the file the URL names (and returns
// that place), replacing(fn) runs a change that corrects the URL without a
// history entry of its own.

import { statusRow } from './entry-row.js';
import { applyFilter } from './list-filter.js';
import { focusRow, handleListKeys, setTabStop, shownRows } from './list-keys.js';
import { findByName, findSummary, resultRow } from './find-results.js';
import { searchInFiles, searchRows, searchSummary } from './search-results.js';
import { icon } from './nav-icons.js';
import { trackHistory } from './page-history.js';
import { parentOf } from './file-action-paths.js';
import { setUpPhoneSidebar } from './phone-sidebar.js';

function filterBar() {
  const bar = document.createElement('div');
  bar.className = 'file-filter-bar';
  const field = document.createElement('input');
  field.type = 'text';
  field.id = 'file-filter';
  field.className = 'form-control form-control-sm';
  field.placeholder = 'Filter';
  field.autocomplete = 'off';
  field.spellcheck = false;
  field.setAttribute('aria-label', 'Filter this folder');
  field.title = 'Filter this folder; Enter finds in all folders';
  const find = document.createElement('button');
  find.type = 'button';
  find.id = 'file-find';
  find.className = 'btn btn-sm btn-outline-secondary';
  find.setAttribute('aria-label', 'Find in all folders');
  find.title = 'Find in all folders (Enter)';
  find.append(icon('search'));
  const search = document.createElement('button');
  search.type = 'button';
  search.id = 'file-search';
  search.className = 'btn btn-sm btn-outline-secondary';
  search.setAttribute('aria-label', 'Search inside files');
  search.title = 'Search inside the files of this folder (Shift+Enter)';
  search.append(icon('text'));
  bar.append(field, find, search);
  return { bar, field, find, search };
}

function findHeading() {
  const box = document.createElement('div');
  box.id = 'find-heading';
  box.className = 'find-heading';
  box.hidden = true;
  const summary = document.createElement('div');
  summary.className = 'find-summary';
  summary.setAttribute('role', 'status');
  const heading = document.createElement('div');
  heading.className = 'find-count';
  const notice = document.createElement('div');
  notice.className = 'find-notice';
  summary.append(heading, notice);
  const back = document.createElement('button');
  back.type = 'button';
  back.id = 'find-back';
  back.className = 'btn btn-sm btn-outline-secondary find-back';
  const text = document.createElement('span');
  text.textContent = 'Back to the folder';
  back.append(icon('back'), text);
  box.append(summary, back);
  return { box, heading, notice, back };
}

export function setUp(page) {
  const list = page.fileList;
  const sidebar = list.closest('.sidebar');
  list.tabIndex = -1;

  const { bar, field, find, search } = filterBar();
  const results = findHeading();
  list.before(bar, results.box);

  // Set when the results of a search stand in the list's place; a newer
  // search or listing makes an older answer stale.
  let finding = false;
  let findSeq = 0;
  // After a folder opened from the list, its first row takes the focus.
  let focusNextListing = false;

  const inList = () => list.contains(document.activeElement);

  function focusFirst() {
    const first = shownRows(list)[0];
    if (first) focusRow(list, first);
    else list.focus();
  }

  function openFolder(path) {
    focusNextListing = true;
    page.loadFileList(path);
  }

  function endFinding() {
    finding = false;
    findSeq += 1;
    results.box.hidden = true;
  }

  function backToFolder() {
    const refocus = inList() || results.box.contains(document.activeElement);
    endFinding();
    field.value = '';
    focusNextListing = refocus;
    page.loadFileList(page.currentDir());
  }

  async function findAll() {
    const text = field.value.trim();
    if (!text) {
      field.focus();
      return;
    }
    const seq = ++findSeq;
    finding = true;
    results.heading.textContent = `Looking for "${text}"…`;
    results.notice.textContent = '';
    results.box.hidden = false;
    list.replaceChildren(statusRow('Finding...', 'text-muted'));
    let answer;
    try {
      answer = await findByName(text);
    } catch (err) {
      if (seq !== findSeq) return;
      results.heading.textContent = `Could not look for "${text}"`;
      list.replaceChildren(statusRow(err.message, 'text-danger'));
      return;
    }
    if (seq !== findSeq) return;
    const { heading, notice } = findSummary(answer, text);
    results.heading.textContent = heading;
    results.notice.textContent = notice;
    const open = (path, isDir) => (isDir ? openFolder(path) : page.chooseFile(path));
    const rows = answer.results.map((r) => resultRow(r, open));
    rows.forEach((row) => row.classList.toggle('active', row.dataset.path === page.currentFile()));
    list.replaceChildren(...rows);
    setTabStop(list);
  }

  // Opens a found file with the cursor on the line (asking first about
  // unsaved text, as any other file).
  async function openAt(path, line, column) {
    const editor = page.editor;
    const same = path === page.currentFile();
    let settle;
    const loaded = new Promise((resolve) => { settle = resolve; });
    const onLoad = (event) => { if (event.detail?.path === path) settle(true); };
    const onError = (event) => { if (event.detail?.path === path) settle(false); };
    editor.addEventListener('file-loaded', onLoad);
    editor.addEventListener('file-load-error', onError);
    try {
      if (!(await page.chooseFile(path))) return;
      if (!same && !(await loaded)) return;
      if (typeof editor.goToLine === 'function') editor.goToLine(line, column);
    } finally {
      editor.removeEventListener('file-loaded', onLoad);
      editor.removeEventListener('file-load-error', onError);
    }
  }

  // The lines holding the field's text in the files beneath the folder
  // listed; they stand in the list's place as found names do.
  async function searchAll() {
    const text = field.value.trim();
    if (!text) {
      field.focus();
      return;
    }
    const dir = page.currentDir();
    const seq = ++findSeq;
    finding = true;
    results.heading.textContent = `Searching for "${text}"…`;
    results.notice.textContent = '';
    results.box.hidden = false;
    list.replaceChildren(statusRow('Searching...', 'text-muted'));
    let answer;
    try {
      answer = await searchInFiles(text, dir);
    } catch (err) {
      if (seq !== findSeq) return;
      results.heading.textContent = `Could not search for "${text}"`;
      list.replaceChildren(statusRow(err.message, 'text-danger'));
      return;
    }
    if (seq !== findSeq) return;
    const { heading, notice } = searchSummary(answer, text, dir);
    results.heading.textContent = heading;
    results.notice.textContent = notice;
    list.replaceChildren(...searchRows(answer, openAt));
    setTabStop(list);
  }

  // Found entries are not filtered: the text found them already.
  function refilter() {
    if (!finding) applyFilter(list, field.value.trim());
    setTabStop(list, inList() ? document.activeElement.closest('.file-item') : null);
  }

  page.onItem((item, entry) => {
    item.dataset.name = entry.name;
  });
  page.onListShown(() => {
    // The search text is no filter of the listing that ends the search.
    if (finding) field.value = '';
    endFinding();
    refilter();
    if (focusNextListing) {
      focusNextListing = false;
      const focus = document.activeElement;
      if (focus === document.body || focus === null || sidebar.contains(focus)) focusFirst();
    }
  });
  page.onFolderChange(() => {
    field.value = '';
    focusNextListing = focusNextListing || inList();
  });

  field.addEventListener('input', refilter);
  field.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      if (event.shiftKey) searchAll();
      else findAll();
    } else if (event.key === 'Escape' && (field.value !== '' || finding)) {
      event.preventDefault();
      if (finding) backToFolder();
      else {
        field.value = '';
        refilter();
      }
    } else if (event.key === 'ArrowDown') {
      const first = shownRows(list)[0];
      if (first) {
        event.preventDefault();
        focusRow(list, first);
      }
    }
  });
  find.addEventListener('click', findAll);
  search.addEventListener('click', searchAll);
  results.back.addEventListener('click', backToFolder);

  handleListKeys(list, {
    up() {
      if (finding) backToFolder();
      else if (page.currentDir() !== '') openFolder(parentOf(page.currentDir()));
    },
  });
  list.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && finding && !event.defaultPrevented) {
      event.preventDefault();
      backToFolder();
    }
  });

  const phone = setUpPhoneSidebar({
    sidebar,
    toolbar: document.querySelector('.editor-toolbar'),
    header: sidebar.querySelector('.sidebar-header'),
    showing() {
      const row = shownRows(list).find((r) => r.tabIndex === 0) ?? shownRows(list)[0];
      if (row) focusRow(list, row);
      else field.focus();
    },
  });

  // The page marks the open file's row (found ones too) as active.
  page.onFileChange((path) => {
    // The open file's row becomes the Tab stop, unless the focus is on another.
    setTabStop(list, inList() ? document.activeElement.closest('.file-item') : null);
    if (path) phone.hide();
  });

  const closeFile = async () => {
    if (typeof page.editor.close !== 'function') return true;
    if (!(await page.editing.confirmLeave())) return false;
    page.editor.close();
    page.showCurrent('');
    return true;
  };
  return trackHistory(page, { closeFile });
}
