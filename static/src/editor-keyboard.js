// Tab in the editor. Reached with Tab from the control before it (the
// header, the toolbar), the editor is one stop of the page's Tab order:
// Tab and Shift+Tab go on, and nothing is typed, until the user works in
// the text (any other key, or a click in it). From then on Tab indents
// with spaces (a selection: its lines), and Esc first, then Tab (or
// Shift+Tab), leaves the editor as Tab leaves any other field; any other
// key in between cancels the Esc.

const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

// Whether Tab is held down (pressed, not yet let go): a focus that comes
// then came by the Tab order, not from a click or the page's script.
let tabDown = false;
let listening = false;
function followTabPresses() {
  if (listening) return;
  listening = true;
  window.addEventListener('keydown', (event) => { tabDown = event.key === 'Tab'; }, true);
  window.addEventListener('keyup', () => { tabDown = false; }, true);
  window.addEventListener('pointerdown', () => { tabDown = false; }, true);
}

// Spaces to the next indent stop, or the selected lines indented: the
// editor indents with spaces, so Tab types no tab character either.
export function indentWithSpaces(cm) {
  if (cm.somethingSelected()) cm.indentSelection('add');
  else cm.execCommand('insertSoftTab');
}

export function allowLeavingWithTab(cm) {
  followTabPresses();
  let leaving = false;
  let passing = false;
  cm.on('focus', () => { passing = tabDown; });
  cm.on('mousedown', () => { passing = false; });
  cm.on('keydown', (_, event) => {
    const plainTab = event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey;
    if (plainTab && (leaving || passing)) {
      leaving = false;
      // CodeMirror leaves the key alone, so the browser moves the focus.
      event.codemirrorIgnore = true;
      return;
    }
    if (!MODIFIERS.has(event.key)) {
      leaving = event.key === 'Escape';
      passing = false;
    }
  });
  cm.on('blur', () => {
    leaving = false;
    passing = false;
  });
}
