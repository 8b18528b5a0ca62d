// Renaming and moving from the file list, against the real server on a real
// directory: F2 or the row's menu, one dialog with the path; the open file
// follows with its unsaved text; a name that is taken asks before it is
// replaced; refusals show their reason in the dialog, which stays open with
// the path as typed, and leave the disk as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import {
  answerChoice, answerText, chooseFromMenu, dialog, focusedChoice, focusRow, onDisk, openFolder, row, treeWith,
  typeUnsaved, waitForListStatus, waitForStatus,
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
    await waitForListStatus(t, 'Renamed "README.md" to "Läs mig först.md"');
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
    await waitForListStatus(t, 'Moved "a/b.md" to "notes/archive/b.md"');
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
    await waitForListStatus(t, 'Renamed "notes" to "Notizen 2"');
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

test('refused moves keep the dialog open with the reason and the path as typed, checked before sending or by the server; nothing changes',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    const cases = [
      // [row, typed path, sent to the server, the reason]
      ['notes', 'notes/archive/notes', true, 'Not moved: A folder cannot be moved into itself'],
      ['notes', 'a', true, 'Not renamed: A folder with that name exists'],
      ['README.md', 'a/b.md/README.md', true, 'Not moved: Destination folder not found'],
      ['README.md', '../README.md', false, 'A file name cannot contain ".." (the folder above)'],
      ['README.md', '/etc/README.md', false, 'A file name cannot start with "/"'],
      ['a', 'x//a', false, 'A file name cannot contain an empty or "." part'],
    ];
    for (const [path, to, sent, reason] of cases) {
      const sentBefore = moves(t).length;
      await focusRow(t, path);
      await t.page.keyboard.press('F2');
      const title = `Rename or move "${path}"`;
      await answerText(t, title, to);
      const d = dialog(t, title);
      await d.getByText(reason, { exact: true }).waitFor();
      const field = d.getByRole('textbox');
      assert.equal(await field.inputValue(), to, `${to}: kept for correction`);
      assert.equal(await field.getAttribute('aria-invalid'), 'true', to);
      assert.equal(await field.evaluate((f) => f === document.activeElement && !f.readOnly), true, `${to}: the field has the focus`);
      assert.equal(moves(t).length, sentBefore + (sent ? 1 : 0), `${to}: ${sent ? 'sent once' : 'nothing sent'}`);
      assert.equal(await t.page.textContent('#list-status'), '', `${to}: said in the dialog only`);
      await t.page.keyboard.press('Escape');
      await d.waitFor({ state: 'detached' });
      assert.deepEqual(onDisk(server.root), treeWith(TREE), to);
    }
    assert.equal(await editorPath(t), 'README.md');
  }));

test('a path the server refused is corrected in the same dialog: the second try moves the file',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await focusRow(t, 'README.md');
    await t.page.keyboard.press('F2');
    const title = 'Rename or move "README.md"';
    await answerText(t, title, 'nowhere/README.md');
    const d = dialog(t, title);
    await d.getByText('Not moved: Destination folder not found').waitFor();
    // Typing takes the reason away; the path is edited, not typed again.
    await t.page.keyboard.press('Backspace');
    assert.equal(await d.getByRole('textbox').getAttribute('aria-invalid'), 'false');
    assert.equal(await d.getByText('Not moved').count(), 0);
    await d.getByRole('textbox').fill('notes/README.md');
    await t.page.keyboard.press('Enter');
    await d.waitFor({ state: 'detached' });
    await waitForListStatus(t, 'Moved "README.md" to "notes/README.md"');
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'README.md': undefined, 'notes/README.md': TREE['README.md'] }));
    assert.equal(await editorPath(t), 'notes/README.md');
    assert.equal(moves(t).length, 2);
  }));

test('a file name that is taken asks before replacing: Cancel keeps both and the dialog, Replace puts the file there',
  withHarness(browser, REAL, async (t) => {
    server.write('notes/b.md', 'the older b.md\n');
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'a');
    await focusRow(t, 'a/b.md');
    await t.page.keyboard.press('F2');
    const title = 'Rename or move "b.md"';
    for (const answer of ['Cancel', 'Replace']) {
      await answerText(t, title, 'notes/b.md');
      const question = dialog(t, 'Replace "notes/b.md"?');
      await question.waitFor();
      assert.equal(await focusedChoice(t), 'cancel', 'Cancel has the focus');
      await answerChoice(t, 'Replace "notes/b.md"?', answer);
      if (answer === 'Cancel') {
        await dialog(t, title).getByText('Not moved: "notes/b.md" exists already and was kept').waitFor();
        assert.equal(await dialog(t, title).getByRole('textbox').inputValue(), 'notes/b.md');
        assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'notes/b.md': 'the older b.md\n' }));
      } else {
        await dialog(t, title).waitFor({ state: 'detached' });
        await waitForListStatus(t, 'Moved "a/b.md" to "notes/b.md"');
        assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'a/b.md': undefined, 'notes/b.md': TREE['a/b.md'] }));
      }
    }
  }));
