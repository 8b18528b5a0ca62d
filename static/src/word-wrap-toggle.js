// The word-wrap button of both pages: a toggle (aria-pressed) remembered in
// local storage under "wordWrap" as "on" or "off", on unless stored "off",
// applied as the editor element's word-wrap attribute.

const WRAP_KEY = 'wordWrap';

function readStored() {
  try {
    return localStorage.getItem(WRAP_KEY);
  } catch (err) {
    return null; // storage can be unavailable, e.g. in a sandboxed frame
  }
}

function store(value) {
  try {
    localStorage.setItem(WRAP_KEY, value);
  } catch (err) {
    // Not remembered; the setting still applies to this view.
  }
}

export function setUpWordWrap(editor, button) {
  function apply(on) {
    editor.setAttribute('word-wrap', on ? 'true' : 'false');
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    button.classList.toggle('active', on);
  }

  apply(readStored() !== 'off');
  button.addEventListener('click', () => {
    const on = button.getAttribute('aria-pressed') !== 'true';
    store(on ? 'on' : 'off');
    apply(on);
  });
}
