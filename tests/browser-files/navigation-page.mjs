// What the file browser page's navigation shows, read from its DOM: the rows
// the list shows (hidden ones left out), where the focus is, the URL.

import { TREE } from './content-server.mjs';

// notes/todo.md open on each page, for tests that do the same on both:
// [page, file it edits, how the page comes to open it].
export const TODO_ON_BOTH_PAGES = [
  ['/', 'notes/todo.md', async (t) => {
    await t.waitForValue(TREE['README.md']);
    await t.page.click('#file-list .directory:has-text("notes")');
    await t.page.click('#file-list .file-item:has-text("todo.md")');
  }],
  ['/edit?file=notes/todo.md', 'notes/todo.md', async () => {}],
];

const rowTexts = () => [...document.querySelectorAll('#file-list > *')]
  .filter((item) => !item.hidden)
  .map((item) => item.querySelector('.file-name')?.textContent.replace(/^\S+\s/u, '') ?? item.textContent.trim());

// The rows shown, each as its name (or path, for found entries) without the
// icon, and status lines as their text.
export const shownRows = (page) => page.evaluate(rowTexts);

export async function waitForRows(page, want, timeout = 5000) {
  await page.waitForFunction(([src, w]) => {
    // eslint-disable-next-line no-new-func
    const got = new Function(`return (${src})();`)();
    return JSON.stringify(got) === JSON.stringify(w);
  }, [rowTexts.toString(), want], { timeout }).catch(async (e) => {
    throw new Error(`the list shows ${JSON.stringify(await shownRows(page))}, expected ${JSON.stringify(want)}: ${e.message}`);
  });
}

// data-path of the focused row, or the focused element's id / tag.
export const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e?.dataset?.path ?? (e?.id || e?.tagName);
});

// The rows in the Tab order (tabIndex 0), as data-path.
export const tabStops = (page) => page.evaluate(() => [...document.querySelectorAll('#file-list > .file-item')]
  .filter((item) => item.tabIndex === 0).map((item) => item.dataset.path));

// The URL's search part decoded as a form is ("+" a space).
export const search = (page) => page.evaluate(() => decodeURIComponent(location.search.replace(/\+/g, ' ')));

export const waitForSearch = (page, want, timeout = 5000) => page.waitForFunction(
  (w) => decodeURIComponent(location.search.replace(/\+/g, ' ')) === w, want, { timeout },
).catch(async (e) => {
  throw new Error(`the URL's search is ${JSON.stringify(await search(page))}, expected ${JSON.stringify(want)}: ${e.message}`);
});

export const editorPath = (t) => t.el((el) => el.getAttribute('path'));
// The row of the entry with this name.
export const row = (page, name) => page.locator(`#file-list > .file-item[data-name="${name}"]`);
