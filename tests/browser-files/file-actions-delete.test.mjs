// Deleting from the file list and making folders, against the real server
// on a real directory: the question names what goes (a folder with how
// many entries it holds, the open file's unsaved text), Cancel has the
// focus and keeps everything; a deleted open file is closed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import {
  answerChoice, answerText, chooseFromMenu, dialog, focusedChoice, focusRow, onDisk, openFolder, row, treeWith,
  typeUnsaved, waitForListStatus,
} from './file-actions-steps.mjs';
import { editorPath } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

const without = (prefix) => Object.fromEntries(Object.entries(treeWith(TREE)).filter(([path]) => !path.startsWith(prefix)));

test('Delete names what goes; Cancel (focused, or Escape) keeps it, Delete removes it from disk and list',
  withHarness(browser, REAL, async (t) => {
    mkdirSync(server.path('empty'));
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    const cases = [
      // [row, the question, the folder it is listed in]
      ['src/main.py', 'Delete the file "main.py"? This cannot be undone.', 'src'],
      ['notes', 'Delete the folder "notes" and the 3 entries in it? This cannot be undone.', ''],
      ['a', 'Delete the folder "a" and the 1 entry in it? This cannot be undone.', ''],
      ['empty', 'Delete the empty folder "empty"? This cannot be undone.', ''],
    ];
    let disk = { ...treeWith(TREE), 'empty/': null };
    for (const [path, question, folder] of cases) {
      if (folder) await openFolder(t, folder);
      const title = path.includes('.') ? 'Delete file' : 'Delete folder';
      for (const how of ['Cancel', 'Escape', 'Delete']) {
        await focusRow(t, path);
        await t.page.keyboard.press('Delete');
        await dialog(t, title).waitFor();
        assert.equal(await dialog(t, title).locator('p').textContent(), question);
        assert.equal(await focusedChoice(t), 'cancel', `${path}: Cancel has the focus`);
        if (how === 'Escape') {
          await t.page.keyboard.press('Escape');
          await dialog(t, title).waitFor({ state: 'detached' });
        } else {
          await answerChoice(t, title, how);
        }
        if (how !== 'Delete') assert.deepEqual(onDisk(server.root), disk, `${path}: ${how} keeps it`);
      }
      await waitForListStatus(t, `Deleted "${path}"`);
      disk = Object.fromEntries(Object.entries(disk).filter(([p]) => p !== path && !p.startsWith(`${path}/`)));
      assert.deepEqual(onDisk(server.root), disk, path);
      await row(t, path).waitFor({ state: 'detached' });
      if (folder) await t.page.click('#breadcrumb a[data-path=""]');
    }
    assert.deepEqual(onDisk(server.root), { 'README.md': TREE['README.md'], 'src/': null });
  }));

test('deleting the folder of the open file with unsaved text says so, then closes the file',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await typeUnsaved(t, 'notes/todo.md', TREE['notes/todo.md'], '- [ ] unsaved\n');
    await chooseFromMenu(t, 'notes', 'Delete…');
    await dialog(t, 'Delete folder').waitFor();
    assert.equal(await dialog(t, 'Delete folder').locator('p').textContent(),
      'Delete the folder "notes" and the 3 entries in it? The open file "notes/todo.md" has unsaved changes, '
      + 'which will be lost. This cannot be undone.');
    await answerChoice(t, 'Delete folder', 'Delete');
    await waitForListStatus(t, 'Deleted "notes"');
    assert.equal(await editorPath(t), null, 'no file open');
    assert.equal(await t.page.textContent('#current-file-name'), 'No file selected');
    assert.equal(await t.isDirty(), false);
    assert.equal(await t.value(), '');
    assert.deepEqual(onDisk(server.root), without('notes/'));
  }));

