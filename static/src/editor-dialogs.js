// The dialogs of CodeMirror's search and go-to-line add-ons show their
// fields' captions as plain text ("Replace:", "With:", "Jump to line:"),
// which names nothing for a screen reader. Each field without a label gets
// the caption before it as its accessible name.

// The caption for `input`: the dialog's text before it, without the colon.
export function captionBefore(dialog, input) {
  const range = dialog.ownerDocument.createRange();
  range.setStart(dialog, 0);
  range.setEndBefore(input);
  return range.toString().replace(/\s+/g, ' ').trim().replace(/:$/, '').trim();
}

// Wraps openDialog (from addon/dialog/dialog.js, imported before this).
export function labelDialogInputs(CodeMirror) {
  const openDialog = CodeMirror.prototype.openDialog;
  if (typeof openDialog !== 'function') return;
  CodeMirror.defineExtension('openDialog', function (template, callback, options) {
    const close = openDialog.call(this, template, callback, options);
    const dialogs = this.getWrapperElement().querySelectorAll(':scope > .CodeMirror-dialog');
    const dialog = dialogs[dialogs.length - 1];
    if (dialog) {
      for (const input of dialog.querySelectorAll('input')) {
        if (input.labels && input.labels.length > 0) continue;
        if (input.hasAttribute('aria-label')) continue;
        const caption = captionBefore(dialog, input);
        if (caption) input.setAttribute('aria-label', caption);
      }
    }
    return close;
  });
}
