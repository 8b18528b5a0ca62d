// Uploading into the folder listed, through the file picker and by dropping
// files on the list, against the real server on a real directory: the bytes
// on disk are the file's, a taken name asks before it is replaced, a file
// above the limit is refused before anything is sent, each upload shows its
// progress and can be cancelled. And downloading a file from its row's menu.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { until, useBrowser, withHarness } from '../browser/harness.mjs';
import { pngImage } from './file-bytes.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import {
  answerChoice, chooseFromMenu, dialog, drop, focusedChoice, onDisk, openFolder, openRowMenu, row, treeWith, waitForListStatus,
} from './file-actions-steps.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

const uploads = (t) => t.apiResponses.filter((r) => new URL(r.url).pathname === '/api/upload');
const PNG = pngImage(40, 30);

test('the picker uploads several files into the folder listed, bytes exact, names with spaces and non-ASCII letters',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'notes');
    const chooser = t.page.waitForEvent('filechooser');
    await t.page.getByRole('button', { name: 'Upload files' }).click();
    await (await chooser).setFiles([
      { name: 'Bild Übersicht.png', mimeType: 'image/png', buffer: PNG },
      { name: 'empty.txt', mimeType: 'text/plain', buffer: Buffer.alloc(0) },
      { name: 'plan.md', mimeType: 'text/markdown', buffer: Buffer.from('# Plan\r\n\r\nZeilen mit CRLF.\r\n') },
    ]);
    await waitForListStatus(t, 'Uploaded 3 files');
    assert.deepEqual(server.bytes('notes/Bild Übersicht.png'), PNG);
    assert.deepEqual(server.bytes('notes/empty.txt'), Buffer.alloc(0));
    assert.deepEqual(server.bytes('notes/plan.md'), Buffer.from('# Plan\r\n\r\nZeilen mit CRLF.\r\n'));
    await row(t, 'notes/Bild Übersicht.png').waitFor();
    await row(t, 'notes/plan.md').waitFor();
    assert.deepEqual(uploads(t).map((r) => r.status), [201, 201, 201]);
  }));

test('files dropped on the list are uploaded there, with the list highlighted while they are over it',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'a');
    const shown = await drop(t, [{ name: 'dropped.png', bytes: PNG }, { name: 'zwei.txt', bytes: Buffer.from('zwei\n') }]);
    assert.deepEqual(shown, { highlighted: true, after: false });
    await waitForListStatus(t, 'Uploaded 2 files');
    assert.deepEqual(server.bytes('a/dropped.png'), PNG);
    assert.equal(server.read('a/zwei.txt'), 'zwei\n');
    await row(t, 'a/dropped.png').waitFor();
  }));

test('a file above 512 MiB is refused before sending, beside the others that go',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await drop(t, [
      { name: 'huge.iso', bytes: Buffer.from('only pretends to be large'), size: 512 * 1024 * 1024 + 1 },
      { name: 'small.txt', bytes: Buffer.from('small\n') },
    ]);
    await waitForListStatus(t, 'Uploaded 1 file. Not uploaded: huge.iso: too large to upload (the limit is 512 MiB)');
    assert.equal(await t.page.getAttribute('#list-status', 'data-tone'), 'error');
    assert.deepEqual(uploads(t).map((r) => new URL(r.url).searchParams.get('path')), ['small.txt']);
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'small.txt': 'small\n' }));
  }));

test('taken names ask: Skip and Replace one by one, then "Replace all" and "Skip all" for the rest; the open file shows its new text',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    server.write('x.md', 'x before\n');
    server.write('y.md', 'y before\n');
    server.write('z.md', 'z before\n');
    await t.page.click('#refresh-files');
    const files = (tag) => ['README.md', 'x.md', 'y.md', 'z.md', 'new.md'].map((name) => ({ name, bytes: Buffer.from(`${name} ${tag}\n`) }));

    // One by one: Skip README.md, Replace x.md, Replace all for the rest.
    await drop(t, files('first'));
    const question = (name) => `Replace "${name}"?`;
    await dialog(t, question('README.md')).waitFor();
    assert.deepEqual(await dialog(t, question('README.md')).getByRole('button').allTextContents(),
      ['Replace', 'Skip', 'Replace all', 'Skip all']);
    assert.equal(await focusedChoice(t), 'skip', 'Skip has the focus');
    await answerChoice(t, question('README.md'), 'Skip');
    await answerChoice(t, question('x.md'), 'Replace');
    await answerChoice(t, question('y.md'), 'Replace all');
    await waitForListStatus(t, 'Uploaded 4 files, 1 skipped');
    assert.deepEqual(onDisk(server.root), treeWith(TREE, {
      'x.md': 'x.md first\n', 'y.md': 'y.md first\n', 'z.md': 'z.md first\n', 'new.md': 'new.md first\n',
    }));

    // README.md is open and has no unsaved text: replacing it reloads it.
    // The last file asks without the "all" answers.
    await drop(t, files('second').slice(0, 1));
    await dialog(t, question('README.md')).waitFor();
    assert.deepEqual(await dialog(t, question('README.md')).getByRole('button').allTextContents(), ['Replace', 'Skip']);
    await answerChoice(t, question('README.md'), 'Replace');
    await waitForListStatus(t, 'Uploaded 1 file');
    await t.waitForValue('README.md second\n');
    assert.equal(server.read('README.md'), 'README.md second\n');

    // Skip all: nothing replaced, nothing asked after the first.
    await drop(t, files('third'));
    await answerChoice(t, question('README.md'), 'Skip all');
    await waitForListStatus(t, 'Nothing uploaded, 5 skipped');
    assert.equal(server.read('new.md'), 'new.md first\n');
    assert.equal(await dialog(t, question('x.md')).count(), 0);
  }));

