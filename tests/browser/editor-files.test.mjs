// The element against the file endpoint (file-URL mode), on the single-file page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, until, utf8Length } from './harness.mjs';

const browser = useBrowser();
const LIMIT = 8 * 1024 * 1024;

test('a 2xx answer becomes the clean document, decoded as UTF-8 whatever the declared charset',
  withHarness(browser, {}, async (t) => {
    const cases = [
      // [status, content type, body]
      [200, 'text/plain; charset=utf-8', 'Grüße, 世界 😀\nsecond line\n'],
      [203, 'text/plain; charset=iso-8859-1', 'naïve café ✓\n'],
      [200, 'application/octet-stream', ''],
    ];
    for (const [i, [status, contentType, body]] of cases.entries()) {
      const path = `load-${i}.md`;
      t.files.respond({ method: 'GET', endpoint: 'file', path }, { status, contentType, body });
      await t.goto(`/edit?file=${path}`);
      const req = await t.files.waitFor((r) => r.endpoint === 'file' && r.path === path);
      await t.waitForValue(body);
      assert.equal(await t.isDirty(), false, path);
      assert.equal(req.method, 'GET');
      assert.equal(req.search, `?path=${path}`);
      assert.equal(req.headers.accept ?? '*/*', '*/*', 'no Accept header of its own');
    }
  }));

test('loading: 404 is a file not found on the pages; a failed load of another file clears it, reports the reason and refuses to save',
  withHarness(browser, { files: { 'a.md': 'first text\n' } }, async (t) => {
    await t.goto('/edit?file=a.md');
    await t.waitForValue('first text\n');

    await t.el((el) => el.setAttribute('path', 'missing.md'));
    await t.waitForValue('');
    assert.equal(await t.isDirty(), false);
    assert.deepEqual((await t.events('file-loaded')).at(-1).detail,
      { path: 'missing.md', size: 0, readOnly: true, reason: 'Not found: "missing.md" is not on disk', kind: 'missing' });

    await t.type('typed, not saved');
    const cases = [
      // [status, body, reported error]
      [500, 'disk on fire', 'Failed to load file: disk on fire'],
      [403, 'Cross-origin request refused', 'Failed to load file: Cross-origin request refused'],
      [401, '', 'Failed to load file: HTTP 401'],
    ];
    for (const [i, [status, body, error]] of cases.entries()) {
      const path = `broken-${status}.md`;
      t.files.fail({ method: 'GET', endpoint: 'file', path }, status, body);
      await t.el((el, p) => el.setAttribute('path', p), path);
      const failed = await t.waitForEvent('file-load-error', i + 1);
      assert.deepEqual(failed.detail, { path, error });
      // Neither the other file's text nor anything to type into under this path.
      assert.equal(await t.value(), '', `cleared after ${status}`);
      assert.equal(await t.el((el) => el.readOnly), true);
      assert.equal(await t.el((el) => el.shadowRoot.getElementById('notice').textContent), error);
    }
    assert.equal(t.consoleMatching('Error loading file:').length, cases.length);

    assert.equal(await t.el((el) => el.save()), false);
    const refused = await t.waitForEvent('file-save-error');
    assert.deepEqual(refused.detail, { path: 'broken-401.md', error: 'Failed to save file: the file could not be loaded' });
    assert.equal(t.files.of('POST').length, 0, 'nothing is sent');

    // A failed reload of a file that had loaded keeps its own text and edits: saving stays possible.
    await t.el((el) => el.setAttribute('path', 'a.md'));
    await t.waitForValue('first text\n');
    await t.type('+');
    t.files.fail({ method: 'GET', endpoint: 'file', path: 'a.md' }, 500, 'nope');
    await t.el((el) => el.reload());
    assert.equal((await t.waitForEvent('file-load-error', cases.length + 1)).detail.error, 'Failed to load file: nope');
    t.files.clearRules();
    assert.equal(await t.value(), 'first text\n+');
    assert.equal(await t.isDirty(), true);
    assert.equal(await t.el((el) => el.save()), true);
    assert.equal(t.files.files.get('a.md'), 'first text\n+');
  }));

test('file-URL mode: typing never saves; Ctrl+S posts the text and reports file-saving then file-saved',
  withHarness(browser, { clock: true }, async (t) => {
    const path = 'notes/new file.md';
    await t.goto(`/edit?file=${encodeURIComponent(path)}`);
    await t.files.waitFor((r) => r.endpoint === 'file' && r.method === 'GET');
    // Not on disk: only the page's button starts it as a new file.
    await t.page.click('#create-missing');
    await t.waitForEvent('file-loaded', 2);
    const text = 'Grüße 😀 to all';
    await t.type(text);
    assert.equal(await t.value(), text);
    assert.equal(await t.isDirty(), true);

    // Past any delay a save could wait for, on the page's clock.
    await t.pauseClock();
    await t.runClock(1500);
    assert.deepEqual(await t.fetchesSent('POST'), [], 'no save without Ctrl+S');
    await t.resumeClock();

    // Seen on the window after the element: the browser's own "save page" is cancelled.
    await t.page.evaluate(() => window.addEventListener('keydown', (e) => {
      if (e.key === 's') (window.__saveKeys ??= []).push(e.defaultPrevented);
    }));
    await t.pressSave();
    const saved = await t.waitForEvent('file-saved');
    assert.deepEqual(await t.page.evaluate(() => window.__saveKeys), [true]);
    const events = await t.events();
    assert.deepEqual(events.map((e) => e.type), ['file-saving', 'file-saved']);
    assert.deepEqual(events[0].detail, { path });
    assert.deepEqual(saved.detail, { path, size: text.length, current: true });
    assert.notEqual(text.length, utf8Length(text));
    assert.equal(events[0].bubbles, false);

    const [post] = t.files.of('POST');
    assert.equal(post.path, path);
    assert.equal(post.search, `?path=${encodeURIComponent(path)}`);
    assert.equal(post.headers['content-type'], 'text/plain');
    assert.equal(post.body, text);
    assert.equal(await t.isDirty(), false);

    // Cmd+S does the same.
    await t.type('!');
    await t.page.keyboard.press('Meta+s');
    await t.waitForEvent('file-saved', 2);
    assert.equal(t.files.of('POST')[1].body, `${text}!`);
  }));

