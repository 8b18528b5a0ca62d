// Media type announced to the file service when the element creates a file.
import { extensionOf } from './editor-modes.js';

const MIME_TYPES = new Map([
  ['md', 'text/markdown'],
  ['markdown', 'text/markdown'],
  ['html', 'text/html'],
  ['htm', 'text/html'],
  ['css', 'text/css'],
  ['js', 'text/javascript'],
  ['json', 'application/json'],
  ['yaml', 'text/yaml'],
  ['yml', 'text/yaml'],
  ['toml', 'text/toml'],
]);

export function mimeTypeForPath(path) {
  return MIME_TYPES.get(extensionOf(path)) || 'text/plain';
}
