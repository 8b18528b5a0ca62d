// At phone width the sidebar is hidden to leave the width to the editor; a
// "Files" button at the start of the toolbar shows it over the editor. It
// goes away when a file is chosen, on Esc, on its close button or a tap
// beside it, and the focus returns to the button.

import { icon } from './nav-icons.js';

const PHONE = '(max-width: 576px)';

// `label` names a button that shows only an icon.
function button(className, label) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = className;
  if (label) {
    b.setAttribute('aria-label', label);
    b.title = label;
  }
  return b;
}

// `showing()` is called after the list is shown, to put the focus in it.
export function setUpPhoneSidebar({ sidebar, toolbar, header, showing }) {
  if (!sidebar.id) sidebar.id = 'file-sidebar';
  const phone = window.matchMedia(PHONE);

  const toggle = button('btn btn-sm btn-outline-secondary files-toggle');
  toggle.id = 'files-toggle';
  toggle.setAttribute('aria-controls', sidebar.id);
  toggle.setAttribute('aria-expanded', 'false');
  const text = document.createElement('span');
  text.textContent = 'Files';
  toggle.append(icon('files'), text);
  toolbar.prepend(toggle);

  const close = button('btn btn-sm btn-outline-secondary files-close', 'Close the file list');
  close.setAttribute('aria-controls', sidebar.id);
  close.append(icon('close'));
  header.append(close);

  const isShown = () => sidebar.classList.contains('files-shown');

  function show() {
    sidebar.classList.add('files-shown');
    toggle.setAttribute('aria-expanded', 'true');
    showing();
  }

  function hide({ focusToggle = true } = {}) {
    if (!isShown()) return;
    sidebar.classList.remove('files-shown');
    toggle.setAttribute('aria-expanded', 'false');
    if (focusToggle && phone.matches) toggle.focus();
  }

  toggle.addEventListener('click', () => (isShown() ? hide() : show()));
  close.addEventListener('click', () => hide());
  sidebar.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !event.defaultPrevented && isShown() && phone.matches) {
      event.preventDefault();
      hide();
    }
  });
  // A row's menu and the questions are drawn outside the sidebar but
  // belong to it.
  document.addEventListener('pointerdown', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (isShown() && phone.matches && target && !sidebar.contains(target) && !toggle.contains(target)
      && !target.closest('dialog, [role="menu"]')) {
      hide({ focusToggle: false });
    }
  });
  phone.addEventListener('change', () => {
    if (!phone.matches) hide({ focusToggle: false });
  });

  return { hide, isShown };
}
