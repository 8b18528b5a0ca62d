// What the page says about a save is what the disk holds: a Ctrl+S during a
// save is kept and sent after it, "Saved" shows only while the text is the
// saved text, a refused save names what happened on disk (changed, deleted,
// folder gone, a folder in its place) and offers only answers that lose
// nothing silently, and a path with nothing on disk is not found, not a new
// empty file. Each case is checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, renameSync, rmSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const TODO = 'notes/todo.md';

const status = (t) => t.page.textContent('#status-line');
const waitForStatus = (t, re) => t.page.waitForFunction(
  (src) => new RegExp(src).test(document.getElementById('status-line').textContent), re.source);
const unsaved = (t) => t.page.evaluate(() => !document.getElementById('unsaved-marker').hidden);

// Holds the next POST of the file until release() is called.
async function holdNextSave(t) {
  let release;
  const gate = new Promise((r) => { release = r; });
  let held;
  const arrived = new Promise((r) => { held = r; });
  let once = true;
  await t.page.route('**/api/file?*', async (route, request) => {
    if (request.method() === 'POST' && once) {
      once = false;
      held();
      await gate;
    }
    await route.continue();
  });
  return { arrived, release };
}

test('a Ctrl+S during a save is sent after it; "Saved" only while the text is what was saved',
  withHarness(browser, REAL, async (t) => {
    await t.goto(`/edit?file=${TODO}`);
    await t.waitForValue(TREE[TODO]);
    const hold = await holdNextSave(t);
    await t.type('first ');
    await t.pressSave();
    await hold.arrived;
    await t.type('second');
    await t.pressSave();
    hold.release();
    await t.waitForEvent('file-saved', 2);
    await waitForStatus(t, /^Saved at/);
    assert.equal(server.read(TODO), `${TREE[TODO]}first second`);
    assert.equal(await unsaved(t), false);

    // Typed during a save without a second Ctrl+S: written, but not "Saved".
    const again = await holdNextSave(t);
    await t.type(' third');
    await t.pressSave();
    await again.arrived;
    await t.type(' fourth');
    again.release();
    await t.waitForEvent('file-saved', 3);
    await waitForStatus(t, /not on disk yet/);
    assert.equal(server.read(TODO), `${TREE[TODO]}first second third`);
    assert.equal(await unsaved(t), true);
    // And after a clean save, the first key says the text changed since.
    await t.pressSave();
    await t.waitForEvent('file-saved', 4);
    await waitForStatus(t, /^Saved at/);
    await t.type('!');
    await waitForStatus(t, /^Changed since the save at/);
  }));

const dialog = (t) => t.page.locator('dialog#conflict-dialog');
const buttons = (t) => dialog(t).locator('button').allTextContents();

// [name, what another program does, dialog title, its buttons]
const REFUSALS = [
  ['deleted', () => server.remove(TODO), 'File deleted on disk', ['Save again', 'Keep editing', 'Discard']],
  ['folder renamed', () => renameSync(server.path('notes'), server.path('notes-old')), 'Folder gone',
    ['Re-create folder and save', 'Keep editing', 'Discard']],
  ['replaced by a folder', () => { server.remove(TODO); mkdirSync(server.path(TODO)); }, 'Replaced by a folder',
    ['Keep editing', 'Discard']],
  ['changed', () => server.write(TODO, 'theirs\n'), 'File changed on disk', ['Reload', 'Overwrite', 'Keep editing']],
];

for (const [name, change, title, choices] of REFUSALS) {
  test(`a save refused because the file was ${name} says so and offers ${choices.join(', ')}`,
    withHarness(browser, REAL, async (t) => {
      await t.goto(`/edit?file=${TODO}`);
      await t.waitForValue(TREE[TODO]);
      // Typed first: a clean file would follow the disk by itself.
      await t.type('mine');
      change();
      await t.pressSave();
      await dialog(t).waitFor();
      assert.equal(await dialog(t).locator('h2').textContent(), title);
      assert.deepEqual(await buttons(t), choices);
      // Nothing was written, and no folder came back.
      assert.equal(server.exists('notes'), name !== 'folder renamed');
      await dialog(t).getByRole('button', { name: 'Keep editing' }).click();
      assert.equal(await t.value(), `${TREE[TODO]}mine`);
      assert.equal(await unsaved(t), true);
    }));
}

