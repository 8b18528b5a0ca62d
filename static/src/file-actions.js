// What the file list offers beyond opening: rename or move, delete, new
// folder, upload (the picker, or files dropped on the list) and download.
// Set up by the file browser page (index.html) with its `page` object;
// build.mjs inlines this module there as `var fileActions`.
//
// Every row gets an actions handle opening its menu; on a focused row F2
// renames, Delete deletes, and Shift+F10 or the context-menu key opens the
// menu. The header gets "New folder" and "Upload files" beside Refresh.
// What an action did, or why not, goes to the line under the list
// (page.showListMessage), not beside the open file's name. setUp returns
// newFile(), which asks for a new file's name (the page's "New").

import { icon } from './file-action-icons.js';
import { closeMenu, menuOpenFor, openMenu } from './file-action-menu.js';
import { baseName } from './file-action-paths.js';
import { downloadUrl } from './file-action-requests.js';
import { deleteItem } from './file-action-delete.js';
import { newFile } from './file-action-new-file.js';
import { newFolder } from './file-action-new-folder.js';
import { renameOrMove } from './file-action-rename.js';
import { droppedFiles, uploadFiles } from './file-action-upload.js';

// The browser's own download; the server names the file as well.
function download(path) {
  const link = document.createElement('a');
  link.href = downloadUrl(path);
  link.download = baseName(path);
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

function iconButton({ id, name, label }) {
  const button = document.createElement('button');
  button.type = 'button';
  button.id = id;
  button.className = 'btn btn-sm btn-outline-secondary file-action-button';
  button.title = label;
  button.setAttribute('aria-label', label);
  button.append(icon(name));
  return button;
}

function addHeaderButtons(page, act) {
  const picker = document.createElement('input');
  picker.type = 'file';
  picker.multiple = true;
  picker.hidden = true;
  picker.id = 'upload-input';
  picker.setAttribute('aria-label', 'Files to upload');
  picker.addEventListener('change', () => {
    const files = [...picker.files];
    // Emptied so that choosing the same file again is a change too.
    picker.value = '';
    uploadFiles(page, files);
  });

  const folderButton = iconButton({ id: 'new-folder', name: 'newFolder', label: 'New folder' });
  folderButton.addEventListener('click', () => act(newFolder));
  const uploadButton = iconButton({ id: 'upload-files', name: 'upload', label: 'Upload files' });
  uploadButton.addEventListener('click', () => picker.click());

  const group = document.createElement('div');
  group.className = 'file-action-buttons';
  group.append(folderButton, uploadButton, picker);
  const refresh = document.getElementById('refresh-files');
  refresh.before(group);
}

export function setUp(page) {
  const { fileList } = page;
  // An action that fails where nothing expects it still tells the user.
  async function act(action, ...args) {
    try {
      await action(page, ...args);
    } catch (error) {
      page.showListMessage(`Failed: ${error.message}`, 'error');
    }
  }
  // Rows made by the page carry their entry; a row of another list (found
  // elsewhere in the tree) is read from its data attributes.
  const entries = new WeakMap();
  const entryOf = (row) => entries.get(row) ?? {
    path: row.dataset.path,
    name: baseName(row.dataset.path),
    isDir: row.dataset.isDir === 'true',
  };

  function openRowMenu(row, anchor) {
    const entry = entryOf(row);
    const items = [
      { value: 'rename', label: 'Rename or move\u2026', run: () => act(renameOrMove, entry) },
      { value: 'delete', label: 'Delete\u2026', run: () => act(deleteItem, entry) },
    ];
    if (!entry.isDir) items.push({ value: 'download', label: 'Download', run: () => download(entry.path) });
    openMenu({
      owner: row,
      anchor: anchor ?? row.querySelector('.file-row-actions') ?? row,
      button: row.querySelector('.file-row-actions'),
      label: `Actions for ${entry.name}`,
      items,
    });
  }

  page.onItem((row, entry) => {
    entries.set(row, entry);
    row.setAttribute('aria-keyshortcuts', 'F2 Delete Shift+F10');
    // For the pointer only, and so no control of its own: the row is a
    // button, whose content assistive technology reads as plain text, and
    // the keys above reach the same menu.
    const handle = document.createElement('span');
    handle.className = 'file-row-actions';
    handle.title = `Actions for ${entry.name}`;
    handle.setAttribute('aria-hidden', 'true');
    handle.append(icon('actions'));
    handle.addEventListener('click', (event) => {
      // Not a click on the row, which would open the entry.
      event.stopPropagation();
      if (menuOpenFor(row)) closeMenu({ refocus: true });
      else openRowMenu(row);
    });
    row.append(handle);
  });

  // A new list replaces the rows a menu belongs to.
  page.onListShown(() => closeMenu());
  fileList.addEventListener('scroll', () => closeMenu());

  const rowOf = (target) => (target instanceof Element ? target.closest('.file-item[data-path]') : null);

  fileList.addEventListener('keydown', (event) => {
    const row = rowOf(event.target);
    if (!row || event.target !== row || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === 'F2' && !event.shiftKey) act(renameOrMove, entryOf(row));
    else if (event.key === 'Delete' && !event.shiftKey) act(deleteItem, entryOf(row));
    else if ((event.key === 'F10' && event.shiftKey) || event.key === 'ContextMenu') openRowMenu(row);
    else return;
    event.preventDefault();
  });

  // A right click opens the row's menu where the pointer is. After the
  // keys above the browser sends this too, to the row or the open menu.
  fileList.addEventListener('contextmenu', (event) => {
    const row = rowOf(event.target);
    if (!row) return;
    event.preventDefault();
    if (menuOpenFor(row)) return;
    const at = new DOMRect(event.clientX, event.clientY, 0, 0);
    openRowMenu(row, { getBoundingClientRect: () => at });
  });

  openOnLongPress(fileList, rowOf, (row, at) => {
    if (!menuOpenFor(row)) openRowMenu(row, { getBoundingClientRect: () => at });
  });
  addHeaderButtons(page, act);
  listenForDrops(page);
  return { newFile: () => act(newFile) };
}

// A finger held on a row opens its menu instead of the entry: after
// LONG_PRESS_MS without moving, the menu opens where the finger is, and
// the click that ends the press is swallowed.
const LONG_PRESS_MS = 500;
const LONG_PRESS_SLACK_PX = 10;

function openOnLongPress(list, rowOf, open) {
  let press = null;
  let swallowClick = false;
  const cancel = () => {
    if (press) clearTimeout(press.timer);
    press = null;
  };
  list.addEventListener('pointerdown', (event) => {
    cancel();
    const row = rowOf(event.target);
    if (!row || event.pointerType !== 'touch') return;
    const at = new DOMRect(event.clientX, event.clientY, 0, 0);
    press = {
      x: event.clientX,
      y: event.clientY,
      timer: setTimeout(() => {
        press = null;
        swallowClick = true;
        open(row, at);
      }, LONG_PRESS_MS),
    };
  });
  list.addEventListener('pointermove', (event) => {
    if (press && Math.hypot(event.clientX - press.x, event.clientY - press.y) > LONG_PRESS_SLACK_PX) cancel();
  });
  list.addEventListener('pointerup', cancel);
  list.addEventListener('pointercancel', cancel);
  list.addEventListener('click', (event) => {
    if (!swallowClick) return;
    swallowClick = false;
    event.preventDefault();
    event.stopPropagation();
  }, true);
  // A press that opened the menu ends in no click when the finger moved
  // onto the menu: the next press starts afresh.
  list.addEventListener('pointerdown', () => { if (!press) swallowClick = false; }, true);
}

// Files dropped on the list go into the folder it shows; the list is
// highlighted while files are dragged over it.
function listenForDrops(page) {
  const { fileList } = page;
  const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  const highlight = (on) => fileList.classList.toggle('file-drop-target', on);

  for (const type of ['dragenter', 'dragover']) {
    fileList.addEventListener(type, (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
      highlight(true);
    });
  }
  fileList.addEventListener('dragleave', (event) => {
    if (!fileList.contains(event.relatedTarget)) highlight(false);
  });
  fileList.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    highlight(false);
    const { files, folders } = droppedFiles(event.dataTransfer);
    uploadFiles(page, files, folders);
  });
}
