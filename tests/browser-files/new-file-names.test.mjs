// New file names on the file browser page: a name the server would refuse
// or resolve elsewhere is refused as it is entered, with the reason beside
// the field (or in the dialog of "New"); nothing is created and the open
// file keeps its name and text. A good name starts an empty editor, never
// the previous file's text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, statSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const ROOT = ['README.md', 'a', 'notes', 'src'];

const rootOnDisk = () => readdirSync(server.root).sort();
const fileRequests = (t) => t.apiResponses.filter((r) => new URL(r.url).pathname === '/api/file');
const problem = (t) => t.page.evaluate(() => {
  const p = document.getElementById('new-file-problem');
  return { text: p.hidden ? null : p.textContent, invalid: document.getElementById('new-file-name').getAttribute('aria-invalid') };
});
const shown = async (t) => ({
  name: await t.page.textContent('#current-file-name'),
  path: await t.el((el) => el.getAttribute('path')),
  text: await t.value(),
});
const README_SHOWN = { name: 'README.md', path: 'README.md', text: TREE['README.md'] };

test('refused names: the reason beside the field, nothing opened, nothing created',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    const requestsBefore = fileRequests(t).length;
    const cases = [
      // [typed, part of the reason, entered with]
      ['../x.md', '".."', 'click'],
      ['notes/../../x.md', '".."', 'Enter'],
      ['   ', 'Please enter a file name', 'click'],
      ['notes', '"notes" is a folder', 'Enter'],
      ['/abs.md', 'start with "/"', 'click'],
      ['src//x.py', 'empty or "." part', 'click'],
      ['README.md/x.md', '"README.md" is a file', 'click'],
    ];
    for (const [name, reason, how] of cases) {
      await t.page.fill('#new-file-name', name);
      if (how === 'click') await t.page.click('#create-file');
      else await t.page.press('#new-file-name', 'Enter');
      await t.page.locator('#new-file-problem', { hasText: reason }).waitFor();
      assert.equal((await problem(t)).invalid, 'true', name);
      assert.deepEqual(await shown(t), README_SHOWN, name);
      assert.equal(await t.page.inputValue('#new-file-name'), name, `${name}: kept for correction`);
    }

    // The reason comes while typing and goes with the mistake.
    await t.page.fill('#new-file-name', '');
    await t.page.type('#new-file-name', '../');
    await t.page.locator('#new-file-problem', { hasText: '".."' }).waitFor();
    await t.page.fill('#new-file-name', 'fine.md');
    assert.deepEqual(await problem(t), { text: null, invalid: 'false' });

    assert.equal(fileRequests(t).length, requestsBefore, 'no request for a refused name');
    assert.deepEqual(rootOnDisk(), ROOT);
    assert.equal(server.read('README.md'), TREE['README.md']);
  }));

test('a new name starts an empty editor; a name in a folder below opens what the server has there',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);

    await t.page.fill('#new-file-name', 'fresh.md');
    await t.page.click('#create-file');
    assert.deepEqual(await shown(t), { name: 'fresh.md', path: 'fresh.md', text: '' });
    await t.page.locator('#status-line', { hasText: 'New file' }).waitFor();
    await t.type('# Fresh');
    await t.page.click('#save-button');
    await t.page.locator('#status-line', { hasText: 'Saved' }).waitFor();
    assert.equal(server.read('fresh.md'), '# Fresh');

    // Names in folders below are not in the list the page knows: the server
    // tells. An existing file opens with its text, a missing one empty, and
    // a folder with the server's reason, never with another file's text.
    const cases = [
      // [name, text shown, status line]
      ['a/b.md', TREE['a/b.md'], ''],
      ['a/new.md', '', 'New file: not on disk until saved'],
      // The reason is the editor's notice (page-status.test.mjs).
      ['notes/archive', '', ''],
    ];
    for (const [name, text, status] of cases) {
      await t.page.fill('#new-file-name', name);
      await t.page.click('#create-file');
      await t.page.waitForFunction((want) => document.getElementById('status-line').textContent === want, status);
      await t.waitForValue(text);
      assert.deepEqual(await shown(t), { name, path: name, text }, name);
    }
    assert.equal(await t.el((el) => el.readOnly), true, 'a folder is not edited');
    assert.equal(statSync(server.path('notes/archive')).isDirectory(), true);
    assert.equal(server.exists('a/new.md'), false);
    assert.deepEqual(rootOnDisk(), [...ROOT, 'fresh.md'].sort());
  }));

const newDialog = (t) => t.page.getByRole('dialog', { name: 'New file' });

test('"New" asks in the page\'s own dialog: the name checked before anything opens, Escape cancels, a good name opens empty',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    const requestsBefore = fileRequests(t).length;
    const d = newDialog(t);
    const field = d.getByRole('textbox', { name: 'Name of the new file' });

    await t.page.click('#btn-new');
    await d.waitFor();
    assert.equal(await field.inputValue(), 'new-file.md');
    assert.deepEqual(await field.evaluate((f) => [f === document.activeElement, f.selectionStart, f.selectionEnd]),
      [true, 0, 8], 'the name without its extension selected');
    await t.page.keyboard.press('Escape');
    await d.waitFor({ state: 'detached' });
    assert.equal(await t.page.evaluate(() => document.activeElement.id), 'btn-new', 'the focus back on "New"');
    assert.deepEqual(await shown(t), README_SHOWN, 'Escape: nothing opened');

    await t.page.click('#btn-new');
    for (const [name, reason] of [
      // [typed, the reason under the field]
      ['../up.md', 'A file name cannot contain ".." (the folder above)'],
      ['notes', '"notes" is a folder'],
      ['README.md/x.md', '"README.md" is a file, not a folder'],
      ['   ', 'Please enter a file name'],
    ]) {
      await field.fill(name);
      await field.press('Enter');
      await d.getByText(reason, { exact: true }).waitFor();
      assert.equal(await field.getAttribute('aria-invalid'), 'true', name);
      assert.equal(await field.inputValue(), name, `${name}: kept for correction`);
      assert.deepEqual(await shown(t), README_SHOWN, name);
    }
    await field.fill('Notiz über Pläne.md');
    await d.getByRole('button', { name: 'Create' }).click();
    await d.waitFor({ state: 'detached' });
    await t.page.locator('#current-file-name', { hasText: 'Notiz über Pläne.md' }).waitFor();
    assert.deepEqual(await shown(t), { name: 'Notiz über Pläne.md', path: 'Notiz über Pläne.md', text: '' });
    await t.page.locator('#status-line', { hasText: 'New file' }).waitFor();

    assert.deepEqual(t.dialogs, [], 'no prompt of the browser');
    assert.equal(fileRequests(t).length, requestsBefore, 'no request for a name');
    assert.deepEqual(rootOnDisk(), ROOT, 'nothing on disk before the save');
  }));
