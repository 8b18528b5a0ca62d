// Tab indents in the editor, so it cannot also move the focus on. Esc
// first, then Tab (or Shift+Tab), leaves the editor as Tab leaves any other
// field; any other key in between cancels the Esc.

const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

export function allowLeavingWithTab(cm) {
  let leaving = false;
  cm.on('keydown', (_, event) => {
    if (event.key === 'Tab' && leaving && !event.ctrlKey && !event.altKey && !event.metaKey) {
      leaving = false;
      // CodeMirror leaves the key alone, so the browser moves the focus.
      event.codemirrorIgnore = true;
      return;
    }
    if (!MODIFIERS.has(event.key)) leaving = event.key === 'Escape';
  });
  cm.on('blur', () => { leaving = false; });
}
