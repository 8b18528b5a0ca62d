// The page follows the disk while a file is open: another program's change
// reloads a clean file at once (cursor kept), shows a dirty one the bar
// "Changed on disk" with Compare, Reload and Keep mine, says so when the
// file is deleted, and the listed folder is listed again, its filter and
// the focused row kept. The page's own saves are no news. After a restart
// of the server the page listens again and catches up. Each case is
// checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { useBrowser, withHarness, BASE } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { focused, waitForRows } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const TODO = 'notes/todo.md';
const THEIRS = '- [ ] water the plants\n- [x] written elsewhere\n';

const bar = (t) => t.page.locator('#disk-bar');
const cursor = (t) => t.cm((cm) => cm.getCursor()).then(({ line, ch }) => ({ line, ch }));
const unsaved = (t) => t.page.evaluate(() => !document.getElementById('unsaved-marker').hidden);

// The page hears every change from now on.
const listening = (t) => t.page.locator('html[data-change-feed="ready"]').waitFor({ state: 'attached' });

async function openListening(t) {
  await t.goto(`/edit?file=${TODO}`);
  await t.waitForValue(TREE[TODO]);
  await listening(t);
}

const OUTSIDE = [
  ['a shell', () => writeFileSync(server.path(TODO), THEIRS)],
  ['WebDAV PUT', () => fetch(`${BASE}/dav/${TODO}`, { method: 'PUT', body: THEIRS }).then((r) => assert.equal(r.status, 204))],
  ['rename(2) over it', () => {
    writeFileSync(server.path('notes/.next'), THEIRS);
    renameSync(server.path('notes/.next'), server.path(TODO));
  }],
];

for (const [who, change] of OUTSIDE) {
  test(`a clean open file changed by ${who} reloads itself, the cursor kept`, withHarness(browser, REAL, async (t) => {
    await openListening(t);
    await t.cm((cm) => { cm.focus(); cm.setCursor({ line: 0, ch: 6 }); });
    await change();
    await t.waitForValue(THEIRS);
    assert.deepEqual(await cursor(t), { line: 0, ch: 6 });
    await bar(t).getByText(`Reloaded: "${TODO}" changed on disk`).waitFor();
    assert.equal(await unsaved(t), false);
    // The notice goes with the next key.
    await t.type('!');
    await bar(t).waitFor({ state: 'hidden' });
    assert.equal(server.read(TODO), THEIRS, 'the page wrote nothing');
    assert.equal(await t.value(), `${THEIRS}!`);
  }));
}

test('a dirty open file changed on disk: the bar, Compare, then Keep mine saves over the version shown',
  withHarness(browser, REAL, async (t) => {
    await openListening(t);
    await t.type('mine');
    writeFileSync(server.path(TODO), THEIRS);
    await bar(t).getByText('Changed on disk').waitFor();
    assert.equal(await t.value(), `${TREE[TODO]}mine`, 'the text stays');

    await bar(t).getByRole('button', { name: 'Compare' }).click();
    const dialog = t.page.locator('dialog#compare-dialog');
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('.diff-disk').allTextContents(), ['\u2212 - [x] written elsewhere', '\u2212 ']);
    assert.deepEqual(await dialog.locator('.diff-mine').allTextContents(), ['+ mine']);
    await dialog.getByRole('button', { name: 'Keep mine' }).click();
    await bar(t).waitFor({ state: 'hidden' });

    await t.pressSave();
    await t.page.locator('#status-line', { hasText: /^Saved at/ }).waitFor();
    assert.equal(server.read(TODO), `${TREE[TODO]}mine`);
  }));

test('a dirty open file changed on disk: Reload takes the disk version, Ctrl+Z brings the text back',
  withHarness(browser, REAL, async (t) => {
    await openListening(t);
    await t.type('mine');
    writeFileSync(server.path(TODO), THEIRS);
    await bar(t).getByRole('button', { name: 'Reload' }).click();
    await t.waitForValue(THEIRS);
    await bar(t).getByText('Reloaded').waitFor();
    await t.cm((cm) => { cm.focus(); cm.undo(); });
    await t.waitForValue(`${TREE[TODO]}mine`);
    assert.equal(server.read(TODO), THEIRS);
  }));

test('an open file deleted on disk says so, and its text stays', withHarness(browser, REAL, async (t) => {
  await openListening(t);
  await t.type('mine');
  server.remove(TODO);
  await bar(t).getByText(`"${TODO}" was deleted on disk`).waitFor();
  assert.equal(await t.value(), `${TREE[TODO]}mine`);
  assert.equal(server.exists(TODO), false);
}));

