// Shows a question built as a native <dialog> modally: the rest of the page
// is inert while it is open, Escape closes it, and once it closes it is
// removed and the focus goes back where it was (inside the editor's shadow
// tree too).

// The element that has the focus, looked for through open shadow roots.
function focusedElement() {
  let element = document.activeElement;
  while (element && element.shadowRoot && element.shadowRoot.activeElement) {
    element = element.shadowRoot.activeElement;
  }
  return element;
}

// Resolves with answer(returnValue) once `dialog` closes. The dialog is
// open when this returns, so the caller may then move the focus inside it.
export function showModal(dialog, answer) {
  const previous = focusedElement();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      dialog.remove();
      if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus();
      resolve(answer(dialog.returnValue));
    }, { once: true });
    document.body.append(dialog);
    dialog.showModal();
  });
}
