// A modal question with a few answers, as a native <dialog> shown by
// modal-dialog.js: the rest of the page is inert while it is open, Tab stays
// among its buttons, Escape gives the cancelling answer, and the focus goes
// back where it was once it is answered.

import { showModal } from './modal-dialog.js';

let dialogs = 0;

// Resolves with the `value` of the chosen answer, or `cancel` for Escape.
//   id        the dialog element's id, while it is open
//   title     its heading; message: the text below it
//   choices   [{ value, label, style }]; style: a Bootstrap button variant
//   focus     the value of the answer that has the focus first
//   details   optional: a node shown between the message and the answers
export function choose({ id, title, message, choices, cancel, focus, details = null }) {
  const n = ++dialogs;
  const dialog = document.createElement('dialog');
  dialog.id = id;
  dialog.className = 'choice-dialog';
  dialog.setAttribute('aria-labelledby', `choice-dialog-title-${n}`);
  dialog.setAttribute('aria-describedby', `choice-dialog-message-${n}`);

  const heading = document.createElement('h2');
  heading.id = `choice-dialog-title-${n}`;
  heading.className = 'choice-dialog-title';
  heading.textContent = title;
  const text = document.createElement('p');
  text.id = `choice-dialog-message-${n}`;
  text.className = 'choice-dialog-message';
  text.textContent = message;
  const actions = document.createElement('div');
  actions.className = 'choice-dialog-actions';
  for (const choice of choices) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `btn btn-sm btn-${choice.style || 'outline-secondary'}`;
    button.dataset.choice = choice.value;
    button.textContent = choice.label;
    if (choice.value === focus) button.autofocus = true;
    button.addEventListener('click', () => dialog.close(choice.value));
    actions.append(button);
  }
  dialog.append(heading, text, ...(details ? [details] : []), actions);

  return showModal(dialog, (returned) => {
    const chosen = choices.find((choice) => choice.value === returned);
    return chosen ? chosen.value : cancel;
  });
}
