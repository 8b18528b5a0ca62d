// Searching inside files from the list: the lines found, grouped by file
// with their numbers, stand in the list's place; a line opens its file with
// the cursor on it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();

const LONG = Array.from({ length: 120 }, (_, i) => (i === 99 ? 'Then the GARDEN plan, at last.' : `line ${i + 1}`)).join('\n') + '\n';

const rowTexts = (t) => t.page.locator('#file-list .file-item').evaluateAll((rows) => rows.map((r) =>
  (r.classList.contains('search-file') ? 'file ' : 'line ') + r.innerText.replace(/\s+/g, ' ').trim()));
const cursor = (t) => t.page.evaluate(() => {
  const cm = document.getElementById('editor').shadowRoot.querySelector('.CodeMirror').CodeMirror;
  return { ...cm.getCursor(), path: document.getElementById('editor').getAttribute('path') };
});

test('search results are grouped by file and open the file at the line',
  withHarness(browser, { realApi: true }, async (t) => {
    server.write('notes/long plan.md', LONG);
    server.write('notes/ça.md', 'Un garden à Paris\n');
    server.write('notes/bin.dat', Buffer.from('garden\0\0\0'));
    await t.goto('/?file=README.md');
    await t.waitForValue(TREE['README.md']);
    await t.page.locator('#file-list .file-item[data-path="notes"]').click();
    await t.page.locator('#file-list .file-item[data-path="notes/todo.md"]').waitFor();

    await t.page.fill('#file-filter', 'Garden');
    await t.page.press('#file-filter', 'Shift+Enter');
    await t.page.locator('#find-heading .find-count', { hasText: 'hold' }).waitFor();
    assert.equal(await t.page.textContent('#find-heading .find-count'), '2 lines in 2 files in notes hold "Garden"');
    assert.deepEqual(await rowTexts(t), [
      'file notes/long plan.md', 'line 100 Then the GARDEN plan, at last.',
      'file notes/ça.md', 'line 1 Un garden à Paris',
    ]);
    assert.deepEqual(await t.page.locator('#file-list mark').allTextContents(), ['GARDEN', 'garden']);
    await t.screenshot('search-results');

    await t.page.locator('#file-list .search-line[data-path="notes/long plan.md"]').click();
    await t.page.waitForFunction(() => document.getElementById('editor').getAttribute('path') === 'notes/long plan.md');
    await t.waitForValue(LONG);
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.CodeMirror').CodeMirror.getCursor().line === 99);
    const at = await cursor(t);
    assert.deepEqual([at.path, at.line, at.ch], ['notes/long plan.md', 99, 9]);
    // The line is in view.
    assert.equal(await t.page.locator('#editor .CodeMirror-line', { hasText: 'Then the GARDEN plan' }).isVisible(), true);

    // The same file again, another line: no reload, the cursor moves.
    await t.page.locator('#file-list .search-file[data-path="notes/ça.md"]').click();
    await t.waitForValue('Un garden à Paris\n');
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.CodeMirror').CodeMirror.getCursor().ch === 3);

    // Escape goes back to the folder.
    await t.page.press('#file-filter', 'Escape');
    await t.page.locator('#file-list .file-item[data-path="notes/todo.md"]').waitFor();
    assert.deepEqual(t.outside, []);
  }));

test('a search that finds nothing, and one the server refuses, say so',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto('/?file=README.md');
    await t.waitForValue(TREE['README.md']);
    await t.page.fill('#file-filter', 'no such words');
    await t.page.click('#file-search');
    await t.page.locator('#find-heading .find-count', { hasText: 'No file holds "no such words"' }).waitFor();
    assert.equal(await t.page.locator('#file-list .search-line').count(), 0);
    await t.page.fill('#file-filter', 'x'.repeat(1100));
    await t.page.click('#file-search');
    await t.page.locator('#find-heading .find-count', { hasText: 'Could not' }).waitFor();
    assert.equal((await t.page.locator('#file-list').innerText()).trim(), 'Search text too long');
  }));
