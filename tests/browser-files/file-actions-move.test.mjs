// Renaming and moving from the file list, against the real server on a real
// directory: F2 or the row's menu, one dialog with the path; the open file
// follows with its unsaved text; a name that is taken asks before it is
// replaced; refusals show their reason and leave the disk as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import {
  answerChoice, answerText, chooseFromMenu, dialog, focusedChoice, focusRow, onDisk, openFolder, row, treeWith,
  typeUnsaved, waitForStatus,
} from './file-actions-steps.mjs';
import { editorPath } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

const moves = (t) => t.apiResponses.filter((r) => new URL(r.url).pathname === '/api/move');

test('F2 renames the open file in place: a name with spaces and non-ASCII letters, the editor follows',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await focusRow(t, 'README.md');
    await t.page.keyboard.press('F2');
    const d = dialog(t, 'Rename or move "README.md"');
    await d.waitFor();
    const field = d.getByRole('textbox');
    assert.equal(await field.inputValue(), 'README.md');
    assert.deepEqual(await field.evaluate((f) => [f.selectionStart, f.selectionEnd]), [0, 6], 'the name without its extension selected');
    await answerText(t, 'Rename or move "README.md"', 'Läs mig först.md');
    await waitForStatus(t, 'Renamed "README.md" to "Läs mig först.md"');
    await row(t, 'Läs mig först.md').waitFor();
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'README.md': undefined, 'Läs mig först.md': TREE['README.md'] }));
    assert.equal(await editorPath(t), 'Läs mig först.md');
    assert.equal(await t.page.textContent('#current-file-name'), 'Läs mig först.md');
    assert.equal(await t.isDirty(), false);
    assert.equal(await t.page.evaluate(() => document.activeElement.dataset.path), 'Läs mig först.md',
      'the focus is on the renamed row');
  }));

test('the row menu moves a file into another folder by its path; the list shows the folder without it',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'a');
    await chooseFromMenu(t, 'a/b.md', 'Rename or move…');
    await answerText(t, 'Rename or move "b.md"', 'notes/archive/b.md');
    await waitForStatus(t, 'Moved "a/b.md" to "notes/archive/b.md"');
    await t.page.locator('#file-list', { hasText: 'Empty directory' }).waitFor();
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'a/b.md': undefined, 'notes/archive/b.md': TREE['a/b.md'] }));
    assert.equal(await editorPath(t), 'README.md', 'the open file was not moved');
  }));

test('renaming the folder of the open file keeps its unsaved text under the new name; the save writes only there',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await typeUnsaved(t, 'notes/todo.md', TREE['notes/todo.md'], '- [ ] typed before the rename\n');
    await focusRow(t, 'notes');
    await t.page.keyboard.press('F2');
    await answerText(t, 'Rename or move "notes"', 'Notizen 2');
    await waitForStatus(t, 'Renamed "notes" to "Notizen 2"');
    assert.equal(await editorPath(t), 'Notizen 2/todo.md');
    assert.equal(await t.page.textContent('#current-file-name'), 'Notizen 2/todo.md');
    assert.equal(await t.value(), `${TREE['notes/todo.md']}- [ ] typed before the rename\n`);
    assert.equal(await t.isDirty(), true, 'still unsaved');
    const renamed = Object.entries(TREE).map(([path, text]) => [path.replace(/^notes\//, 'Notizen 2/'), text]);
    assert.deepEqual(onDisk(server.root), treeWith(Object.fromEntries(renamed)));

    await t.pressSave();
    await waitForStatus(t, 'Saved');
    assert.equal(server.read('Notizen 2/todo.md'), `${TREE['notes/todo.md']}- [ ] typed before the rename\n`);
    assert.equal(server.exists('notes'), false, 'nothing written under the old name');
  }));

test('refused moves show the reason, in the dialog before sending or from the server, and change nothing',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    const cases = [
      // [row, typed path, where the reason shows, the reason]
      ['notes', 'notes/archive/notes', 'status', 'Not moved: A folder cannot be moved into itself'],
      ['notes', 'a', 'status', 'Not renamed: A folder with that name exists'],
      ['README.md', 'a/b.md/README.md', 'status', 'Not moved: Destination folder not found'],
      ['README.md', '../README.md', 'dialog', 'A file name cannot contain ".." (the folder above)'],
      ['README.md', '/etc/README.md', 'dialog', 'A file name cannot start with "/"'],
      ['a', 'x//a', 'dialog', 'A file name cannot contain an empty or "." part'],
    ];
    for (const [path, to, where, reason] of cases) {
      const sentBefore = moves(t).length;
      await focusRow(t, path);
      await t.page.keyboard.press('F2');
      const title = `Rename or move "${path}"`;
      await answerText(t, title, to);
      if (where === 'status') {
        await waitForStatus(t, reason);
        assert.equal(moves(t).length, sentBefore + 1, to);
      } else {
        await dialog(t, title).getByText(reason).waitFor();
        assert.equal(await dialog(t, title).getByRole('textbox').getAttribute('aria-invalid'), 'true', to);
        await t.page.keyboard.press('Escape');
        await dialog(t, title).waitFor({ state: 'detached' });
        assert.equal(moves(t).length, sentBefore, `${to}: nothing sent`);
      }
      assert.deepEqual(onDisk(server.root), treeWith(TREE), to);
    }
    assert.equal(await editorPath(t), 'README.md');
  }));

test('a file name that is taken asks before replacing: Cancel keeps both, Replace puts the file there',
  withHarness(browser, REAL, async (t) => {
    server.write('notes/b.md', 'the older b.md\n');
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'a');
    for (const answer of ['Cancel', 'Replace']) {
      await focusRow(t, 'a/b.md');
      await t.page.keyboard.press('F2');
      await answerText(t, 'Rename or move "b.md"', 'notes/b.md');
      const question = dialog(t, 'Replace "notes/b.md"?');
      await question.waitFor();
      assert.equal(await focusedChoice(t), 'cancel', 'Cancel has the focus');
      await answerChoice(t, 'Replace "notes/b.md"?', answer);
      if (answer === 'Cancel') {
        await waitForStatus(t, 'Not moved: "notes/b.md" was kept');
        assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'notes/b.md': 'the older b.md\n' }));
      } else {
        await waitForStatus(t, 'Moved "a/b.md" to "notes/b.md"');
        assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'a/b.md': undefined, 'notes/b.md': TREE['a/b.md'] }));
      }
    }
  }));
