// Keeping a file's line breaks. CodeMirror splits a document on every kind
// of line break and, unless told a separator, writes LF back; told "\r\n",
// it splits on that alone. So a CRLF file is edited with "\r\n" as its
// separator, and everything else (LF, mixed, lone CR) with CodeMirror's
// default, which saves every line break as LF.

// "\r\n" for text whose first line break is CRLF and that has no lone LF,
// else null (CodeMirror's default).
export function lineSeparatorFor(text) {
  const first = text.indexOf('\n');
  if (first <= 0 || text[first - 1] !== '\r') return null;
  return /(^|[^\r])\n/.test(text) ? null : '\r\n';
}

const ANY_BREAK = /\r\n|\r|\n/;

// A 'beforeChange' handler: with an explicit separator CodeMirror splits
// inserted text on that separator only, so a pasted LF would stay inside a
// line and be saved as a lone LF. Each inserted line is split on any break.
export function splitInsertedBreaks(cm, change) {
  if (!cm.getDoc().lineSep || !change.update) return;
  if (!change.text.some((line) => ANY_BREAK.test(line))) return;
  change.update(undefined, undefined, change.text.flatMap((line) => line.split(ANY_BREAK)));
}
