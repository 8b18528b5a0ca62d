// Both pages against the real file service over a real content directory:
// listing, opening, editing and saving with Ctrl+S, checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, sleep, utf8Length } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { listItems, activeItems, crumbs, expectedItems, waitForItems } from './file-list.mjs';
import { editorPath } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

const ROOT_ITEMS = expectedItems(['a', 'notes', 'src'], { 'README.md': TREE['README.md'] });
const answered = (t, method, search) => t.waitForApiResponse(
  (r) => r.method === method && (search === undefined || new URL(r.url).search === search),
  `the server's answer to ${method} ${search ?? ''}`);

test('the file browser lists the tree, opens a nested file, saves it to disk with Ctrl+S; the breadcrumb walks back',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    // The start-up pick: the only file of the root.
    await t.waitForValue(TREE['README.md']);
    assert.equal(await editorPath(t), 'README.md');
    await waitForItems(t.page, ROOT_ITEMS);
    assert.deepEqual(await activeItems(t.page), [ROOT_ITEMS[3]]);
    assert.deepEqual(await crumbs(t.page), ['📁 root']);

    await t.page.click('#file-list .directory:has-text("notes")');
    await waitForItems(t.page, expectedItems(['archive'], { 'todo.md': TREE['notes/todo.md'] }));
    await t.page.click('#file-list .directory:has-text("archive")');
    await waitForItems(t.page, expectedItems([], { '2023.md': TREE['notes/archive/2023.md'] }));
    assert.deepEqual(await crumbs(t.page), ['📁 root', 'notes', 'archive']);

    await t.page.click('#file-list .file-item:has-text("2023.md")');
    await t.waitForValue(TREE['notes/archive/2023.md']);
    assert.equal(await t.page.textContent('#current-file-name'), 'notes/archive/2023.md');

    // Typed text, not only ASCII: the bytes on disk are its UTF-8.
    const added = 'Edited in Chromium: grüße, 5 €, 日本';
    await t.type(added);
    await t.pressSave();
    await t.waitForEvent('file-saved');
    const saved = TREE['notes/archive/2023.md'] + added;
    assert.equal(server.read('notes/archive/2023.md'), saved);
    // The listing after the save shows the new size.
    await waitForItems(t.page, [['📄 2023.md', `${utf8Length(saved)} B`]]);
    assert.deepEqual(await activeItems(t.page), [['📄 2023.md', `${utf8Length(saved)} B`]]);

    await t.page.click('#breadcrumb a:has-text("notes")');
    await waitForItems(t.page, expectedItems(['archive'], { 'todo.md': TREE['notes/todo.md'] }));
    assert.deepEqual(await crumbs(t.page), ['📁 root', 'notes']);
    await t.page.click('#breadcrumb a:has-text("root")');
    await waitForItems(t.page, ROOT_ITEMS);
    assert.deepEqual(await crumbs(t.page), ['📁 root']);

    // Reopening reads the saved text back from the server.
    await t.page.click('#file-list .file-item:has-text("README.md")');
    await t.waitForValue(TREE['README.md']);
    await t.page.click('#file-list .directory:has-text("notes")');
    await t.page.click('#file-list .directory:has-text("archive")');
    await t.page.click('#file-list .file-item:has-text("2023.md")');
    await t.waitForValue(saved);

    // Every answer came from the server itself, none from the harness.
    assert.ok(t.apiResponses.length >= 8, JSON.stringify(t.apiResponses));
    assert.deepEqual(t.apiResponses.filter((r) => r.status !== 200 || r.headers['cache-control'] !== 'no-store'), []);
    // Nothing else changed on disk.
    for (const [p, text] of Object.entries(TREE)) if (p !== 'notes/archive/2023.md') assert.equal(server.read(p), text, p);
  }));

test('"+" opens a new file in the current directory; its first save creates it on disk and lists it, active',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await t.page.click('#file-list .directory:has-text("src")');
    await waitForItems(t.page, expectedItems([], { 'main.py': TREE['src/main.py'] }));

    await t.page.fill('#new-file-name', 'util.py');
    await t.page.click('#create-file');
    // The server does not know it yet: the editor starts empty (whether or
    // not it asks the server, which would answer 404).
    await t.waitForValue('');
    assert.equal(await editorPath(t), 'src/util.py');
    assert.deepEqual(t.apiResponses.filter((r) => r.url.endsWith('?path=src%2Futil.py') && r.status !== 404), []);
    assert.equal(await t.page.textContent('#current-file-name'), 'src/util.py');
    assert.equal(server.exists('src/util.py'), false, 'nothing written before the save');

    await t.type('VALUE = 42');
    await t.pressSave();
    await t.waitForEvent('file-saved');
    assert.equal(server.read('src/util.py'), 'VALUE = 42');
    const items = expectedItems([], { 'main.py': TREE['src/main.py'], 'util.py': 'VALUE = 42' });
    await waitForItems(t.page, items);
    assert.deepEqual(await activeItems(t.page), [items[1]]);
    assert.equal((await answered(t, 'POST')).status, 201, 'the first save creates the file');
  }));

test('/edit?file= edits a nested file, and creates one with its missing directories',
  withHarness(browser, REAL, async (t) => {
    const cases = [
      // [file, text on disk before, typed, status of the save]
      ['a/b.md', TREE['a/b.md'], 'Saved from /edit.', 200],
      ['fresh/deeper/c.md', null, '# New', 201],
    ];
    for (const [file, before, typed, status] of cases) {
      t.apiResponses.length = 0;
      await t.goto(`/edit?file=${file}`);
      // A file not on disk is created only when asked to.
      if (before === null) await t.page.getByRole('button', { name: 'Create file and folder' }).click();
      await t.waitForValue(before ?? '');
      assert.equal(await t.page.title(), `${file} - Orvi Editor`);
      assert.equal((await t.page.textContent('#file-title')).trim(), file);
      await t.type(typed);
      await t.pressSave();
      await t.waitForEvent('file-saved');
      assert.equal(server.read(file), (before ?? '') + typed, file);
      assert.equal((await answered(t, 'POST')).status, status, file);
      assert.equal(await t.page.textContent('#file-title'), `${file} ✓`);

      await t.page.reload();
      await t.editorReady();
      await t.waitForValue((before ?? '') + typed);
    }
  }));

test('screenshots of both pages editing real files', withHarness(browser, REAL, async (t) => {
  await t.goto('/');
  await t.waitForValue(TREE['README.md']);
  await t.page.locator('#editor #preview h1').waitFor();
  await waitForItems(t.page, ROOT_ITEMS);
  await sleep(300);
  await t.screenshot('file-api-editor');

  await t.goto('/edit?file=src/main.py');
  await t.waitForValue(TREE['src/main.py']);
  await sleep(300);
  await t.screenshot('file-api-edit-page');
  assert.deepEqual(t.outside, [], 'requests to the outside');
}));
