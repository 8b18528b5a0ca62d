// What the list's actions read from and do to the list the page shows.

const rows = (page) => [...page.fileList.querySelectorAll('.file-item[data-path]')];

// The list of `dir` again. When the focus was in the list (its row went
// with the old list) or nowhere, it goes to the row of `path`, or, when that
// is not listed, to the row now at `index` (the last one when fewer are
// left), so the keyboard does not fall back to the page's start.
export async function reloadList(page, dir, { path = null, index = 0 } = {}) {
  await page.loadFileList(dir);
  const focused = document.activeElement;
  const lost = !focused || focused === document.body || page.fileList.contains(focused);
  if (!lost || page.currentDir() !== dir) return;
  const shown = rows(page);
  const row = shown.find((item) => item.dataset.path === path) ?? shown[Math.min(index, shown.length - 1)];
  if (row) row.focus();
}

export const rowIndex = (page, path) => rows(page).findIndex((item) => item.dataset.path === path);
