// Where the list's actions report: on the line under the list they acted
// on, never on the status line beside the open file's name, which keeps
// what it said about that file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { answerChoice, answerText, focusRow, listStatus, row, status, waitForListStatus } from './file-actions-steps.mjs';

const browser = useBrowser();
const server = useContentServer();

const pressOnRow = async (t, path, key) => {
  await focusRow(t, path);
  await t.page.keyboard.press(key);
};
const newFolder = async (t, name) => {
  await t.page.getByRole('button', { name: 'New folder' }).click();
  await answerText(t, 'New folder', name);
};

// [action, what it does, the line under the list, its tone]
const ACTIONS = [
  ['new folder', (t) => newFolder(t, 'ideas'), 'Created the folder "ideas"', 'ok'],
  ['new folder refused by the server', async (t) => {
    // Made while the request is on its way, after the dialog checked the name.
    await t.page.route(/\/api\/mkdir(\?|$)/, async (route) => {
      server.write('late/x', '');
      await route.continue();
    }, { times: 1 });
    await newFolder(t, 'late');
  }, 'Not created: Already exists', 'error'],
  ['rename', async (t) => {
    await pressOnRow(t, 'src', 'F2');
    await answerText(t, 'Rename or move "src"', 'source');
  }, 'Renamed "src" to "source"', 'ok'],
  ['delete', async (t) => {
    await pressOnRow(t, 'a', 'Delete');
    await answerChoice(t, 'Delete folder', 'Delete');
  }, 'Deleted "a"', 'ok'],
  ['upload', async (t) => {
    const chooser = t.page.waitForEvent('filechooser');
    await t.page.getByRole('button', { name: 'Upload files' }).click();
    await (await chooser).setFiles([{ name: 'up.txt', mimeType: 'text/plain', buffer: Buffer.from('up\n') }]);
  }, 'Uploaded 1 file', 'ok'],
];

test('the list\'s actions report under the list; the status line beside the open file keeps what it said',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await t.type('x');
    await t.pressSave();
    await t.page.locator('#status-line', { hasText: /^Saved at/ }).waitFor();
    const saved = await status(t);
    assert.equal(await listStatus(t), '');

    for (const [action, act, message, tone] of ACTIONS) {
      await act(t);
      await waitForListStatus(t, message);
      assert.equal(await listStatus(t), message, action);
      assert.equal(await t.page.getAttribute('#list-status', 'data-tone'), tone, action);
      assert.equal(await status(t), saved, `${action}: nothing said beside the file name`);
    }
    // The line is part of the list's column, below the rows.
    const [line, sidebar, list] = await Promise.all(['#list-status', '.sidebar', '#file-list']
      .map((selector) => t.page.locator(selector).boundingBox()));
    assert.ok(line.x >= sidebar.x && line.x + line.width <= sidebar.x + sidebar.width, 'inside the sidebar');
    assert.ok(line.y >= list.y + list.height, 'under the list');
  }));
