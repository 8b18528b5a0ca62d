// The filter above the list: rows of the folder listed whose names hold the
// text (any case) stay, the others are hidden; "No matches" when none does;
// Esc clears it, and listing another folder does too. Opening a file from
// a filtered list works as from the whole list (checked on disk).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { row, waitForRows } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const ROOT_ROWS = ['a', 'notes', 'src', 'Ärger notes.md', 'README.md'];

test('the filter narrows the folder as one types, ignoring case; Esc and another folder clear it',
  withHarness(browser, REAL, async (t) => {
    server.write('Ärger notes.md', 'Umlaut\n');
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await waitForRows(t.page, ROOT_ROWS);

    const cases = [
      // [typed, rows shown]
      ['NOTES', ['notes', 'Ärger notes.md']],
      ['äRG', ['Ärger notes.md']],
      ['.md', ['Ärger notes.md', 'README.md']],
      [' src ', ['src']],
      ['s/', ['No matches']],
      ['', ROOT_ROWS],
    ];
    for (const [typed, rows] of cases) {
      await t.page.fill('#file-filter', typed);
      await waitForRows(t.page, rows);
    }
    assert.equal(await t.page.getByRole('textbox', { name: 'Filter this folder' }).getAttribute('placeholder'), 'Filter');

    // Hidden rows stay in the list: a refresh keeps the filter on them.
    await t.page.fill('#file-filter', 'read');
    await waitForRows(t.page, ['README.md']);
    assert.equal(await t.page.locator('#file-list > .file-item[data-path]').count(), 5);
    server.write('reader.txt', 'new\n');
    await t.page.click('#refresh-files');
    await waitForRows(t.page, ['reader.txt', 'README.md']);

    await t.page.focus('#file-filter');
    await t.page.keyboard.press('Escape');
    assert.equal(await t.page.inputValue('#file-filter'), '');
    await waitForRows(t.page, ['a', 'notes', 'src', 'Ärger notes.md', 'reader.txt', 'README.md']);

    // Open a folder from the filtered list: the filter is cleared there.
    await t.page.fill('#file-filter', 'no');
    await waitForRows(t.page, ['notes', 'Ärger notes.md']);
    await row(t.page, 'notes').click();
    await waitForRows(t.page, ['archive', 'todo.md']);
    assert.equal(await t.page.inputValue('#file-filter'), '');

    // A file opened from a filtered list is the one edited and saved.
    await t.page.fill('#file-filter', 'TODO');
    await waitForRows(t.page, ['todo.md']);
    await row(t.page, 'todo.md').click();
    await t.waitForValue(TREE['notes/todo.md']);
    await t.type('- [ ] found by filter\n');
    await t.page.click('#save-button');
    await t.page.locator('#status-line', { hasText: 'Saved' }).waitFor();
    assert.equal(server.read('notes/todo.md'), `${TREE['notes/todo.md']}- [ ] found by filter\n`);
    // The listing after the save keeps the filter.
    await waitForRows(t.page, ['todo.md']);
  }));
