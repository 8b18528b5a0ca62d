// What the element can do with a file's bytes: edit them as text, show them
// as a picture, or only say what they are. Free of DOM access, so the Node
// tests import it.
import { extensionOf } from './editor-modes.js';

// The most a save may send: the file endpoint's write limit. Larger text
// files are shown read-only.
export const MAX_EDIT_BYTES = 8 * 1024 * 1024;

export const TOO_LARGE_REASON = 'Larger than 8 MiB — too large to edit here';

const IMAGE_TYPES = new Map([
  ['png', 'image/png'],
  ['jpg', 'image/jpeg'],
  ['jpeg', 'image/jpeg'],
  ['gif', 'image/gif'],
  ['webp', 'image/webp'],
  ['svg', 'image/svg+xml'],
]);

const UTF8_BOM = [0xef, 0xbb, 0xbf];

// Text that is not UTF-8 but reads as Windows-1252 (Latin-1 with the
// printable characters it puts at 0x80-0x9F), shown read-only until the
// user opens it as such; it is then saved back in that encoding.
export const LEGACY_ENCODING = 'windows-1252';
export const LEGACY_NOTICE = 'Not UTF-8: shown as Latin-1 (Windows-1252), read-only';
export const LEGACY_EDITING_NOTICE = 'Latin-1 (Windows-1252) text: saved in that encoding';
export const LEGACY_OPEN_LABEL = 'Open as Latin-1 to edit';
// The characters of 0x80-0x9F; the five bytes Windows-1252 leaves
// undefined stand for the control characters of the same number.
const CP1252_HIGH = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f'
  + '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';
const CP1252_UNDEFINED = new Set([0x81, 0x8d, 0x8f, 0x90, 0x9d]);
const CP1252_BYTE = new Map([...CP1252_HIGH].map((c, i) => [c.codePointAt(0), 0x80 + i]));

// Text in Windows-1252: no control bytes but tab, line breaks and form
// feed, and none of the bytes it leaves undefined.
export function readsAsLatin1(bytes) {
  for (const b of bytes) {
    if (b < 0x20 ? b !== 0x09 && b !== 0x0a && b !== 0x0d && b !== 0x0c : b === 0x7f || CP1252_UNDEFINED.has(b)) return false;
  }
  return true;
}

// Bytes shaped like UTF-8 that went wrong (a sequence cut off at the end,
// an overlong form, a surrogate): a lead byte followed by all the
// continuation bytes it announces, or by some of them up to the end.
// Latin-1 text hardly ever has that shape; damaged UTF-8 is not shown as
// Latin-1.
export function looksLikeDamagedUtf8(bytes) {
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b < 0xc0 || b >= 0xf8) continue;
    const wanted = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : 1;
    let got = 0;
    while (got < wanted && i + 1 + got < bytes.length && (bytes[i + 1 + got] & 0xc0) === 0x80) got++;
    if (got === wanted || (got > 0 && i + 1 + got === bytes.length)) return true;
  }
  return false;
}

export function decodeLatin1(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000).map((b) => b));
  }
  // Bytes 0x80-0x9F as Windows-1252 has them.
  return text.replace(/[\u0080-\u009f]/g, (c) => CP1252_HIGH[c.charCodeAt(0) - 0x80]);
}

// { bytes } of `text` in Windows-1252, or { refused: reason } naming the
// first character it cannot hold and its line.
export function encodeLatin1(text) {
  const bytes = new Uint8Array(text.length);
  let n = 0;
  let line = 1;
  for (const c of text) {
    const code = c.codePointAt(0);
    let b;
    if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) b = code;
    else b = CP1252_BYTE.get(code);
    if (b === undefined) {
      const hex = code.toString(16).toUpperCase().padStart(4, '0');
      return { refused: `"${c}" (U+${hex}) on line ${line} cannot be written in Latin-1 (Windows-1252); nothing was saved` };
    }
    if (code === 0x0a) line++;
    bytes[n++] = b;
  }
  return { bytes: bytes.subarray(0, n) };
}

// The picture type of a path the element shows as an image, else null.
export function imageTypeForPath(path) {
  return IMAGE_TYPES.get(extensionOf(path)) || null;
}

// The byte count as the notices write it: decimal digits, no grouping.
export function binaryNotice(size) {
  return `Binary file, ${size} bytes — not editable here`;
}

export function imageNotice(size) {
  return `Image, ${size} bytes — not editable here`;
}

function startsWithBom(bytes) {
  return bytes.length >= 3 && UTF8_BOM.every((b, i) => bytes[i] === b);
}

// The file as the element handles it:
//   { kind: 'image', type }                         by extension, whatever the bytes
//   { kind: 'binary' }                              NUL bytes, or neither UTF-8
//                                                   nor Windows-1252 text (damaged
//                                                   UTF-8 included)
//   { kind: 'text' | 'too-large', text, bom }       UTF-8 text (a byte order mark
//                                                   taken off, bom says so), too-large
//                                                   above MAX_EDIT_BYTES
//   { kind: 'legacy', text }                        Windows-1252 text, at most
//                                                   MAX_EDIT_BYTES
export function classifyBytes(path, bytes) {
  const type = imageTypeForPath(path);
  if (type) return { kind: 'image', type };
  if (bytes.includes(0)) return { kind: 'binary' };
  let text;
  try {
    // The decoder drops a leading byte order mark; saving puts it back.
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    if (bytes.length <= MAX_EDIT_BYTES && readsAsLatin1(bytes) && !looksLikeDamagedUtf8(bytes)) {
      return { kind: 'legacy', text: decodeLatin1(bytes) };
    }
    return { kind: 'binary' };
  }
  const kind = bytes.length > MAX_EDIT_BYTES ? 'too-large' : 'text';
  return { kind, text, bom: startsWithBom(bytes) };
}
