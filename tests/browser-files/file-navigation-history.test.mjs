// The folder listed and the file open are in the page's URL: Back, Forward
// and Reload return there, a shared link opens its file (and no start-up
// pick replaces it), and Back over unsaved text asks first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, BASE } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { crumbs } from './file-list.mjs';
import { editorPath, row, search, waitForRows, waitForSearch } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const REAL_CLOCK = { realApi: true, clock: true };

// Past the start-up pick of the first file (500 ms after start-up, on the
// page's clock): a pick sent for the root's listing has been handled.
async function pastStartUpPick(t) {
  await t.pauseClock();
  await t.runClock(900);
  await t.resumeClock();
  const isRoot = (url) => new URL(url, BASE).pathname === '/api/files' && !new URL(url, BASE).search;
  const picks = (await t.fetchesSent('GET')).filter((f) => isRoot(f.url)).length;
  if (picks) await t.answerHandled(isRoot, picks);
}
const ROOT_ROWS = ['a', 'notes', 'src', 'README.md'];
const NOTES_ROWS = ['archive', 'todo.md'];

// What the page shows for a place: the URL, the rows, the file and its text.
async function expectPlace(t, { url, rows, file }) {
  await waitForSearch(t.page, url);
  await waitForRows(t.page, rows);
  await t.page.waitForFunction((f) => document.getElementById('editor').getAttribute('path') === f, file);
  await t.waitForValue(TREE[file]);
  assert.equal(await t.page.textContent('#current-file-name'), file);
}

test('each folder and file opened is a history entry: Back, Forward and Reload return there',
  withHarness(browser, REAL_CLOCK, async (t) => {
    await t.goto('/');
    const start = { url: '?file=README.md', rows: ROOT_ROWS, file: 'README.md' };
    await expectPlace(t, start);
    const length = await t.page.evaluate(() => history.length);

    await row(t.page, 'notes').click();
    const notes = { url: '?folder=notes&file=README.md', rows: NOTES_ROWS, file: 'README.md' };
    await expectPlace(t, notes);
    await row(t.page, 'todo.md').click();
    const todo = { url: '?folder=notes&file=notes/todo.md', rows: NOTES_ROWS, file: 'notes/todo.md' };
    await expectPlace(t, todo);
    await t.page.click('#breadcrumb a:has-text("root")');
    const back = { url: '?file=notes/todo.md', rows: ROOT_ROWS, file: 'notes/todo.md' };
    await expectPlace(t, back);
    assert.equal(await t.page.evaluate(() => history.length), length + 3, 'the start-up pick added no entry');

    for (const place of [todo, notes, start]) {
      await t.page.goBack({ waitUntil: 'commit' });
      await expectPlace(t, place);
    }
    for (const place of [notes, todo]) {
      await t.page.goForward({ waitUntil: 'commit' });
      await expectPlace(t, place);
    }

    await t.page.reload();
    await t.editorReady();
    await expectPlace(t, todo);
    assert.deepEqual(await crumbs(t.page), ['📁 root', 'notes']);
    await pastStartUpPick(t);
    assert.equal(await editorPath(t), 'notes/todo.md', 'the start-up pick left the file alone');
  }));

// Links as someone would share them, on both of the page's paths.
const LINKS = [
  { name: 'a file opens with its folder', link: '/?file=notes/archive/2023.md',
    url: '?folder=notes/archive&file=notes/archive/2023.md', rows: ['2023.md'], file: 'notes/archive/2023.md' },
  { name: 'a file and another folder', link: '/editor?folder=src&file=a/b.md',
    url: '?folder=src&file=a/b.md', rows: ['main.py'], file: 'a/b.md' },
  { name: 'a folder alone: the start-up pick still opens the first file of the root', link: '/editor?folder=a',
    url: '?folder=a&file=README.md', rows: ['b.md'], file: 'README.md' },
];

for (const { name, link, ...place } of LINKS) {
  test(`a shared link: ${name}`, withHarness(browser, REAL_CLOCK, async (t) => {
    await t.goto(link);
    await expectPlace(t, place);
    if (place.file !== 'README.md') {
      await pastStartUpPick(t);
      assert.equal(await editorPath(t), place.file, 'the start-up pick left the file alone');
    }
    assert.equal(new URL(t.page.url()).pathname, link.split('?')[0]);
  }));
}

test('a link to a file that is gone says so and offers to create it; a folder that is gone is an error',
  withHarness(browser, REAL_CLOCK, async (t) => {
    await t.goto('/?file=gone/new.md');
    await waitForRows(t.page, ['Error loading files']);
    assert.equal(await editorPath(t), 'gone/new.md');
    await t.page.getByRole('button', { name: 'Create file and folder' }).click();
    await t.waitForValue('');
    await t.type('Made from a link.');
    await t.page.click('#save-button');
    await t.page.locator('#status-line', { hasText: 'Saved' }).waitFor();
    assert.equal(server.read('gone/new.md'), 'Made from a link.');
    await pastStartUpPick(t);
    assert.equal(await editorPath(t), 'gone/new.md', 'the start-up pick left the file alone');
  }));