test('an upload over the open file with unsaved text leaves the editor alone; its save does not overwrite the upload',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await t.type('Unsaved.');
    await drop(t, [{ name: 'README.md', bytes: Buffer.from('uploaded\n') }]);
    await answerChoice(t, 'Replace "README.md"?', 'Replace');
    await waitForListStatus(t, 'Uploaded 1 file');
    assert.equal(server.read('README.md'), 'uploaded\n');
    assert.equal(await t.value(), `${TREE['README.md']}Unsaved.`);
    assert.equal(await t.isDirty(), true);
    await t.pressSave();
    await dialog(t, 'File changed on disk').waitFor();
    assert.equal(server.read('README.md'), 'uploaded\n');
  }));

test('Download from a row\'s menu: the browser saves the file under its own name with its bytes',
  withHarness(browser, REAL, async (t) => {
    server.write('notes/Grüße & Zitate.png', PNG);
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'notes');
    const cases = [['notes/todo.md', Buffer.from(TREE['notes/todo.md'])], ['notes/Grüße & Zitate.png', PNG]];
    for (const [path, bytes] of cases) {
      const [got] = await Promise.all([t.page.waitForEvent('download'), chooseFromMenu(t, path, 'Download')]);
      assert.equal(got.suggestedFilename(), path.slice('notes/'.length));
      assert.deepEqual(readFileSync(await got.path()), bytes, path);
    }
    // Folders have no Download.
    await openRowMenu(t, 'notes/archive');
    assert.deepEqual(await t.page.getByRole('menuitem').allTextContents(), ['Rename or move…', 'Delete…']);
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'notes/Grüße & Zitate.png': onDisk(server.root)['notes/Grüße & Zitate.png'] }));
  }));

test('files dropped while an upload runs go to the folder they were dropped on; each batch keeps its summary',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'a');
    // The first upload waits until the second drop was made elsewhere.
    let release;
    const held = new Promise((r) => { release = r; });
    let arrived;
    const first = new Promise((r) => { arrived = r; });
    await t.page.route('**/api/upload?*', async (route) => {
      arrived();
      await held;
      await route.continue();
    });
    await drop(t, [{ name: 'one.txt', bytes: Buffer.from('one\n') }]);
    await first;
    await t.page.click('#breadcrumb a[data-path=""]');
    await openFolder(t, 'notes');
    await drop(t, [{ name: 'two.txt', bytes: Buffer.from('two\n') }]);
    release();
    await waitForListStatus(t, 'a: Uploaded 1 file \u00b7 notes: Uploaded 1 file');
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'a/one.txt': 'one\n', 'notes/two.txt': 'two\n' }));
  }));

// The items under the list: name, what its bytes line says, its bar.
const uploadItems = (t) => t.page.evaluate(() => [...document.querySelectorAll('#upload-list .upload-item')]
  .map((item) => ({
    name: item.dataset.name,
    bytes: item.querySelector('.upload-bytes').textContent,
    sent: item.querySelector('progress').value,
    max: item.querySelector('progress').max,
  })));

test('each upload shows the bytes sent of its size and can be cancelled, sending or waiting: nothing of it reaches the disk, the others go',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await openFolder(t, 'notes');
    const BIG = 64 * 1024 * 1024;
    // While the server is stopped, the first file's body goes only as far as
    // the sockets' buffers take it, well short of its size.
    server.pause();
    try {
      await drop(t, [
        { name: 'big.bin', length: BIG },
        { name: 'small.txt', bytes: Buffer.from('small\n') },
        { name: 'later.txt', bytes: Buffer.from('later\n') },
      ]);
      await t.page.waitForFunction(() => {
        const bar = document.querySelector('#upload-list .upload-item[data-name="big.bin"] progress');
        return bar && bar.value > 0;
      });
      const [big, ...waiting] = await uploadItems(t);
      assert.equal(big.name, 'big.bin');
      assert.ok(big.sent < BIG, `${big.sent} of ${BIG} sent`);
      assert.equal(big.max, BIG);
      assert.match(big.bytes, /^\d+(\.\d)? (B|KB|MB) of 64\.0 MB$/);
      assert.deepEqual(waiting.map((w) => [w.name, w.bytes]), [['small.txt', 'Waiting'], ['later.txt', 'Waiting']]);
      await waitForListStatus(t, 'Uploading 1 of 3: big.bin');

      // One cancelled while it is sent, one while it waits: their items go
      // at once, the focus to the next Cancel button.
      await t.page.getByRole('button', { name: 'Cancel upload of big.bin' }).click();
      assert.deepEqual((await uploadItems(t)).map((i) => i.name), ['small.txt', 'later.txt']);
      assert.equal(await t.page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'Cancel upload of small.txt');
      await t.page.getByRole('button', { name: 'Cancel upload of later.txt' }).click();
    } finally {
      server.resume();
    }
    await waitForListStatus(t, 'notes: Uploaded 1 file. Cancelled: big.bin, later.txt');
    assert.equal(await t.page.getAttribute('#list-status', 'data-tone'), 'ok');
    assert.equal(await t.page.isHidden('#upload-list'), true);
    await row(t, 'notes/small.txt').waitFor();
    // The server let go of the stopped body's file (unnamed, or under a
    // hidden name) and named nothing.
    await until(() => !server.openFiles().some((f) => f.endsWith(' (deleted)')), 'the server to let go of the cancelled upload');
    assert.deepEqual(onDisk(server.root), treeWith(TREE, { 'notes/small.txt': 'small\n' }));
    assert.deepEqual(uploads(t).map((r) => [new URL(r.url).searchParams.get('path'), r.status]), [['notes/small.txt', 201]]);
  }));
