// Both pages show what a save did on their status line, with the server's
// reason when it refused, and why a file cannot be edited; their Save
// button saves, checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { TODO_ON_BOTH_PAGES as PAGES } from './navigation-page.mjs';
import { binaryNotice, imageNotice, LEGACY_NOTICE, LEGACY_OPEN_LABEL, TOO_LARGE_REASON } from '../../static/src/file-kind.js';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

// Every text the status line showed, in order.
const STATUS_RECORDER = () => {
  window.__statusTexts = [];
  document.addEventListener('DOMContentLoaded', () => {
    const line = document.getElementById('status-line');
    new MutationObserver(() => window.__statusTexts.push(line.textContent))
      .observe(line, { childList: true, characterData: true, subtree: true });
  });
};
const statusTexts = (t) => t.page.evaluate(() => window.__statusTexts);
const saveButton = (t) => t.page.evaluate(() => {
  const b = document.getElementById('save-button');
  return { text: b.textContent, disabled: b.disabled, visible: b.offsetWidth > 0 && b.offsetHeight > 0 };
});


for (const [page, file, open] of PAGES) {
  test(`${page}: the Save button saves; the status line says so, and shows the server's reason for a refusal`,
    withHarness(browser, REAL, async (t) => {
      await t.context.addInitScript(STATUS_RECORDER);
      await t.goto(page);
      await open(t);
      await t.waitForValue(TREE[file]);
      assert.deepEqual(await saveButton(t), { text: 'Save', disabled: true, visible: true }, 'nothing to save yet');
      assert.equal(await t.page.getAttribute('#status-line', 'role'), 'status');
      assert.equal(await t.page.getAttribute('#status-line', 'aria-live'), 'polite');

      await t.type('- [ ] saved with the button\n');
      await t.page.waitForFunction(() => !document.getElementById('save-button').disabled);
      await t.page.click('#save-button');
      await t.page.locator('#status-line', { hasText: /^Saved at \d\d:\d\d:\d\d$/ }).waitFor();
      assert.equal(server.read(file), `${TREE[file]}- [ ] saved with the button\n`);
      const texts = await statusTexts(t);
      assert.deepEqual(texts.slice(-2), ['Saving…', texts.at(-1)], JSON.stringify(texts));
      await t.page.waitForFunction(() => document.getElementById('save-button').disabled);

      // The folder becomes a file behind the page's back: the server refuses
      // the save, and the page says why.
      rmSync(server.path('notes'), { recursive: true });
      writeFileSync(server.path('notes'), 'now a file\n');
      await t.type('more');
      await t.page.click('#save-button');
      const failure = await t.waitForEvent('file-save-error');
      await t.page.locator('#status-line', { hasText: failure.detail.error }).waitFor();
      assert.equal(failure.detail.error, 'Failed to save file: Not a directory', 'the server\'s reason');
      assert.equal(await t.page.getAttribute('#status-line', 'data-tone'), 'error');
      assert.equal(server.read('notes'), 'now a file\n');
      assert.equal((await saveButton(t)).disabled, false, 'the text is still unsaved: Save again');
    }));
}

// The texts the page shows about the open file: the status line's and the
// editor's notice (null while hidden).
const fileTexts = (t) => t.page.evaluate(() => {
  const notice = document.getElementById('editor').shadowRoot.getElementById('notice');
  return {
    status: document.getElementById('status-line').textContent,
    notice: notice.classList.contains('hidden') ? null : notice.textContent,
  };
});
const waitForNotice = (t, text) => t.page.waitForFunction((want) => {
  const n = document.getElementById('editor').shadowRoot.getElementById('notice');
  return !n.classList.contains('hidden') && n.textContent === want;
}, text);

test('a file that cannot be edited here: its reason shown once, in the editor\'s notice; no Save; the next file shows its own state',
  withHarness(browser, REAL, async (t) => {
    const MiB = 1024 * 1024;
    const files = [
      // [name, bytes, the reason]
      ['picture.png', Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), imageNotice(8)],
      ['data.bin', Buffer.from([0x68, 0x69, 0x00, 0x01]), binaryNotice(4)],
      // Shown as Latin-1, read-only until opened so (editor-latin1.test.mjs).
      ['latin1.txt', Buffer.from('caf\xe9\n', 'latin1'), `${LEGACY_NOTICE} ${LEGACY_OPEN_LABEL}`],
      ['big.txt', Buffer.alloc(8 * MiB + 1, 'a'), TOO_LARGE_REASON],
      ['huge.txt', Buffer.alloc(17 * MiB, 'a'), 'Failed to load file: File too large'],
    ];
    for (const [name, bytes] of files) writeFileSync(server.path(name), bytes);
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    // A status to replace: the reason of the next file is not added to it.
    await t.type('x');
    await t.pressSave();
    await t.page.locator('#status-line', { hasText: /^Saved at/ }).waitFor();

    for (const [name, bytes, reason] of files) {
      await t.page.click(`#file-list .file-item:has-text("${name}")`);
      await waitForNotice(t, reason);
      assert.deepEqual(await fileTexts(t), { status: '', notice: reason }, name);
      assert.equal((await saveButton(t)).disabled, true, name);
      await t.pressSave();
      assert.equal(Buffer.compare(readFileSync(server.path(name)), bytes), 0, name);
    }
    assert.equal(t.apiResponses.filter((r) => r.method === 'POST').length, 1, 'nothing saved after README.md');

    await t.page.click('#file-list .file-item:has-text("README.md")');
    await t.waitForValue(`${TREE['README.md']}x`);
    assert.deepEqual(await fileTexts(t), { status: '', notice: null });
    await t.type('Editable again.');
    await t.page.waitForFunction(() => !document.getElementById('save-button').disabled);
  }));

// [page, what it shows, the reason, a control the page adds beside the line]
const NOT_SHOWN = [
  ['/edit?file=data.bin', () => server.write('data.bin', Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0x00, 0x01])), binaryNotice(6), null],
  ['/?file=notes/gone.md', () => {}, 'Not found: "notes/gone.md" is not on disk', 'Create file'],
  ['/edit?file=no/such/file.md', () => {}, 'Not found: "no/such/file.md" is not on disk', 'Create file and folder'],
  ['/?file=notes', () => {}, 'Failed to load file: Not a file', null],
];

for (const [link, prepare, reason, control] of NOT_SHOWN) {
  test(`${link}: the reason once, in the editor's notice`, withHarness(browser, REAL, async (t) => {
    prepare();
    await t.goto(link);
    if (control) await t.page.getByRole('button', { name: control, exact: true }).waitFor();
    await waitForNotice(t, reason);
    assert.deepEqual(await fileTexts(t), { status: '', notice: reason });
  }));
}