test('deleted: Discard asks first and Ctrl+Z brings the text back; Save again writes it anew',
  withHarness(browser, REAL, async (t) => {
    await t.goto(`/edit?file=${TODO}`);
    await t.waitForValue(TREE[TODO]);
    await t.type('mine');
    server.remove(TODO);
    await t.pressSave();
    await dialog(t).getByRole('button', { name: 'Discard' }).click();
    const sure = t.page.locator('dialog#discard-dialog');
    await sure.getByRole('button', { name: 'Discard' }).click();
    await t.waitForValue('');
    assert.equal(await unsaved(t), false);
    assert.match(await status(t), /Ctrl\+Z/);
    await t.cm((cm) => { cm.focus(); cm.undo(); });
    await t.waitForValue(`${TREE[TODO]}mine`);
    assert.equal(await unsaved(t), true);
    // The file is new now: saved only where nothing is, without a question.
    await t.pressSave();
    await waitForStatus(t, /^Saved at/);
    assert.equal(server.read(TODO), `${TREE[TODO]}mine`);

    server.remove(TODO);
    await t.type(' again');
    await t.pressSave();
    await dialog(t).getByRole('button', { name: 'Save again' }).click();
    await waitForStatus(t, /^Saved at/);
    assert.equal(server.read(TODO), `${TREE[TODO]}mine again`);
  }));

test('folder gone: only the answer that names it re-creates the folder', withHarness(browser, REAL, async (t) => {
  await t.goto(`/edit?file=${TODO}`);
  await t.waitForValue(TREE[TODO]);
  await t.type('mine');
  rmSync(server.path('notes'), { recursive: true });
  await t.pressSave();
  await dialog(t).getByRole('button', { name: 'Re-create folder and save' }).click();
  await waitForStatus(t, /^Saved at/);
  assert.equal(server.read(TODO), `${TREE[TODO]}mine`);
}));

test('changed: Reload takes the disk version and keeps the editor text in the undo history; Overwrite needs a file there',
  withHarness(browser, REAL, async (t) => {
    await t.goto(`/edit?file=${TODO}`);
    await t.waitForValue(TREE[TODO]);
    await t.type('mine');
    server.write(TODO, 'theirs\n');
    await t.pressSave();
    await dialog(t).getByRole('button', { name: 'Reload' }).click();
    await t.waitForValue('theirs\n');
    assert.equal(await unsaved(t), false);
    await t.cm((cm) => { cm.focus(); cm.undo(); });
    await t.waitForValue(`${TREE[TODO]}mine`);
    assert.equal(await unsaved(t), true);

    // Overwrite after the file went meanwhile is refused, not a new file.
    server.write(TODO, 'theirs again\n');
    await t.pressSave();
    await dialog(t).waitFor();
    server.remove(TODO);
    await dialog(t).getByRole('button', { name: 'Overwrite' }).click();
    await t.page.locator('dialog#conflict-dialog h2', { hasText: 'File deleted on disk' }).waitFor();
    assert.equal(server.exists(TODO), false);
  }));

// [link, the create button, its folder there before]
const MISSING = [
  ['/?file=notes/gone.md', 'notes/gone.md', 'Create file'],
  ['/?file=no/such/file.md', 'no/such/file.md', 'Create file and folder'],
  ['/edit?file=fresh/deeper/c.md', 'fresh/deeper/c.md', 'Create file and folder'],
];

for (const [link, path, create] of MISSING) {
  test(`${link}: not found, nothing to save, until "${create}"`, withHarness(browser, REAL, async (t) => {
    await t.goto(link);
    const button = t.page.getByRole('button', { name: create, exact: true });
    await button.waitFor();
    assert.equal(await t.el((el) => el.shadowRoot.getElementById('notice').textContent), `Not found: "${path}" is not on disk`);
    assert.equal(await status(t), '', 'said once, in the notice');
    assert.equal(await t.page.isDisabled('#save-button'), true);
    assert.equal(await t.el((el) => el.readOnly), true);
    await t.pressSave();
    assert.equal(server.exists(path), false);
    await button.click();
    await t.type('# Made here');
    await t.page.click('#save-button');
    await waitForStatus(t, /^Saved at/);
    assert.equal(server.read(path), '# Made here');
  }));
}