test('a refused write reports file-save-error with the server\'s reason and stays dirty',
  withHarness(browser, { files: { 'a.md': 'base\n' } }, async (t) => {
    await t.goto('/edit?file=a.md');
    await t.waitForValue('base\n');
    await t.type('more');
    const cases = [
      // [status, body, reported reason]
      [500, 'Disk full', 'Disk full'],
      [403, 'Cross-origin request refused', 'Cross-origin request refused'],
      [400, 'Invalid path', 'Invalid path'],
      [413, 'File too large', 'File too large'],
      [502, '', 'HTTP 502'],
    ];
    for (const [i, [status, body, reason]] of cases.entries()) {
      t.files.clearRules();
      t.files.fail({ method: 'POST' }, status, body);
      const ok = await t.el((el) => el.save());
      assert.equal(ok, false, `save() with ${status}`);
      const err = await t.waitForEvent('file-save-error', i + 1);
      assert.deepEqual(err.detail, { path: 'a.md', error: `Failed to save file: ${reason}` });
      assert.equal(await t.isDirty(), true);
    }
    assert.equal((await t.events('file-saved')).length, 0);
    assert.equal(t.consoleMatching('Error saving file:').length, cases.length);

    // The running flag is cleared after a failure: the next save goes through.
    t.files.clearRules();
    assert.equal(await t.el((el) => el.save()), true);
    assert.equal(t.files.files.get('a.md'), 'base\nmore');
    assert.equal(await t.isDirty(), false);
  }));

test('8 MiB of UTF-8 saves; one byte more is refused without a request',
  withHarness(browser, {}, async (t) => {
    await t.goto('/edit?file=big.md');
    await t.files.waitFor((r) => r.endpoint === 'file');
    await t.waitForEvent('file-loaded');
    await t.page.click('#create-missing');
    await t.waitForEvent('file-loaded', 2);
    // Two-byte characters, so a count of UTF-16 units instead of bytes is caught.
    const units = await t.cm((cm, limit) => {
      const line = 'é'.repeat(999) + '\n';
      const lineBytes = 1999;
      const n = Math.floor(limit / lineBytes);
      const rest = limit - n * lineBytes;
      const text = line.repeat(n) + 'é'.repeat(Math.floor(rest / 2)) + (rest % 2 ? 'a' : '');
      if (new TextEncoder().encode(text).length !== limit) throw new Error('bad fixture');
      cm.setValue(text);
      return text.length;
    }, LIMIT);

    assert.equal(await t.el((el) => el.save()), true);
    const saved = await t.waitForEvent('file-saved');
    assert.equal(saved.detail.size, units);
    const posts = t.files.of('POST');
    assert.equal(posts.length, 1);
    assert.equal(posts[0].bodyBytes, LIMIT);

    await t.cm((cm) => cm.replaceRange('a', { line: cm.lastLine() }));
    assert.equal(await t.el((el) => el.save()), false);
    const err = await t.waitForEvent('file-save-error');
    assert.deepEqual(err.detail, { path: 'big.md', error: `Failed to save file: File too large (${LIMIT + 1} bytes; at most 8 MiB)` });
    assert.equal((await t.events('file-saving')).length, 2);
    assert.equal(t.files.of('POST').length, 1, 'the oversized text is not sent');
    assert.equal(await t.isDirty(), true);
  }));

test('a save asked for while a save runs is sent after it, several as one, with the text as it is then',
  withHarness(browser, { files: { 'a.md': 'one\n' } }, async (t) => {
    await t.goto('/edit?file=a.md');
    await t.waitForValue('one\n');
    await t.type('two');
    const gate = t.files.hold({ method: 'POST' });
    const first = t.el((el) => el.save());
    await t.files.waitFor((r) => r.method === 'POST');

    await t.type(' three');
    // Asked for now (not when a locator resolves): its promise is kept.
    await t.page.evaluate(() => { window.secondSave = document.getElementById('editor').save(); });
    await t.pressSave();
    assert.equal(t.files.of('POST').length, 1, 'one at a time');
    assert.deepEqual((await t.events()).map((e) => e.type), ['file-saving']);

    gate.release();
    assert.equal(await first, true);
    assert.equal(await t.page.evaluate(() => window.secondSave), true);
    await t.waitForEvent('file-saved', 2);
    assert.deepEqual(t.files.of('POST').map((r) => r.body), ['one\ntwo', 'one\ntwo three']);
    assert.deepEqual((await t.events()).map((e) => e.type), ['file-saving', 'file-saved', 'file-saving', 'file-saved']);
    assert.equal(await t.el((el) => el.save()), true, 'idle again after the saves');
  }));

test('without a path, save() resolves to false and reports nothing',
  withHarness(browser, {}, async (t) => {
    await t.host({ theme: 'light' });
    await t.type('text');
    assert.equal(await t.el((el) => el.save()), false);
    assert.deepEqual(await t.events(), []);
    assert.deepEqual(await t.fetchesSent(), []);
  }));
