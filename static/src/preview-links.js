// Links and pictures of a note's preview, read against the note's own
// folder:
//   - a relative link (or one from the content root, "/notes/a.md") names
//     another file or folder of the content directory: its href becomes
//     "?file=PATH", which both pages read ("/?folder=PATH", the file
//     browser, when it ends in "/"), and a plain click asks the page first (the element's
//     "preview-link" event);
//   - "#anchor" scrolls the preview to the heading or element it names;
//   - a link with a scheme (https:, mailto:) leaves the app: a new tab,
//     without an opener or a referrer;
//   - a relative picture loads from the content directory through the
//     element's file endpoint (the same credentials; stored files are
//     sandboxed); a picture from another origin loads without credentials
//     or referrer.
// Decisions are pure functions (resolveNoteLink, headingSlug) so Node can
// test them; adjustPreview applies them to the sanitised DOM.

import { searchFor } from './page-url.js';

const SCHEME = /^([a-zA-Z][a-zA-Z0-9+.-]*):/;
// Addresses that may leave the app; any other scheme (javascript:, file:,
// vbscript:) is a broken link, whatever the sanitiser let through.
const OUTSIDE_SCHEMES = new Set(['http', 'https', 'mailto', 'tel', 'ftp', 'data']);

// The folder part of a content path: "notes/ideas/a.md" -> "notes/ideas".
function folderOf(path) {
  const i = path.lastIndexOf('/');
  return i < 0 ? '' : path.slice(0, i);
}

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// `relative` ("../a/b.md", "/x") joined to `folder` and normalised; null
// when it climbs above the content root.
export function joinContentPath(folder, relative) {
  const parts = relative.startsWith('/') ? [] : folder.split('/').filter(Boolean);
  for (const raw of relative.split('/')) {
    const segment = decodeSegment(raw);
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (parts.length === 0) return null;
      parts.pop();
    } else {
      parts.push(segment);
    }
  }
  return parts.join('/');
}

// What a link or picture address of the note at `notePath` is:
//   { kind: 'anchor', hash }                  "#x" (hash without the "#")
//   { kind: 'content', path, folder, hash }   a file or folder of the content
//                                             directory ('' is the root)
//   { kind: 'external', url }                 another site, mail, ...
//   { kind: 'broken' }                        above the root, or empty
export function resolveNoteLink(notePath, href) {
  const address = (href ?? '').trim();
  if (address === '') return { kind: 'broken' };
  if (address.startsWith('#')) return { kind: 'anchor', hash: decodeSegment(address.slice(1)) };
  const scheme = SCHEME.exec(address);
  if (scheme) {
    return OUTSIDE_SCHEMES.has(scheme[1].toLowerCase()) ? { kind: 'external', url: address } : { kind: 'broken' };
  }
  if (address.startsWith('//')) return { kind: 'external', url: address };
  const hashAt = address.indexOf('#');
  const hash = hashAt < 0 ? '' : decodeSegment(address.slice(hashAt + 1));
  const pathPart = (hashAt < 0 ? address : address.slice(0, hashAt)).replace(/\?.*$/, '');
  const path = joinContentPath(folderOf(notePath ?? ''), pathPart);
  if (path === null) return { kind: 'broken' };
  const folder = pathPart === '' || pathPart.endsWith('/') || /(^|\/)\.\.?$/.test(pathPart);
  return { kind: 'content', path, folder, hash };
}

// The page address that shows a content path: a file on the page itself, a
// folder in the file browser.
export function contentHref({ path, folder }) {
  return folder ? '/' + searchFor({ folder: path }) : searchFor({ file: path }) || '?';
}

// GitHub's heading anchors: lower case, punctuation dropped, spaces as "-".
export function headingSlug(text) {
  return text.trim().toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
}

// Applies the rules above to the sanitised preview nodes of the note at
// `notePath`, before they go into the pane. `pictureSrc(path)` gives the
// address a picture of the content directory loads from, or null while it
// has none yet (the picture stays empty).
// Without `headings`, the headings' anchors are left to anchorHeadings()
// over the whole preview (a second heading of a name is "name-1").
export function adjustPreview(root, { notePath, pictureSrc, headings = true }) {
  if (headings) anchorHeadings(root);
  for (const link of root.querySelectorAll('a[href]')) {
    const target = resolveNoteLink(notePath, link.getAttribute('href'));
    link.removeAttribute('target');
    if (target.kind === 'external' && /^data:/i.test(target.url)) {
      link.removeAttribute('href');
      link.setAttribute('aria-disabled', 'true');
    } else if (target.kind === 'external') {
      link.setAttribute('target', '_blank');
      link.setAttribute('rel', 'noopener noreferrer');
    } else if (target.kind === 'content') {
      link.setAttribute('href', contentHref(target) + (target.hash ? '#' + encodeURIComponent(target.hash) : ''));
      link.setAttribute('data-path', target.path);
      if (target.folder) link.setAttribute('data-folder', '');
      link.removeAttribute('rel');
    } else if (target.kind === 'broken') {
      link.removeAttribute('href');
      link.setAttribute('aria-disabled', 'true');
    }
  }
  // A task list's boxes are named by their item's text, as a reader of the
  // page hears them.
  for (const box of root.querySelectorAll('li > input[type="checkbox"]')) {
    if (!box.hasAttribute('aria-label')) box.setAttribute('aria-label', box.parentElement.textContent.trim() || 'Task');
  }
  for (const picture of root.querySelectorAll('img[src]')) {
    const target = resolveNoteLink(notePath, picture.getAttribute('src'));
    if (target.kind === 'content' && !target.folder) {
      const src = pictureSrc(target.path);
      if (src === null) picture.removeAttribute('src');
      else picture.setAttribute('src', src);
      picture.setAttribute('data-path', target.path);
    } else if (target.kind === 'external' && !/^data:/i.test(target.url)) {
      picture.setAttribute('crossorigin', 'anonymous');
      picture.setAttribute('referrerpolicy', 'no-referrer');
    } else if (target.kind !== 'external') {
      picture.removeAttribute('src');
    }
    picture.setAttribute('loading', 'lazy');
  }
}

export function anchorHeadings(root) {
  const seen = new Map();
  for (const heading of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    const slug = headingSlug(heading.textContent);
    const n = seen.get(slug) ?? 0;
    seen.set(slug, n + 1);
    const anchor = n === 0 ? slug : `${slug}-${n}`;
    if (heading.getAttribute('data-anchor') !== anchor) heading.setAttribute('data-anchor', anchor);
  }
}

// The element a "#hash" names in the preview: a heading by its anchor, else
// an element with that id.
export function anchorTarget(container, hash) {
  for (const node of container.querySelectorAll('[data-anchor]')) {
    if (node.getAttribute('data-anchor') === hash) return node;
  }
  for (const node of container.querySelectorAll('[id]')) {
    if (node.id === hash) return node;
  }
  return null;
}