test('the page\'s own save is no change on disk: no reload, no bar', withHarness(browser, REAL, async (t) => {
  await openListening(t);
  await t.type('mine');
  await t.pressSave();
  await t.page.locator('#status-line', { hasText: /^Saved at/ }).waitFor();
  await t.type(' more');
  // The page asks for the file's tag once the feed reports the save.
  await t.waitForApiResponse((r) => r.method === 'HEAD' && r.url.includes('path=notes%2Ftodo.md'), 'the check of the save');
  await t.answerHandled((url, { method }) => method === 'HEAD' && url.includes('path=notes%2Ftodo.md'), 1, { what: 'answer' });
  assert.equal(await bar(t).isHidden(), true);
  assert.equal(await t.value(), `${TREE[TODO]}mine more`);
}));

test('the listed folder is listed again after an outside mkdir, its filter kept', withHarness(browser, REAL, async (t) => {
  await t.goto('/');
  await t.waitForValue(TREE['README.md']);
  await listening(t);
  await waitForRows(t.page, ['a', 'notes', 'src', 'README.md']);
  await t.page.fill('#file-filter', 'e');
  await waitForRows(t.page, ['notes', 'README.md']);
  mkdirSync(server.path('events'));
  mkdirSync(server.path('zzz'));
  await waitForRows(t.page, ['events', 'notes', 'README.md']);
  assert.equal(await t.page.inputValue('#file-filter'), 'e');
}));

test('after a restart of the server the page listens again: what changed meanwhile shows, and the changes after it',
  withHarness(browser, REAL, async (t) => {
    await t.goto(`/?file=${TODO}`);
    await t.waitForValue(TREE[TODO]);
    await listening(t);
    await waitForRows(t.page, ['archive', 'todo.md']);
    const attempt = t.page.waitForEvent('request', (r) => new URL(r.url()).pathname === '/api/events');
    await server.restart(async () => {
      await t.page.locator('html[data-change-feed="down"]').waitFor({ state: 'attached' });
      // Nobody hears these: the page has to look again once it is back.
      writeFileSync(server.path(TODO), THEIRS);
      mkdirSync(server.path('notes/meanwhile'));
      // The page's first try to listen again finds no server.
      assert.equal(await (await attempt).response(), null);
    });
    await listening(t);
    await t.waitForValue(THEIRS);
    await waitForRows(t.page, ['archive', 'meanwhile', 'todo.md']);
    assert.equal(await unsaved(t), false);

    writeFileSync(server.path(TODO), `${THEIRS}after\n`);
    await t.waitForValue(`${THEIRS}after\n`);
    assert.equal(server.read(TODO), `${THEIRS}after\n`, 'the page wrote nothing');
  }));

// The focus stays on the row the user is on when the folder is listed
// again: also when the row was focused while that listing was on its way,
// and when a dialog of the row was open meanwhile.
test('a relist keeps the focus on the row, for the next key and after a dialog', withHarness(browser, REAL, async (t) => {
  await t.goto('/');
  await t.waitForValue(TREE['README.md']);
  await listening(t);
  await waitForRows(t.page, ['a', 'notes', 'src', 'README.md']);
  const list = t.page.locator('#file-list');
  const settled = () => t.page.locator('#file-list:not([aria-busy])').waitFor({ state: 'attached' });
  // Marks the rows shown now, to tell them from the rows drawn next.
  const markRows = () => t.page.evaluate(() => document.querySelectorAll('#file-list .file-item').forEach((r) => { r.drawnBefore = true; }));
  const focusIsOnNewRow = () => t.page.evaluate(() => document.activeElement.isConnected && !document.activeElement.drawnBefore);

  // The listing after a change on disk waits here until the row has the focus.
  let held;
  const heldNow = new Promise((r) => { held = r; });
  await t.page.route('**/api/files', (route) => held(route), { times: 1 });
  await markRows();
  server.write('added.md', 'x\n');
  const route = await heldNow;
  assert.equal(await list.getAttribute('aria-busy'), 'true', 'busy while the listing is on its way');
  await t.page.locator('#file-list .file-item[data-path="a"]').focus();
  await route.continue();
  await waitForRows(t.page, ['a', 'notes', 'src', 'added.md', 'README.md']);
  await settled();
  assert.equal(await focused(t.page), 'a');
  assert.equal(await focusIsOnNewRow(), true, 'the row was drawn again');
  await t.page.keyboard.press('F2');
  const dialog = t.page.getByRole('dialog', { name: 'Rename or move "a"', includeHidden: true });
  await dialog.waitFor();

  await markRows();
  server.write('more.md', 'y\n');
  await waitForRows(t.page, ['a', 'notes', 'src', 'added.md', 'more.md', 'README.md']);
  await t.page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await focused(t.page), 'a', 'back on the row drawn while the dialog was open');
  assert.equal(await focusIsOnNewRow(), true);
}));
