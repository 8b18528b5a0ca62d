// The element against a JSON-RPC file service (rpc-url set).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, sleep, until, RPC_PATH } from './harness.mjs';

const browser = useBrowser();
const b64 = (s) => Buffer.from(s, 'utf8').toString('base64');

test('first save creates the file (init_upload, write_content) and sets file-sid; then pauses of 1000 ms save',
  withHarness(browser, { clock: true }, async (t) => {
    // Nothing to load without file-sid: a read sent now would come before
    // the calls of the save below.
    await t.host({ path: 'notes/new.md', 'rpc-url': RPC_PATH, 'parent-sid': 'folder-9', theme: 'light' });

    // A save announces itself (file-saving) in the timer's own turn.
    const saves = async () => (await t.events('file-saving')).length;
    await t.pauseClock();
    await t.insert('aéb'); // three characters, four UTF-8 bytes
    await t.runClock(1300);
    assert.equal(await saves(), 0, 'no auto-save before the file has an identifier');
    assert.deepEqual(t.rpc.calls, []);

    await t.pressSave();
    const saved = await t.waitForEvent('file-saved');
    assert.deepEqual(saved.detail, { path: 'notes/new.md', size: 3, current: true });
    assert.deepEqual(t.rpc.calls.map((c) => c.method), ['fileservice.init_upload', 'fileservice.write_content'],
      'nothing loaded without file-sid');
    const [init, write] = t.rpc.calls;
    assert.deepEqual(Object.keys(init.msg), ['jsonrpc', 'id', 'method', 'params']);
    assert.deepEqual([init.msg.jsonrpc, init.msg.id, write.msg.id], ['2.0', '1', '2']);
    assert.equal(init.httpMethod, 'POST');
    assert.equal(init.headers['content-type'], 'application/json');
    assert.deepEqual(init.params, {
      request: { parent_sid: 'folder-9', filename: 'new.md', mime_type: 'text/markdown', size: 4, checksum: '' },
    });
    assert.deepEqual(write.params, { file_sid: 'sid-1', content: b64('aéb') });
    assert.equal(await t.el((el) => el.getAttribute('file-sid')), 'sid-1');
    assert.equal(await t.el((el) => el.fileSid), 'sid-1');
    assert.equal(t.consoleMatching('[Editor] Creating new file via init_upload:').length, 1);
    assert.equal(t.consoleMatching('[Editor] File created with SID:').length, 1);
    assert.equal(await t.isDirty(), false);

    // Each edit restarts the 1000 ms timer; the save follows the pause.
    await t.insert('c');
    await t.runClock(600);
    await t.insert('d');
    await t.runClock(999);
    assert.equal(await saves(), 1, 'the second key press restarted the timer');
    await t.runClock(1);
    assert.equal(await saves(), 2, 'no save 1000 ms after the last key press');
    const auto = await t.rpc.waitFor((c) => c.msg.id === '3', 'the auto-save');
    assert.equal(auto.method, 'fileservice.write_content');
    assert.deepEqual(auto.params, { file_sid: 'sid-1', content: b64('aébcd') });
    const saved2 = await t.waitForEvent('file-saved', 2);
    assert.equal(saved2.detail.size, 5);
    assert.equal(t.rpc.files.get('sid-1'), 'aébcd');

    await t.runClock(1300);
    assert.equal(await saves(), 2, 'a clean editor does not save again');
    assert.equal(t.rpc.calls.length, 3);
  }));

test('loading needs a file-sid, reads the content and never saves by itself',
  withHarness(browser, { rpcFiles: { 'sid-7': 'Grüße 😀\n' }, clock: true }, async (t) => {
    await t.host({ path: 'x.md', 'rpc-url': RPC_PATH, theme: 'light' });
    await t.el((el) => el.setAttribute('path', 'y.md'));

    await t.el((el) => { el.setAttribute('file-sid', 'sid-7'); el.setAttribute('path', 'a.md'); });
    await t.waitForValue('Grüße 😀\n');
    assert.equal(await t.isDirty(), false);
    // A read of the paths without file-sid would have come before this one.
    assert.deepEqual(t.rpc.calls.map((c) => [c.method, c.params]), [['fileservice.read_content', { file_sid: 'sid-7' }]],
      'path without file-sid loads nothing');
    // Past the auto-save's delay on the page's clock: a save would announce
    // itself (file-saving) in the timer's own turn.
    await t.pauseClock();
    await t.runClock(1300);
    assert.equal((await t.events('file-saving')).length, 0, 'loading does not arm the auto-save');
    assert.equal(t.rpc.calls.length, 1, 'loading does not arm the auto-save');
    await t.resumeClock();

    // A failed read in RPC mode empties the editor.
    await t.type(' typed');
    t.rpc.answer('fileservice.read_content', { error: { code: -32001, message: 'gone' } });
    await t.el((el) => { el.setAttribute('file-sid', 'sid-8'); el.setAttribute('path', 'b.md'); });
    await t.waitForValue('');
    await until(() => t.consoleMatching('Error loading file:').length, '"Error loading file:"');
  }));

