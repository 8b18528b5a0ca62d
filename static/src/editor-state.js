// What the pages show of the <code-editor> element, gathered from its
// events: whether it holds unsaved edits, whether its file may be saved
// (not read-only), whether that file is new (not on disk yet), whether a
// save is under way.
//
// The element reports its unsaved state with dirty-change. An element that
// does not (one without discard()) is asked with isDirty() a few times a
// second instead, so the marker and the guards still see typed text.

const POLL_MS = 250;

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

  const askDirty = () => typeof editor.isDirty === 'function' && editor.isDirty();

  editor.addEventListener('dirty-change', (event) => update({ dirty: !!(event.detail && event.detail.dirty) }));
  editor.addEventListener('file-loaded', (event) => {
    const detail = event.detail || {};
    update({ dirty: false, readOnly: detail.readOnly === true, isNew: detail.kind === 'new' });
  });
  editor.addEventListener('file-saving', () => update({ saving: true }));
  editor.addEventListener('file-saved', () => update({ saving: false, isNew: false, dirty: askDirty() }));
  editor.addEventListener('file-save-error', () => update({ saving: false }));
  editor.addEventListener('file-save-conflict', () => update({ saving: false }));

  customElements.whenDefined('code-editor').then(() => {
    if (typeof editor.discard === 'function') return;
    setInterval(() => update({ dirty: askDirty() }), POLL_MS);
  });

  return {
    get state() { return { ...state }; },
    // For a page that opened another file: the element's events tell what
    // it is once it has loaded.
    reset(changes = {}) { update({ dirty: false, readOnly: false, isNew: false, ...changes }); },
  };
}