test('Back over unsaved text asks: Stay keeps the URL and the text, Discard goes back',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await expectPlace(t, { url: '?file=README.md', rows: ROOT_ROWS, file: 'README.md' });
    await row(t.page, 'notes').click();
    await row(t.page, 'todo.md').click();
    const todo = '?folder=notes&file=notes/todo.md';
    await waitForSearch(t.page, todo);
    await t.waitForValue(TREE['notes/todo.md']);
    await t.type('Draft.');
    const dialog = t.page.getByRole('dialog', { name: 'Unsaved changes' });
    // A listener after the page's own: once it has seen the walk back to
    // the entry left (the second popstate), the page has handled it too.
    await t.page.evaluate(() => {
      window.__pops = 0;
      window.addEventListener('popstate', () => { window.__pops += 1; });
    });

    await t.page.goBack({ waitUntil: 'commit' });
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Stay' }).click();
    await t.page.waitForFunction(() => window.__pops >= 2);
    assert.equal(await search(t.page), todo, 'the URL stays');
    assert.equal(await editorPath(t), 'notes/todo.md');
    assert.equal(await t.value(), `${TREE['notes/todo.md']}Draft.`);
    await waitForRows(t.page, NOTES_ROWS);

    // The entry called off is still there to go back to.
    await t.page.goBack({ waitUntil: 'commit' });
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Discard' }).click();
    await expectPlace(t, { url: '?folder=notes&file=README.md', rows: NOTES_ROWS, file: 'README.md' });
    assert.equal(server.read('notes/todo.md'), TREE['notes/todo.md'], 'discarded, never saved');
    await t.page.goForward({ waitUntil: 'commit' });
    await expectPlace(t, { url: todo, rows: NOTES_ROWS, file: 'notes/todo.md' });
    assert.equal(t.page.url(), `${BASE}/${todo}`, 'slashes stay readable');
  }));

test('renaming the open file corrects the URL, closing it by a delete too; neither adds an entry; Back to no file closes it',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await row(t.page, 'notes').click();
    await row(t.page, 'todo.md').click();
    await expectPlace(t, { url: '?folder=notes&file=notes/todo.md', rows: NOTES_ROWS, file: 'notes/todo.md' });
    const length = await t.page.evaluate(() => history.length);

    await row(t.page, 'todo.md').focus();
    await t.page.keyboard.press('F2');
    const rename = t.page.getByRole('dialog', { name: 'Rename or move "todo.md"' });
    await rename.getByRole('textbox').fill('notes/erledigt ä.md');
    await rename.getByRole('textbox').press('Enter');
    await waitForSearch(t.page, '?folder=notes&file=notes/erledigt ä.md');
    assert.equal(server.read('notes/erledigt ä.md'), TREE['notes/todo.md']);

    await row(t.page, 'erledigt ä.md').focus();
    await t.page.keyboard.press('Delete');
    await t.page.getByRole('dialog', { name: 'Delete file' }).getByRole('button', { name: 'Delete', exact: true }).click();
    await waitForSearch(t.page, '?folder=notes');
    assert.equal(server.exists('notes/erledigt ä.md'), false);
    assert.equal(await t.page.evaluate(() => history.length), length);

    // Back to a place with no file open closes the one open now.
    await row(t.page, 'archive').click();
    await row(t.page, '2023.md').click();
    await t.waitForValue(TREE['notes/archive/2023.md']);
    await t.page.goBack({ waitUntil: 'commit' });
    await waitForSearch(t.page, '?folder=notes/archive');
    await t.page.waitForFunction(() => document.getElementById('editor').getAttribute('path') === null);
    assert.equal(await t.page.textContent('#current-file-name'), 'No file selected');
    await t.page.goBack({ waitUntil: 'commit' });
    await waitForSearch(t.page, '?folder=notes');
    await waitForRows(t.page, ['archive']);

    // Back goes to the place before the file was opened, not to the names gone.
    await t.page.goBack({ waitUntil: 'commit' });
    await expectPlace(t, { url: '?folder=notes&file=README.md', rows: ['archive'], file: 'README.md' });
  }));

test('Back again while the question is open: the answer leads to the newest entry reached',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await row(t.page, 'notes').click();
    await row(t.page, 'todo.md').click();
    await t.waitForValue(TREE['notes/todo.md']);
    await t.type('Draft.');
    const dialog = t.page.getByRole('dialog', { name: 'Unsaved changes' });

    await t.page.goBack({ waitUntil: 'commit' });
    await dialog.waitFor();
    await t.page.goBack({ waitUntil: 'commit' });
    await dialog.getByRole('button', { name: 'Discard' }).click();
    await expectPlace(t, { url: '?file=README.md', rows: ROOT_ROWS, file: 'README.md' });
    assert.equal(await t.page.locator('dialog[open]').count(), 0, 'asked once');
    assert.equal(server.read('notes/todo.md'), TREE['notes/todo.md']);
  }));
