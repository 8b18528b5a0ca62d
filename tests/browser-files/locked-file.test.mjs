// With --dav-locks, a file a WebDAV client has locked: both pages' saves are
// refused with who holds the lock and until when, shown on the status line,
// and nothing changes on disk; once the lock is gone the save goes through.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer({ extraArgs: ['--dav-locks'] });
const REAL = { realApi: true };

const FILE = 'notes/todo.md';
const DAV = `http://127.0.0.1:8080/dav/${FILE}`;
const LOCKINFO = '<?xml version="1.0" encoding="utf-8"?><D:lockinfo xmlns:D="DAV:">'
  + '<D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype>'
  + '<D:owner><D:href>WORKGROUP\\tester</D:href></D:owner></D:lockinfo>';

// As a desktop client takes it (the test process is not a browser page).
async function lock() {
  const r = await fetch(DAV, { method: 'LOCK', headers: { Timeout: 'Second-3600' }, body: LOCKINFO });
  assert.equal(r.status, 200);
  return r.headers.get('lock-token');
}

for (const page of ['/', `/edit?file=${FILE}`]) {
  test(`${page}: a save of a locked file shows who holds the lock, and works once it is gone`,
    withHarness(browser, REAL, async (t) => {
      await t.goto(page);
      if (page === '/') {
        await t.waitForValue(TREE['README.md']);
        await t.page.click('#file-list .directory:has-text("notes")');
        await t.page.click('#file-list .file-item:has-text("todo.md")');
      }
      await t.waitForValue(TREE[FILE]);
      const token = await lock();

      await t.type('- [ ] mine\n');
      await t.page.click('#save-button');
      const failure = await t.waitForEvent('file-save-error');
      assert.match(failure.detail.error,
        /^Failed to save file: Locked by WORKGROUP\\tester until \d\d:\d\d — another program is editing this file$/);
      await t.page.locator('#status-line', { hasText: failure.detail.error }).waitFor();
      assert.equal(await t.page.getAttribute('#status-line', 'data-tone'), 'error');
      assert.equal(server.read(FILE), TREE[FILE], 'nothing written');

      const unlocked = await fetch(DAV, { method: 'UNLOCK', headers: { 'Lock-Token': token } });
      assert.equal(unlocked.status, 204);
      await t.page.click('#save-button');
      await t.page.locator('#status-line', { hasText: /^Saved at \d\d:\d\d:\d\d$/ }).waitFor();
      assert.equal(server.read(FILE), `${TREE[FILE]}- [ ] mine\n`);
    }));
}
