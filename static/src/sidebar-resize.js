// The file list's width: a handle on the sidebar's edge drags it (pointer)
// or moves it in steps (arrow keys, Home and End on the focused handle),
// between a narrow and a wide bound; the width is remembered in the
// browser. At phone width the list covers the editor and has no handle.
import { readSetting, storeSetting } from './stored-setting.js';

const WIDTH_KEY = 'orvi-sidebar-width';
export const MIN_WIDTH = 180;
const STEP = 24;
// At most this share of the window.
const MAX_SHARE = 0.6;

// The width to use for `wanted` in a window `windowWidth` wide.
export function clampWidth(wanted, windowWidth) {
  const max = Math.max(MIN_WIDTH, Math.floor(windowWidth * MAX_SHARE));
  return Math.round(Math.min(Math.max(wanted, MIN_WIDTH), max));
}

export function setUp(sidebar) {
  const handle = document.createElement('div');
  handle.className = 'sidebar-resizer';
  handle.tabIndex = 0;
  handle.setAttribute('role', 'separator');
  handle.setAttribute('aria-orientation', 'vertical');
  handle.setAttribute('aria-label', 'Width of the file list');
  handle.title = 'Drag to change the width of the file list';
  sidebar.after(handle);

  const apply = (wanted, remember) => {
    const width = clampWidth(wanted, window.innerWidth);
    // A property, not the width itself: the phone layout sets its own.
    sidebar.style.setProperty('--sidebar-width', `${width}px`);
    handle.setAttribute('aria-valuenow', String(width));
    handle.setAttribute('aria-valuemin', String(MIN_WIDTH));
    handle.setAttribute('aria-valuemax', String(clampWidth(Infinity, window.innerWidth)));
    if (remember) storeSetting(WIDTH_KEY, String(width));
  };
  const stored = Number(readSetting(WIDTH_KEY));
  if (stored > 0) apply(stored, false);
  else apply(sidebar.getBoundingClientRect().width || 250, false);

  handle.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    handle.setPointerCapture(event.pointerId);
    const left = sidebar.getBoundingClientRect().left;
    const move = (e) => apply(e.clientX - left, false);
    const end = (e) => {
      apply(e.clientX - left, true);
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', end);
      handle.removeEventListener('pointercancel', end);
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', end);
    handle.addEventListener('pointercancel', end);
  });
  handle.addEventListener('keydown', (event) => {
    const now = sidebar.getBoundingClientRect().width;
    const next = { ArrowLeft: now - STEP, ArrowRight: now + STEP, Home: MIN_WIDTH, End: Infinity }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    apply(next, true);
  });
  return { handle };
}
