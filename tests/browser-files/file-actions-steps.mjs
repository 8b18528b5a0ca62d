// Steps of the file list's actions as a user takes them, and the content
// directory as it is on disk, for the file-actions-*.test.mjs files.
import { readdirSync, readFileSync, lstatSync } from 'node:fs';
import { join } from 'node:path';

// A CSS string is written like a JSON one, as far as " and \ go.
export const row = (t, path) => t.page.locator(`#file-list .file-item[data-path=${JSON.stringify(path)}]`);

// Hidden ones count too: a dialog is hidden as soon as it closes, but its
// focus goes back and it is removed a task later, so "detached" means that
// it is gone and the focus is back.
export const dialog = (t, name) => t.page.getByRole('dialog', { name, includeHidden: true });

export const menu = (t) => t.page.getByRole('menu');

// Gives a row the focus for a key, once no listing is on its way (the page
// keeps the focus on a row it draws again, but the row must be the one
// shown).
export async function focusRow(t, path) {
  await t.page.locator('#file-list:not([aria-busy])').waitFor({ state: 'attached' });
  await row(t, path).focus();
}

// data-choice of the focused button of a question.
export const focusedChoice = (t) => t.page.evaluate(() => document.activeElement.dataset.choice);

// Opens a row's menu with its actions button, as a mouse user does.
export async function openRowMenu(t, path) {
  const item = row(t, path);
  await item.hover();
  await item.locator('.file-row-actions').click();
  await menu(t).waitFor();
  return menu(t);
}

export async function chooseFromMenu(t, path, action) {
  const open = await openRowMenu(t, path);
  await open.getByRole('menuitem', { name: action }).click();
}

// Types `value` into the open text dialog `title` and confirms with Enter.
export async function answerText(t, title, value) {
  const d = dialog(t, title);
  await d.waitFor();
  await d.getByRole('textbox').fill(value);
  await d.getByRole('textbox').press('Enter');
}

export async function answerChoice(t, title, label) {
  const d = dialog(t, title);
  await d.waitFor();
  await d.getByRole('button', { name: label, exact: true }).click();
  await d.waitFor({ state: 'detached' });
}

export const status = (t) => t.page.textContent('#status-line');

export async function waitForStatus(t, text) {
  await t.page.locator('#status-line', { hasText: text }).waitFor().catch(async (e) => {
    throw new Error(`the status line says ${JSON.stringify(await status(t))}, expected ${text}: ${e.message}`);
  });
}

// The line under the list, where the list's actions report.
export const listStatus = (t) => t.page.textContent('#list-status');

export async function waitForListStatus(t, text) {
  await t.page.locator('#list-status', { hasText: text }).waitFor().catch(async (e) => {
    throw new Error(`the list's line says ${JSON.stringify(await listStatus(t))}, expected ${text}: ${e.message}`);
  });
}

// Opens a folder of the list by clicking its row, and waits for its rows.
export async function openFolder(t, path) {
  await row(t, path).click();
  await t.page.waitForFunction((dir) => {
    const first = document.querySelector('#file-list > *');
    return first && (first.dataset.path ?? '').startsWith(`${dir}/`) || first?.textContent === 'Empty directory';
  }, path);
}

// Opens `path`, a file in a folder of the root, from the list, types
// `typed` after its text `text` and lists the root again: the file stays
// open with unsaved text.
export async function typeUnsaved(t, path, text, typed) {
  await openFolder(t, path.slice(0, path.lastIndexOf('/')));
  await row(t, path).click();
  await t.waitForValue(text);
  await t.type(typed);
  await t.page.click('#breadcrumb a[data-path=""]');
}

// Every file (its text) and folder (null) beneath `root`, by content path.
export function onDisk(root) {
  const out = {};
  const walk = (dir, prefix) => {
    for (const name of readdirSync(dir).sort()) {
      const path = prefix ? `${prefix}/${name}` : name;
      const full = join(dir, name);
      if (lstatSync(full).isDirectory()) {
        out[`${path}/`] = null;
        walk(full, path);
      } else {
        out[path] = readFileSync(full, 'utf8');
      }
    }
  };
  walk(root, '');
  return out;
}

// `TREE` (files only) as onDisk() shows it, with `changes` applied: a path
// with a text is written, one with undefined is gone; "dir/" keys are
// folders.
export function treeWith(tree, changes = {}) {
  const out = {};
  for (const [path, text] of Object.entries(tree)) {
    const parts = path.split('/');
    for (let i = 1; i < parts.length; i++) out[`${parts.slice(0, i).join('/')}/`] = null;
    out[path] = text;
  }
  for (const [path, text] of Object.entries(changes)) {
    if (text === undefined) delete out[path];
    else out[path] = text;
  }
  return Object.fromEntries(Object.entries(out).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

// Drops files made in the page (name, bytes as an array or a length of
// bytes made there, optional faked size) onto the list, as the browser does
// with files from the desktop.
export function drop(t, files) {
  return t.page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const { name, bytes, length, size } of list) {
      const file = new File([bytes ? new Uint8Array(bytes) : new Uint8Array(length).fill(0x61)], name);
      if (size !== undefined) Object.defineProperty(file, 'size', { value: size });
      transfer.items.add(file);
    }
    const target = document.getElementById('file-list');
    const fire = (type) => target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    fire('dragenter');
    fire('dragover');
    const highlighted = target.classList.contains('file-drop-target');
    fire('drop');
    return { highlighted, after: target.classList.contains('file-drop-target') };
  }, files.map((f) => ({ ...f, bytes: f.bytes && [...f.bytes] })));
}