test('an RPC error fails the save with its message, or "RPC error" without one',
  withHarness(browser, {}, async (t) => {
    await t.host({ path: 'n.txt', 'rpc-url': RPC_PATH, theme: 'light' });
    const cases = [
      [{ error: { code: -32000 } }, 'RPC error'],
      [{ error: { code: -32000, message: '' } }, 'RPC error'],
      [{ error: { code: -32000, message: 'quota exceeded' } }, 'quota exceeded'],
    ];
    for (const [i, [answer, message]] of cases.entries()) {
      t.rpc.answer('fileservice.init_upload', answer, { once: true });
      assert.equal(await t.el((el) => el.save()), false);
      const err = await t.waitForEvent('file-save-error', i + 1);
      assert.deepEqual(err.detail, { path: 'n.txt', error: message });
      assert.equal(await t.el((el) => el.getAttribute('file-sid') ?? ''), '');
    }
    assert.equal(t.rpc.of('fileservice.write_content').length, 0);

    // Now with an identifier: a failing write_content.
    assert.equal(await t.el((el) => el.save()), true);
    t.rpc.answer('fileservice.write_content', { error: { code: 1, message: 'disk full' } }, { once: true });
    assert.equal(await t.el((el) => el.save()), false);
    const err = await t.waitForEvent('file-save-error', cases.length + 1);
    assert.equal(err.detail.error, 'disk full');
    assert.deepEqual(t.rpc.calls.map((c) => c.msg.id), ['1', '2', '3', '4', '5', '6']);
  }));

test('a new file is announced with the MIME type of its extension and null parent_sid',
  withHarness(browser, {}, async (t) => {
    const cases = [
      ['a.md', 'text/markdown'], ['b.markdown', 'text/markdown'], ['c.html', 'text/html'], ['d.htm', 'text/html'],
      ['e.css', 'text/css'], ['f.js', 'text/javascript'], ['g.json', 'application/json'], ['h.yaml', 'text/yaml'],
      ['i.yml', 'text/yaml'], ['j.toml', 'text/toml'], ['k.txt', 'text/plain'], ['l.go', 'text/plain'],
      ['dir.d/Makefile', 'text/plain'], ['deep/dir/M.JSON', 'application/json'],
    ];
    await t.host({ 'rpc-url': RPC_PATH, theme: 'light' });
    const got = [];
    for (const [path] of cases) {
      await t.el((el, p) => { el.removeAttribute('file-sid'); el.setAttribute('path', p); }, path);
      assert.equal(await t.el((el) => el.save()), true, path);
      const init = t.rpc.of('fileservice.init_upload').at(-1);
      got.push([path, init.params.request.mime_type]);
      assert.equal(init.params.request.filename, path.split('/').at(-1));
      assert.equal(init.params.request.parent_sid, null);
      assert.equal(init.params.request.size, 0);
    }
    assert.deepEqual(got, cases);
  }));

test('binary content from the file service is read-only: nothing to type into, nothing auto-saved',
  withHarness(browser, { rpcFiles: { 'sid-9': 'PK\u0003\u0004\u0000\u0000 zipped' }, clock: true }, async (t) => {
    await t.host({ path: 'bundle.md', 'file-sid': 'sid-9', 'rpc-url': RPC_PATH, theme: 'light' });
    const loaded = await t.waitForEvent('file-loaded');
    assert.deepEqual(loaded.detail, {
      path: 'bundle.md', size: 13, readOnly: true, reason: 'Binary file, 13 bytes — not editable here', kind: 'binary',
    });
    await t.type('typed');
    await t.pauseClock();
    await t.runClock(1300);                         // past the auto-save's delay
    assert.equal(await t.value(), '');
    assert.equal((await t.events('file-saving')).length, 0);
    assert.deepEqual(t.rpc.calls.map((c) => c.method), ['fileservice.read_content']);
    await t.resumeClock();
    assert.equal(await t.el((el) => el.save()), false);
    assert.equal((await t.waitForEvent('file-save-error')).detail.error, 'Failed to save file: the file is read-only');
  }));
