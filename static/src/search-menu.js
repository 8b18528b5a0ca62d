// The search button of both pages: a small menu of the editor's Find,
// Replace and Go to line, for screens without the keys (Ctrl-F, Shift-Ctrl-F,
// Alt-G). Its items carry data-command, the element's member to call.
// Arrow keys move between the items; Esc or a click elsewhere closes it.

export function setUpSearchMenu(editor, toggle, menu) {
  const items = () => [...menu.querySelectorAll('[role="menuitem"]')];

  function isOpen() {
    return !menu.hidden;
  }

  function close({ refocus = false } = {}) {
    if (!isOpen()) return;
    menu.hidden = true;
    toggle.setAttribute('aria-expanded', 'false');
    if (refocus) toggle.focus();
  }

  function open() {
    menu.hidden = false;
    toggle.setAttribute('aria-expanded', 'true');
    const first = items()[0];
    if (first) first.focus();
  }

  toggle.addEventListener('click', () => {
    if (isOpen()) close();
    else open();
  });

  menu.addEventListener('click', (event) => {
    const item = event.target.closest('[data-command]');
    if (!item) return;
    close();
    const command = item.dataset.command;
    // The element opens its dialog in the editor, which takes the focus.
    if (typeof editor[command] === 'function') editor[command]();
  });

  menu.addEventListener('keydown', (event) => {
    const list = items();
    const at = list.indexOf(document.activeElement);
    let next = null;
    if (event.key === 'ArrowDown') next = list[(at + 1) % list.length];
    else if (event.key === 'ArrowUp') next = list[(at - 1 + list.length) % list.length];
    else if (event.key === 'Home') next = list[0];
    else if (event.key === 'End') next = list[list.length - 1];
    else if (event.key === 'Escape') {
      event.preventDefault();
      close({ refocus: true });
      return;
    } else if (event.key === 'Tab') {
      close();
      return;
    }
    if (next) {
      event.preventDefault();
      next.focus();
    }
  });

  document.addEventListener('pointerdown', (event) => {
    if (isOpen() && !menu.contains(event.target) && !toggle.contains(event.target)) close();
  });
}
