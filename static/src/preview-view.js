// The view button of both pages: the text with its preview beside it (the
// default), the text alone, or the preview alone; each press moves to the
// next. Remembered in local storage under "previewView" and applied as the
// editor element's preview and preview-only attributes (which show only
// for markdown files).

import { readSetting, storeSetting } from './stored-setting.js';

const VIEW_KEY = 'previewView';

export const VIEWS = [
  { value: 'split', label: 'View: text and preview (press for the text alone)', icon: 'view-split' },
  { value: 'text', label: 'View: text alone (press for the preview alone)', icon: 'view-text' },
  { value: 'preview', label: 'View: preview alone (press for text and preview)', icon: 'view-preview' },
];

export function storedView() {
  const value = readSetting(VIEW_KEY);
  return VIEWS.some((v) => v.value === value) ? value : 'split';
}

export function nextView(value) {
  const i = VIEWS.findIndex((v) => v.value === value);
  return VIEWS[(i + 1) % VIEWS.length].value;
}

export function setUpPreviewView(editor, button) {
  const icon = button.querySelector('[data-icon]');
  function apply(value) {
    const view = VIEWS.find((v) => v.value === value);
    editor.setAttribute('preview', value === 'text' ? 'false' : 'true');
    editor.setAttribute('preview-only', value === 'preview' ? 'true' : 'false');
    button.dataset.view = value;
    button.title = view.label;
    button.setAttribute('aria-label', view.label);
    if (icon) icon.dataset.icon = view.icon;
  }
  apply(storedView());
  button.addEventListener('click', () => {
    const value = nextView(button.dataset.view);
    storeSetting(VIEW_KEY, value);
    apply(value);
  });
}
