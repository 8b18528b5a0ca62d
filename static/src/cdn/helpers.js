// Small decisions of the CDN <code-editor> kept apart from the DOM so that
// they can be tested under Node.

export const MENU_WIDTH_ALLOWANCE = 180;
export const MENU_HEIGHT_ALLOWANCE = 300;

// Offset of the context menu from the element's top-left corner. The menu's
// size is not measured: a fixed allowance decides whether it would overflow,
// and then it is pulled back by a little more than that allowance.
export function contextMenuPosition(clientX, clientY, rect) {
  let left = clientX - rect.left;
  let top = clientY - rect.top;
  if (left + MENU_WIDTH_ALLOWANCE > rect.width) left = rect.width - 190;
  if (top + MENU_HEIGHT_ALLOWANCE > rect.height) top = rect.height - 310;
  return { left, top };
}

// The text to insert for a final transcription at column `ch` of `lineText`,
// or null when nothing is to be inserted. Dictated words are joined to a
// preceding word by one space.
export function transcriptionInsertion(text, lineText, ch) {
  if (typeof text !== 'string' || text.trim() === '') return null;
  const needsSpace = ch > 0 && lineText.charAt(ch - 1) !== ' ';
  return needsSpace ? ` ${text}` : text;
}

export const VOICE_CONTEXT_LENGTH = 1000;

export function voiceContext(text) {
  return text == null ? '' : String(text).slice(0, VOICE_CONTEXT_LENGTH);
}

// The theme a toggle switches to: the other explicit one, or from "auto"
// (and anything else) the opposite of what the element shows now.
export function nextTheme(theme, dark) {
  if (theme === 'dark') return 'light';
  if (theme === 'light') return 'dark';
  return dark ? 'light' : 'dark';
}

// Context-menu voice actions: [mode, style].
export const VOICE_ACTIONS = {
  'voice-transcribe': ['transcribe', ''],
  'voice-spellcheck': ['enhance', 'spellcheck'],
  'voice-prose': ['enhance', 'prose'],
  'voice-technical': ['enhance', 'technical'],
};
