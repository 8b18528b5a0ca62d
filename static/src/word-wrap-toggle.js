// The word-wrap button of both pages: a toggle (aria-pressed) remembered in
// local storage under "wordWrap" as "on" or "off", on unless stored "off",
// applied as the editor element's word-wrap attribute.

import { readSetting, storeSetting } from './stored-setting.js';

const WRAP_KEY = 'wordWrap';

export function setUpWordWrap(editor, button) {
  function apply(on) {
    editor.setAttribute('word-wrap', on ? 'true' : 'false');
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    button.classList.toggle('active', on);
  }

  apply(readSetting(WRAP_KEY) !== 'off');
  button.addEventListener('click', () => {
    const on = button.getAttribute('aria-pressed') !== 'true';
    storeSetting(WRAP_KEY, on ? 'on' : 'off');
    apply(on);
  });
}
