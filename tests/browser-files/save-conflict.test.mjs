// A file that changed on disk after the page loaded it is never overwritten
// without the user's word: the save is refused, and the page asks Reload,
// Overwrite or Keep editing; each does what it says, checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const ELSEWHERE = 'Written by another program.\n';
const MINE = 'Typed in the page.';

// Hidden ones too: "detached" is then gone, the focus given back.
const dialog = (t) => t.page.getByRole('dialog', { name: 'File changed on disk', includeHidden: true });
const marker = (t) => t.page.evaluate(() => !document.getElementById('unsaved-marker').hidden);

async function refusedSave(t, how) {
  if (how === 'button') await t.page.click('#save-button');
  else await t.pressSave();
  await dialog(t).waitFor();
  assert.match(await t.page.textContent('#status-line'), /changed on disk/);
}

const PAGES = [
  // [page, how it comes to show the file]
  ['/edit?file=notes/todo.md', async () => {}],
  ['/', async (t) => {
    await t.waitForValue(TREE['README.md']);
    await t.page.click('#file-list .directory:has-text("notes")');
    await t.page.click('#file-list .file-item:has-text("todo.md")');
  }],
];

for (const [page, open] of PAGES) {
  for (const answer of ['Keep editing', 'Reload', 'Overwrite']) {
    test(`${page}: a save over a file changed on disk asks; "${answer}"`, withHarness(browser, { realApi: true }, async (t) => {
      await t.goto(page);
      await open(t);
      await t.waitForValue(TREE['notes/todo.md']);
      // Typed first: a clean file would reload itself with the change.
      await t.type(MINE);
      writeFileSync(server.path('notes/todo.md'), ELSEWHERE);
      await refusedSave(t, 'button');
      assert.equal(server.read('notes/todo.md'), ELSEWHERE, 'nothing written before the answer');
      assert.equal(await dialog(t).evaluate((d) => d.matches(':modal')), true);
      await dialog(t).getByRole('button', { name: answer }).click();
      await dialog(t).waitFor({ state: 'detached' });

      if (answer === 'Keep editing') {
        assert.equal(await t.value(), TREE['notes/todo.md'] + MINE);
        assert.equal(await marker(t), true, 'still unsaved');
        // The page does not decide later either: the next save asks again.
        await refusedSave(t, 'shortcut');
        await t.page.keyboard.press('Escape');
        assert.equal(server.read('notes/todo.md'), ELSEWHERE);
      } else if (answer === 'Reload') {
        await t.waitForValue(ELSEWHERE);
        await t.page.waitForFunction(() => document.getElementById('unsaved-marker').hidden);
        assert.equal(server.read('notes/todo.md'), ELSEWHERE);
      } else {
        await t.page.locator('#status-line', { hasText: 'Saved' }).waitFor();
        assert.equal(server.read('notes/todo.md'), TREE['notes/todo.md'] + MINE);
        assert.equal(await marker(t), false);
      }
    }));
  }
}

test('a new file that another program created meanwhile is not overwritten: Reload shows its text',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await t.page.fill('#new-file-name', 'fresh.md');
    await t.page.click('#create-file');
    await t.waitForValue('');
    await t.type(MINE);
    writeFileSync(server.path('fresh.md'), ELSEWHERE);
    await refusedSave(t, 'shortcut');
    assert.equal(server.read('fresh.md'), ELSEWHERE);
    await dialog(t).getByRole('button', { name: 'Reload' }).click();
    await t.waitForValue(ELSEWHERE);
    assert.equal(server.read('fresh.md'), ELSEWHERE);
  }));
