// The header controls both pages (index.html, index2.html) share: the colour
// theme with its button, the voice button, the word-wrap toggle and the
// search menu. build.mjs inlines this module into each page's script as
// `var pageControls`, so the pages stay self-contained; it relies on the ids
// both pages give their elements: editor, theme-toggle, theme-icon,
// voice-toggle, voice-icon, wrap-toggle, search-toggle, search-menu.
//
// The icons are drawn by page-icons.css after their data-icon; the glyphs
// stay as the icons' text.

import { setUpSearchMenu } from './search-menu.js';
import { readSetting, storeSetting } from './stored-setting.js';
import { setUpWordWrap } from './word-wrap-toggle.js';
import { setUpPreviewView } from './preview-view.js';

const THEME_KEY = 'theme';
const ICON_DARK = '\u{1F319}';          // 🌙
const ICON_LIGHT = '\u2600\uFE0F';       // ☀️
const ICON_MIC = '\u{1F3A4}';            // 🎤
const ICON_STOP = '\u23F9\uFE0F';        // ⏹️

// Wires the theme and voice buttons. Returns what each page calls itself:
// applyPreferredTheme() (the stored theme, else the system preference) at
// start-up, and followParentTheme() on the page that takes its theme from
// a framing shell.
export function setUp() {
  const root = document.documentElement;
  const editor = document.getElementById('editor');
  const themeIcon = document.getElementById('theme-icon');
  const voiceToggle = document.getElementById('voice-toggle');
  const voiceIcon = document.getElementById('voice-icon');

  // --- Theme -------------------------------------------------------------

  function getPreferredTheme() {
    const stored = readSetting(THEME_KEY);
    if (stored !== null) return stored;
    return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  }

  function applyTheme(theme) {
    root.setAttribute('data-bs-theme', theme);
    storeSetting(THEME_KEY, theme);
    editor.setAttribute('theme', theme);
    themeIcon.textContent = theme === 'dark' ? ICON_DARK : ICON_LIGHT;
    themeIcon.dataset.icon = theme === 'dark' ? 'dark' : 'light';
  }

  document.getElementById('theme-toggle').addEventListener('click', function () {
    applyTheme(root.getAttribute('data-bs-theme') === 'dark' ? 'light' : 'dark');
  });

  // The Orvi OS shell frames the page and pushes its theme. Only the actual
  // parent of a framed page may do that; any other window that holds a
  // reference to us (an opener, a sibling frame) is ignored.
  function followParentTheme() {
    window.addEventListener('message', function (event) {
      if (window.parent === window || event.source !== window.parent) return;
      const data = event.data;
      if (!data || typeof data !== 'object') return;
      if (data.type !== 'orvi-os-theme' || typeof data.theme !== 'string') return;
      applyTheme(data.theme);
    });
  }

  // --- Voice -------------------------------------------------------------

  voiceToggle.addEventListener('click', function () {
    // Both builds of the element take dictation; a host page with another
    // element gets nothing from the button.
    if (typeof editor.toggleVoiceRecording === 'function') {
      editor.toggleVoiceRecording();
    }
  });

  editor.addEventListener('voice-state-change', function (event) {
    const recording = !!(event.detail && event.detail.isRecording === true);
    voiceToggle.classList.toggle('recording', recording);
    voiceIcon.textContent = recording ? ICON_STOP : ICON_MIC;
    voiceIcon.dataset.icon = recording ? 'stop' : 'mic';
  });

  // --- Editor ------------------------------------------------------------

  setUpPreviewView(editor, document.getElementById('view-toggle'));
  setUpWordWrap(editor, document.getElementById('wrap-toggle'));
  setUpSearchMenu(editor, document.getElementById('search-toggle'), document.getElementById('search-menu'));

  return {
    applyPreferredTheme() {
      applyTheme(getPreferredTheme());
    },
    followParentTheme,
  };
}