test('the open file deleted without unsaved text is closed without a word about it',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await focusRow(t, 'README.md');
    await t.page.keyboard.press('Delete');
    assert.equal(await dialog(t, 'Delete file').locator('p').textContent(),
      'Delete the file "README.md"? This cannot be undone.');
    await answerChoice(t, 'Delete file', 'Delete');
    await waitForListStatus(t, 'Deleted "README.md"');
    assert.equal(await editorPath(t), null);
    assert.equal(await t.page.textContent('#current-file-name'), 'No file selected');
    assert.equal(server.exists('README.md'), false);
    assert.equal(await t.page.evaluate(() => document.activeElement.dataset.path), 'src',
      'the focus goes to the row now last');
  }));

test('New folder makes the folder in the folder listed; a taken or bad name is refused in the dialog',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'notes');
    const button = t.page.getByRole('button', { name: 'New folder' });
    for (const [name, reason] of [['archive', '"archive" exists already'], ['../up', '".."'], ['  ', 'Please enter a folder name']]) {
      await button.click();
      await answerText(t, 'New folder', name);
      await dialog(t, 'New folder').getByText(reason).waitFor();
      await t.page.keyboard.press('Escape');
      await dialog(t, 'New folder').waitFor({ state: 'detached' });
    }
    assert.deepEqual(onDisk(server.root), treeWith(TREE));

    await button.click();
    await answerText(t, 'New folder', 'Ideen für später');
    await waitForListStatus(t, 'Created the folder "notes/Ideen für später"');
    await row(t, 'notes/Ideen für später').waitFor();
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'notes/Ideen für später/': null }));

    // Made meanwhile by another program: the list shows it at once, and
    // the dialog knows the name is taken.
    server.write('notes/late/x', '');
    await row(t, 'notes/late').waitFor();
    await button.click();
    await answerText(t, 'New folder', 'late');
    await dialog(t, 'New folder').getByText('"late" exists already').waitFor();
    await t.page.keyboard.press('Escape');
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'notes/Ideen für später/': null, 'notes/late/': null, 'notes/late/x': '' }));
  }));

test('New folder: a folder another program makes after the dialog checked the name is refused with the server\'s reason',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'notes');
    // Made while the request is on its way, after the dialog looked at the list.
    await t.page.route(/\/api\/mkdir(\?|$)/, async (route) => {
      server.write('notes/late/x', '');
      await route.continue();
    }, { times: 1 });
    await t.page.getByRole('button', { name: 'New folder' }).click();
    await answerText(t, 'New folder', 'late');
    await waitForListStatus(t, 'Not created: Already exists');
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'notes/late/': null, 'notes/late/x': '' }));
  }));

test('New folder checks its name against the folder it goes into, not the list still shown while that folder cannot be listed',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await t.page.route(/\/api\/files\?path=src$/, (route) => route.fulfill({ status: 500, body: 'File system error' }));
    await row(t, 'src').click();
    await t.page.locator('#file-list', { hasText: 'Error loading files' }).waitFor();
    // "notes" is taken in the root, whose rows were shown last, and free in src.
    await t.page.getByRole('button', { name: 'New folder' }).click();
    await answerText(t, 'New folder', 'notes');
    await waitForListStatus(t, 'Created the folder "src/notes"');
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'src/notes/': null }));
  }));

test('a found row is deleted by its path; when the folder listed goes with it, the folder above it is listed',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'notes');
    await openFolder(t, 'notes/archive');
    await t.page.getByRole('textbox', { name: 'Filter this folder' }).fill('notes');
    await t.page.getByRole('button', { name: 'Find in all folders' }).click();
    await row(t, 'notes').waitFor();
    await focusRow(t, 'notes');
    await t.page.keyboard.press('Delete');
    assert.equal(await dialog(t, 'Delete folder').locator('p').textContent(),
      'Delete the folder "notes" and the 3 entries in it? This cannot be undone.');
    await answerChoice(t, 'Delete folder', 'Delete');
    await waitForListStatus(t, 'Deleted "notes"');
    await row(t, 'a').waitFor();
    assert.equal(await t.page.locator('#file-list', { hasText: 'Error' }).count(), 0);
    assert.deepEqual(onDisk(server.root), without('notes/'));
  }));
