// A modal question that wants a line of text (a name, a path), as a native
// <dialog> shown by modal-dialog.js like choice-dialog.js: the page is inert
// while it is open, Enter confirms, Escape cancels, and the focus goes back
// where it was. A text that `check` finds a problem with keeps the dialog
// open with the reason below the field, and so does one that `submit`
// (the action itself, run while the dialog waits) fails with: the text
// stays as typed, to be corrected.

import { showModal } from './modal-dialog.js';

let dialogs = 0;

// Resolves with the text confirmed (trimmed), or null when cancelled.
//   id         the dialog element's id, while it is open
//   title      its heading; label: the field's label
//   value      the text the field starts with
//   selection  [start, end] selected at first (default: all of it)
//   confirm    the confirming button's label
//   check      fn(text) -> the reason it cannot be used, or null
//   submit     async fn(text) -> the reason it failed, or null once done;
//              meanwhile the field is read-only and the dialog stays
export function askText({
  id, title, label, value = '', selection, confirm = 'OK', check = () => null, submit = async () => null,
}) {
  const n = ++dialogs;
  const dialog = document.createElement('dialog');
  dialog.id = id;
  dialog.className = 'choice-dialog text-prompt-dialog';
  dialog.setAttribute('aria-labelledby', `text-prompt-title-${n}`);

  const heading = document.createElement('h2');
  heading.id = `text-prompt-title-${n}`;
  heading.className = 'choice-dialog-title';
  heading.textContent = title;

  const form = document.createElement('form');
  form.noValidate = true;
  const fieldLabel = document.createElement('label');
  fieldLabel.className = 'form-label text-prompt-label';
  fieldLabel.htmlFor = `text-prompt-field-${n}`;
  fieldLabel.textContent = label;
  const field = document.createElement('input');
  field.type = 'text';
  field.id = `text-prompt-field-${n}`;
  field.className = 'form-control form-control-sm text-prompt-field';
  field.autocomplete = 'off';
  field.spellcheck = false;
  field.value = value;
  field.setAttribute('aria-describedby', `text-prompt-problem-${n}`);
  const problem = document.createElement('div');
  problem.id = `text-prompt-problem-${n}`;
  problem.className = 'text-prompt-problem small text-danger-emphasis';
  problem.setAttribute('aria-live', 'polite');
  problem.hidden = true;

  const actions = document.createElement('div');
  actions.className = 'choice-dialog-actions';
  const ok = document.createElement('button');
  ok.type = 'submit';
  ok.className = 'btn btn-sm btn-primary';
  ok.dataset.choice = 'ok';
  ok.textContent = confirm;
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.className = 'btn btn-sm btn-outline-secondary';
  cancel.dataset.choice = 'cancel';
  cancel.textContent = 'Cancel';
  // Set while `submit` runs: its outcome decides, not another key.
  let busy = false;
  cancel.addEventListener('click', () => {
    if (!busy) dialog.close('cancel');
  });
  dialog.addEventListener('cancel', (event) => {
    if (busy) event.preventDefault();
  });
  actions.append(ok, cancel);
  form.append(fieldLabel, field, problem, actions);
  dialog.append(heading, form);

  function showProblem(reason) {
    problem.textContent = reason || '';
    problem.hidden = !reason;
    field.classList.toggle('is-invalid', !!reason);
    field.setAttribute('aria-invalid', reason ? 'true' : 'false');
  }
  field.addEventListener('input', () => showProblem(null));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (busy) return;
    const text = field.value.trim();
    let reason = check(text);
    if (!reason) {
      busy = true;
      field.readOnly = true;
      dialog.setAttribute('aria-busy', 'true');
      try {
        reason = await submit(text);
      } catch (error) {
        reason = error.message;
      } finally {
        busy = false;
        field.readOnly = false;
        dialog.removeAttribute('aria-busy');
      }
    }
    if (reason) {
      showProblem(reason);
      field.focus();
      return;
    }
    dialog.close('ok');
  });

  const answered = showModal(dialog, (returned) => (returned === 'ok' ? field.value.trim() : null));
  field.focus();
  const [start, end] = selection ?? [0, value.length];
  field.setSelectionRange(start, end);
  return answered;
}
