// What both pages (index.html, index2.html) show and ask around the editor:
// the status line, the Save button, the unsaved marker and title, the
// questions before unsaved text would be lost and after a save the server
// refused because the file changed on disk. build.mjs inlines this module
// into each page's script as `var pageEditing`; it relies on the ids both
// pages give their elements: editor, status-line, save-button,
// unsaved-marker.

import { listenForChanges } from './change-events.js';
import { keepDrafts } from './drafts.js';
import { trackEditor } from './editor-state.js';
import { followDiskChanges } from './live-file.js';
import { showEditorStatus } from './page-status.js';

// The same kind of line for the page's other messages (the file list's).
export { statusWriter } from './page-status.js';
import { offerMissingFiles } from './missing-file.js';
import { resolveSaveConflicts } from './save-conflict.js';
import { confirmLeave, guardPageExit, showUnsaved } from './unsaved-guard.js';

// `baseTitle()`: the document title as the page sets it, without the
// unsaved mark. Returns what the page calls itself: confirmLeave() before
// it replaces the editor's text, startNew(path) for a file not on disk
// yet, showStatus(text, tone) for its own messages, createIfMissing(path)
// before it opens a path the user named as a new file, onDiskChange(fn) for
// the changes on disk, changingOpenFile() before a change of its own.
export function setUp({ baseTitle }) {
  const editor = document.getElementById('editor');
  const saveButton = document.getElementById('save-button');
  const renderUnsaved = showUnsaved(document.getElementById('unsaved-marker'), baseTitle);
  const statusLine = document.getElementById('status-line');
  const status = showEditorStatus(editor, statusLine);
  // A path with nothing on disk is not found, not an empty new file.
  editor.setAttribute('missing-file', 'not-found');
  const missing = offerMissingFiles(editor, statusLine);

  function render(state) {
    renderUnsaved(state.dirty);
    const hasPath = (editor.getAttribute('path') || '') !== '';
    saveButton.disabled = !hasPath || state.readOnly || state.saving || !(state.dirty || state.isNew);
  }
  const tracker = trackEditor(editor, render);

  // Enabled only once the element has loaded a file, so it is defined.
  saveButton.addEventListener('click', () => editor.save());
  guardPageExit(editor);
  resolveSaveConflicts(editor, status.show);
  // One stream of the server's changes for the whole page.
  const changeHooks = [];
  const onDiskChange = (fn) => changeHooks.push(fn);
  // The root element's data-change-feed says whether the page hears them.
  listenForChanges((change) => changeHooks.forEach((fn) => fn(change)), (state) => {
    document.documentElement.dataset.changeFeed = state;
  });
  const follower = followDiskChanges(editor, status.show, onDiskChange);
  keepDrafts(editor, status.show);
  render(tracker.state);

  return {
    confirmLeave: () => confirmLeave(editor),
    // The editor starts empty under `path`; nothing is written before the
    // first save. A click before the element's script ran waits for it.
    async startNew(path) {
      await customElements.whenDefined('code-editor');
      editor.startNew(path);
    },
    // After the page set another path: nothing is known of that file until
    // the element reports its load.
    opened() {
      tracker.reset();
      render(tracker.state);
      status.show('');
    },
    showStatus: status.show,
    // The path about to be opened starts as a new file if nothing is there
    // (a name typed for a new file), instead of being reported missing.
    createIfMissing: missing.createIfMissing,
    // fn(change) for every change the server reports beneath the content
    // directory ({ kind: 'resync' }: some may have been missed).
    onDiskChange,
    // Before the page itself replaces the open file: returns done(), to call
    // once the editor holds the new text (or the change failed).
    changingOpenFile: follower.changingOpenFile,
  };
}
