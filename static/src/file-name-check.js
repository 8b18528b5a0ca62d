// The check of a new file's name on the file browser page, before anything
// opens under it. build.mjs inlines this module into index.html as
// `var fileNameCheck`.
//
// The file endpoint resolves a path by its "/"-separated parts: it refuses
// ".." and NUL bytes, and quietly drops empty and "." parts, so "a//b.md"
// would be saved as "a/b.md" while the page showed the name as typed. Each
// part is a file name on disk, at most 255 bytes long. A name that is a
// folder of the listing, or that puts a file of the listing where a folder
// must be, can be neither opened nor saved.

const NAME_MAX_BYTES = 255;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

// Why `name` (relative to the folder the page lists) cannot name a new
// file, or null when it can. `listed` holds the names of that folder's
// entries: { folders: Set, files: Set }.
export function fileNameProblem(name, listed = {}) {
  const folders = listed.folders ?? new Set();
  const files = listed.files ?? new Set();
  if (typeof name !== 'string' || name.trim() === '') return 'Please enter a file name';
  if (!name.isWellFormed()) return 'The name is not valid text';
  if (CONTROL.test(name)) return 'A file name cannot contain control characters';
  if (name.startsWith('/')) return 'A file name cannot start with "/"';
  const parts = name.split('/');
  if (parts.includes('..')) return 'A file name cannot contain ".." (the folder above)';
  if (name.endsWith('/')) return 'A file name cannot end with "/": that names a folder';
  if (parts.some((part) => part === '' || part === '.')) return 'A file name cannot contain an empty or "." part';
  if (parts.some((part) => part.trim() === '')) return 'A folder or file name cannot be only spaces';
  const encoder = new TextEncoder();
  if (parts.some((part) => encoder.encode(part).length > NAME_MAX_BYTES)) {
    return `A folder or file name cannot be longer than ${NAME_MAX_BYTES} bytes`;
  }
  if (folders.has(name)) return `"${name}" is a folder`;
  if (parts.length > 1 && files.has(parts[0])) return `"${parts[0]}" is a file, not a folder`;
  return null;
}
