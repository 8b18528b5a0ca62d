// What the pages show of the <code-editor> element, gathered from its
// events: whether it holds unsaved edits, whether its file may be saved
// (not read-only), whether that file is new (not on disk yet), whether a
// save is under way.

export function trackEditor(editor, onChange) {
  const state = { dirty: false, readOnly: false, isNew: false, saving: false };

  function update(changes) {
    let changed = false;
    for (const [key, value] of Object.entries(changes)) {
      if (state[key] !== value) {
        state[key] = value;
        changed = true;
      }
    }
    if (changed) onChange({ ...state });
  }

  editor.addEventListener('dirty-change', (event) => update({ dirty: !!(event.detail && event.detail.dirty) }));
  editor.addEventListener('file-loaded', (event) => {
    const detail = event.detail || {};
    update({ dirty: false, readOnly: detail.readOnly === true, isNew: detail.kind === 'new' });
  });
  // A file that could not be loaded cannot be saved either, unless the
  // editor kept its text (a failed reload).
  editor.addEventListener('file-load-error', () => update({ readOnly: editor.readOnly === true }));
  editor.addEventListener('file-saving', () => update({ saving: true }));
  // Edits typed while the save ran keep the editor dirty; dirty-change
  // says so.
  editor.addEventListener('file-saved', () => update({ saving: false, isNew: false }));
  editor.addEventListener('file-save-error', () => update({ saving: false }));
  editor.addEventListener('file-save-conflict', () => update({ saving: false }));

  return {
    get state() { return { ...state }; },
    // For a page that opened another file: the element's events tell what
    // it is once it has loaded.
    reset() { update({ dirty: false, readOnly: false, isNew: false }); },
  };
}
