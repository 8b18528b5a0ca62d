// What the file browser page shows, read from its DOM.
import { utf8Length } from '../browser/harness.mjs';

// One array per list item: its non-empty child texts, the date aside
// (file-list-order.test.mjs checks the dates).
export function listItems(page) {
  return page.evaluate(() => [...document.querySelectorAll('#file-list > *')].map((item) => (item.children.length
    ? [...item.children].filter((c) => !c.classList.contains('file-date')).map((c) => c.textContent.trim()).filter(Boolean)
    : [item.textContent.trim()])));
}

export const activeItems = (page) => page.evaluate(() => [...document.querySelectorAll('#file-list .file-item.active')]
  .map((item) => [...item.children].filter((c) => !c.classList.contains('file-date')).map((c) => c.textContent.trim()).filter(Boolean)));

// The breadcrumb as its link texts.
export const crumbs = (page) => page.evaluate(() => [...document.querySelectorAll('#breadcrumb a')].map((a) => a.textContent.trim()));

// The items the page shows for these entries: directories (names) first, then
// files with the size of their text.
export function expectedItems(dirs, files) {
  return [...dirs.map((d) => [`📁 ${d}`, '→']), ...Object.entries(files).map(([name, text]) => [`📄 ${name}`, `${utf8Length(text)} B`])];
}

// Waits until the list shows exactly these items.
export async function waitForItems(page, items, timeout = 5000) {
  await page.waitForFunction((want) => {
    const got = [...document.querySelectorAll('#file-list > *')].map((item) => (item.children.length
      ? [...item.children].filter((c) => !c.classList.contains('file-date')).map((c) => c.textContent.trim()).filter(Boolean)
      : [item.textContent.trim()]));
    return JSON.stringify(got) === JSON.stringify(want);
  }, items, { timeout }).catch(async (e) => {
    throw new Error(`the list shows ${JSON.stringify(await listItems(page))}, expected ${JSON.stringify(items)}: ${e.message}`);
  });
}
