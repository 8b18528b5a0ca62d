// Shows a question built as a native <dialog> modally: the rest of the page
// is inert while it is open, Escape closes it, and once it closes it is
// removed and the focus goes back where it was (inside the editor's shadow
// tree too), unless it was moved elsewhere since.

// The element that has the focus, looked for through open shadow roots.
function focusedElement() {
  let element = document.activeElement;
  while (element && element.shadowRoot && element.shadowRoot.activeElement) {
    element = element.shadowRoot.activeElement;
  }
  return element;
}

// Where the focus goes back to: the element focused before, or, when the
// page drew it again while the dialog was open (a list row after a change
// on disk), the element of the same kind and path that took its place.
function returnTarget(previous) {
  if (!previous || previous.isConnected) return previous;
  const path = previous.dataset?.path;
  const kind = previous.classList[0];
  if (path === undefined || !kind) return null;
  return document.querySelector(`${previous.localName}.${CSS.escape(kind)}[data-path="${CSS.escape(path)}"]`);
}

// Resolves with answer(returnValue) once `dialog` closes. The dialog is
// open when this returns, so the caller may then move the focus inside it.
export function showModal(dialog, answer) {
  const previous = focusedElement();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      // This runs a task after the dialog closed: a focus the user moved
      // elsewhere meanwhile (a click, a key on a busy machine) stays there.
      const now = focusedElement();
      const left = !now || now === document.body || now === previous || dialog.contains(now);
      dialog.remove();
      const target = left ? returnTarget(previous) : null;
      if (target && typeof target.focus === 'function') target.focus();
      resolve(answer(dialog.returnValue));
    }, { once: true });
    document.body.append(dialog);
    dialog.showModal();
  });
}
