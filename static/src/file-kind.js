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
//   { kind: 'binary' }                              NUL bytes or not valid UTF-8
//   { kind: 'text' | 'too-large', text, bom }       UTF-8 text (a byte order mark
//                                                   taken off, bom says so), too-large
//                                                   above MAX_EDIT_BYTES
export function classifyBytes(path, bytes) {
  const type = imageTypeForPath(path);
  if (type) return { kind: 'image', type };
  if (bytes.includes(0)) return { kind: 'binary' };
  let text;
  try {
    // The decoder drops a leading byte order mark; saving puts it back.
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return { kind: 'binary' };
  }
  const kind = bytes.length > MAX_EDIT_BYTES ? 'too-large' : 'text';
  return { kind, text, bom: startsWithBom(bytes) };
}
