// Finding by name across the tree: the matches from every depth as paths
// (a file opens and is saved where it lies, a folder is listed), the count,
// the notice when the server stopped at its bound, none found, the
// server's reason for a refusal, and the way back to the folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { editorPath, search, waitForRows, waitForSearch } from './navigation-page.mjs';
import { seriousFindings } from './serious-findings.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

const heading = (t) => t.page.evaluate(() => {
  const box = document.getElementById('find-heading');
  return box.hidden ? null : [box.querySelector('.find-count').textContent, box.querySelector('.find-notice').textContent];
});
const waitForHeading = (t, want) => t.page.waitForFunction((w) => {
  const box = document.getElementById('find-heading');
  return !box.hidden && box.querySelector('.find-count').textContent === w;
}, want).catch(async (e) => { throw new Error(`the heading is ${JSON.stringify(await heading(t))}, expected ${want}: ${e.message}`); });
const result = (t, path) => t.page.locator(`#file-list > .find-result[data-path="${path}"]`);

async function findText(t, text, how = 'Enter') {
  await t.page.fill('#file-filter', text);
  if (how === 'Enter') await t.page.press('#file-filter', 'Enter');
  else await t.page.getByRole('button', { name: 'Find in all folders' }).click();
}

test('matches from every depth, shallower first; a file found opens and saves in place, a folder found is listed',
  withHarness(browser, REAL, async (t) => {
    server.write('notes/archive/todo-2022.md', '# 2022\n');
    server.write('deep/er/still/TODO list.txt', 'deep down\n');
    server.write('projects/todo-app/main.js', 'run();\n');
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);

    await findText(t, 'todo');
    await waitForHeading(t, '4 matches for "todo"');
    assert.deepEqual(await heading(t), ['4 matches for "todo"', '']);
    await waitForRows(t.page, ['notes/todo.md', 'projects/todo-app', 'notes/archive/todo-2022.md', 'deep/er/still/TODO list.txt']);

    await result(t, 'deep/er/still/TODO list.txt').click();
    await t.waitForValue('deep down\n');
    assert.equal(await editorPath(t), 'deep/er/still/TODO list.txt');
    await waitForSearch(t.page, '?file=deep/er/still/TODO list.txt');
    assert.equal(await result(t, 'deep/er/still/TODO list.txt').evaluate((r) => r.classList.contains('active')), true);
    await t.type('and saved\n');
    await t.page.click('#save-button');
    await t.page.locator('#status-line', { hasText: 'Saved' }).waitFor();
    assert.equal(server.read('deep/er/still/TODO list.txt'), 'deep down\nand saved\n');
    // The listing after the save takes the list's place again.
    await t.page.waitForFunction(() => document.getElementById('find-heading').hidden);
    await waitForRows(t.page, ['a', 'deep', 'notes', 'projects', 'src', 'README.md']);
    assert.equal(await t.page.inputValue('#file-filter'), '');

    // A folder found, opened from the keyboard: listed, with the focus on its first row.
    await findText(t, 'APP', 'button');
    await waitForHeading(t, '1 match for "APP"');
    await result(t, 'projects/todo-app').focus();
    await t.page.keyboard.press('Enter');
    await waitForRows(t.page, ['main.js']);
    assert.equal(await heading(t), null);
    await t.page.waitForFunction(() => document.activeElement?.dataset?.path === 'projects/todo-app/main.js');
    assert.deepEqual(await t.page.evaluate(() => [...document.querySelectorAll('#breadcrumb a')].map((a) => a.textContent.trim())),
      ['📁 root', 'projects', 'todo-app']);
    assert.equal(await search(t.page), '?folder=projects/todo-app&file=deep/er/still/TODO list.txt');
  }));

test('none found, a refusal, and the three ways back to the folder', withHarness(browser, REAL, async (t) => {
  await t.goto('/');
  await t.waitForValue(TREE['README.md']);
  await t.page.click('#file-list > .file-item[data-name="notes"]');
  await waitForRows(t.page, ['archive', 'todo.md']);

  await findText(t, 'no such name');
  await waitForHeading(t, 'No file or folder named like "no such name"');
  await waitForRows(t.page, []);

  // The server's own reason, as it gave it.
  await findText(t, 'x'.repeat(256), 'button');
  await waitForRows(t.page, ['Search text too long']);
  assert.match((await heading(t))[0], /^Could not look for "x+"$/);

  // Back: Esc in the field, the button, Backspace in the results.
  const ways = [
    ['Esc in the field', () => t.page.press('#file-filter', 'Escape')],
    ['"Back to the folder"', () => t.page.getByRole('button', { name: 'Back to the folder' }).click()],
    ['Backspace on a result', async () => {
      await result(t, 'notes/archive/2023.md').focus();
      await t.page.keyboard.press('Backspace');
    }],
  ];
  for (const [name, goBack] of ways) {
    await findText(t, '2023');
    await waitForHeading(t, '1 match for "2023"');
    await waitForRows(t.page, ['notes/archive/2023.md']);
    await goBack();
    await waitForRows(t.page, ['archive', 'todo.md']);
    assert.equal(await heading(t), null, name);
    assert.equal(await t.page.inputValue('#file-filter'), '', `${name}: the listing is not filtered by the search text`);
  }
  assert.equal(await editorPath(t), 'README.md', 'nothing opened on the way');
}));

for (const scheme of ['light', 'dark']) {
  test(`more matches than the server returns: the first 200 and a notice that says so, readable (${scheme})`,
    withHarness(browser, { ...REAL, colorScheme: scheme }, async (t) => {
      for (let i = 0; i < 230; i += 1) server.write(`many/match-${String(i).padStart(3, '0')}.md`, '');
      await t.goto('/');
      await t.waitForValue(TREE['README.md']);
      await findText(t, 'match-');
      await waitForHeading(t, '200 matches for "match-"');
      assert.deepEqual(await heading(t), ['200 matches for "match-"', 'Showing the first 200 matches']);
      assert.equal(await t.page.locator('#file-list > .find-result').count(), 200);
      assert.deepEqual(await seriousFindings(t.page), []);
      await t.screenshot(`navigation-find-cut-${scheme}`);
      await result(t, 'many/match-199.md').click();
      await t.waitForValue('');
      assert.equal(await editorPath(t), 'many/match-199.md');
    }));
}
