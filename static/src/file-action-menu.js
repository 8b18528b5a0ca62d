// The small menu of a list row's actions: a list of menu items beside the
// row's actions button, used with the mouse or the keys (ArrowUp/ArrowDown,
// Home/End, Enter or Space to choose, Escape or Tab to leave it). Leaving
// it puts the focus back on the row; one menu is open at a time.

let open = null;

export function closeMenu({ refocus = false } = {}) {
  if (!open) return;
  const { menu, owner, button, onOutside } = open;
  open = null;
  menu.remove();
  document.removeEventListener('pointerdown', onOutside, true);
  window.removeEventListener('resize', onOutside);
  if (button) delete button.dataset.open;
  if (refocus && owner.isConnected) owner.focus();
}

export const menuOpenFor = (owner) => open !== null && open.owner === owner;

// Opens the menu of `owner` (the row) below `anchor` (its button, or the
// row itself); `items` is [{ label, run, value }]. `button` is marked
// (data-open) while the menu is open.
export function openMenu({ owner, anchor, button, label, items }) {
  closeMenu();
  const menu = document.createElement('div');
  // Not Bootstrap's dropdown classes: its own key handling would take
  // these keys too.
  menu.className = 'file-action-menu';
  menu.setAttribute('role', 'menu');
  menu.setAttribute('aria-label', label);
  const entries = items.map(({ label: text, run, value }) => {
    const entry = document.createElement('button');
    entry.type = 'button';
    entry.className = 'file-action-menu-item';
    entry.setAttribute('role', 'menuitem');
    entry.tabIndex = -1;
    entry.textContent = text;
    if (value) entry.dataset.action = value;
    entry.addEventListener('click', (event) => {
      event.stopPropagation();
      closeMenu({ refocus: true });
      run();
    });
    return entry;
  });
  menu.append(...entries);

  const move = (to) => entries[(to + entries.length) % entries.length].focus();
  menu.addEventListener('keydown', (event) => {
    const at = entries.indexOf(document.activeElement);
    switch (event.key) {
      case 'ArrowDown': move(at + 1); break;
      case 'ArrowUp': move(at - 1); break;
      case 'Home': move(0); break;
      case 'End': move(entries.length - 1); break;
      case 'Escape':
      case 'Tab':
        closeMenu({ refocus: true });
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
  });

  // A press on the button itself is left to its click, which closes it.
  // The context-menu key that opened it must not open the browser's own.
  menu.addEventListener('contextmenu', (event) => event.preventDefault());

  const onOutside = (event) => {
    if (event.type === 'resize') closeMenu();
    else if (!menu.contains(event.target) && !(button && button.contains(event.target))) closeMenu();
  };
  document.addEventListener('pointerdown', onOutside, true);
  window.addEventListener('resize', onOutside);
  open = { menu, owner, button, onOutside };
  if (button) button.dataset.open = '';

  // Fixed to the window, so the list's own scrolling box does not clip it.
  document.body.append(menu);
  const spot = anchor.getBoundingClientRect();
  const size = menu.getBoundingClientRect();
  const left = Math.max(4, Math.min(spot.right - size.width, window.innerWidth - size.width - 4));
  const below = spot.bottom + 2;
  const top = below + size.height <= window.innerHeight - 4 ? below : Math.max(4, spot.top - size.height - 2);
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  entries[0].focus();
}
