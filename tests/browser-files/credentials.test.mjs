// The file service behind a password: the browser answers the server's Basic
// challenge for user "admin"; without credentials, or with wrong ones,
// nothing is listed, read or written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { listItems, waitForItems, expectedItems } from './file-list.mjs';

const PASSWORD = 'correct horse battery';
const browser = useBrowser();
const server = useContentServer({ password: PASSWORD });

test('with the credentials the file browser lists, opens and saves',
  withHarness(browser, { realApi: true, httpCredentials: { username: 'admin', password: PASSWORD } }, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await waitForItems(t.page, expectedItems(['a', 'notes', 'src'], { 'README.md': TREE['README.md'] }));
    await t.page.click('#file-list .directory:has-text("src")');
    await t.page.click('#file-list .file-item:has-text("main.py")');
    await t.waitForValue(TREE['src/main.py']);
    await t.type('# with a password');
    await t.pressSave();
    await t.waitForEvent('file-saved');
    assert.equal(server.read('src/main.py'), `${TREE['src/main.py']}# with a password`);
    // The challenges were answered below the page: it saw only successes.
    await t.waitForApiResponse((r) => r.method === 'POST', 'the answer to the save');
    assert.deepEqual(t.apiResponses.filter((r) => r.status !== 200), []);
  }));

// Wrong credentials are offered once; the server's second 401 reaches the page.
for (const [name, httpCredentials] of [
  ['with a wrong password', { username: 'admin', password: 'wrong' }],
  ['with another user', { username: 'guest', password: PASSWORD }],
]) {
  test(`${name} nothing is listed, read or written`,
    withHarness(browser, { realApi: true, httpCredentials }, async (t) => {
      await t.goto('/');
      await t.page.locator('#file-list', { hasText: 'Error loading files' }).waitFor();
      assert.deepEqual(await listItems(t.page), [['Error loading files']]);

      await t.goto('/edit?file=README.md');
      await t.waitForConsole('Error loading file:');
      assert.equal(await t.value(), '');
      await t.type('overwritten');
      await t.pressSave();
      const refused = await t.waitForEvent('file-save-error');
      // A file that could not be loaded is never saved over by the editor.
      assert.equal(refused.detail.error, 'Failed to save file: the file could not be loaded');
      assert.equal(t.apiResponses.filter((r) => r.method === 'POST').length, 0);
      // The server refuses such a write too.
      const status = await t.page.evaluate(() => fetch('/api/file?path=README.md',
        { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: 'overwritten' }).then((r) => r.status));
      assert.equal(status, 401);
      await t.waitForApiResponse((r) => r.method === 'POST', 'the answer to the write');
      const answers = t.apiResponses.map((r) => [r.method, new URL(r.url).pathname, r.status, r.headers['www-authenticate']]);
      assert.deepEqual(answers.filter(([, , status, challenge]) => status !== 401 || !/^Basic /.test(challenge ?? '')), []);
      for (const [p, text] of Object.entries(TREE)) assert.equal(server.read(p), text, p);
    }));
}

// Without credentials the page's own requests stop at the browser's password
// prompt, which nobody answers here; requests that may not prompt
// (credentials "omit") show what the server answers.
test('without credentials the server answers 401 with a Basic challenge and nothing is listed or written',
  withHarness(browser, { realApi: true }, async (t) => {
    const listing = t.page.waitForRequest((r) => new URL(r.url()).pathname === '/api/files');
    await t.goto('/');
    await listing;
    const got = await t.page.evaluate(async () => {
      const ask = (url, init) => fetch(url, { credentials: 'omit', ...init })
        .then((r) => [r.status, r.headers.get('www-authenticate')], (e) => ['failed', String(e)]);
      return [
        await ask('/api/files'),
        await ask('/api/file?path=README.md'),
        await ask('/api/file?path=README.md', { method: 'POST', body: 'overwritten' }),
        await ask('/api/file?path=planted.md', { method: 'POST', body: 'planted' }),
      ];
    });
    for (const [status, challenge] of got) {
      assert.equal(status, 401, JSON.stringify(got));
      assert.match(challenge, /^Basic realm=/);
    }
    assert.equal(await t.page.locator('#file-list .file-item[data-path]').count(), 0, 'files listed');
    for (const [p, text] of Object.entries(TREE)) assert.equal(server.read(p), text, p);
    assert.equal(server.exists('planted.md'), false);
  }));
