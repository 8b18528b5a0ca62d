// The file browser page (index.html at "/").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { useBrowser, withHarness, until, BASE, STATIC_DIR } from './harness.mjs';

const browser = useBrowser();

// Visible texts of the list: one array per item, its non-empty child texts.
function listItems(page) {
  return page.evaluate(() => [...document.querySelectorAll('#file-list > *')].map((item) => {
    const parts = item.children.length
      ? [...item.children].filter((c) => !c.classList.contains('file-date')).map((c) => c.textContent.trim()).filter(Boolean)
      : [item.textContent.trim()];
    return parts;
  }));
}

const activeItems = (page) => page.evaluate(() => [...document.querySelectorAll('#file-list .file-item.active')]
  .map((item) => [...item.children].filter((c) => !c.classList.contains('file-date')).map((c) => c.textContent.trim()).filter(Boolean)));
const editorPath = (t) => t.el((el) => el.getAttribute('path'));
// A new file: the editor empty under its path, asked of the service or not.
const waitForPath = (t, path) => t.page.waitForFunction((p) => {
  const el = document.getElementById('editor');
  return el.getAttribute('path') === p && el.getValue() === '';
}, path);
const fileGets = (t) => t.files.of('GET', 'file');
const rootListings = (t) => t.files.of('GET', 'files').filter((r) => r.search === '');

test('the listing: directories first, each group in locale order, with sizes; the first file of the service order opens',
  withHarness(browser, {
    listings: {
      '': [
        { name: 'cherry.txt', path: 'cherry.txt', is_dir: false, size: 1536 },
        { name: 'zeta', path: 'zeta', is_dir: true, size: null },
        { name: 'Banana.md', path: 'Banana.md', is_dir: false, size: 0 },
        { name: 'apple.md', path: 'apple.md', is_dir: false, size: 1023 },
        { name: 'Alpha', path: 'Alpha', is_dir: true, size: null },
        { name: 'big.bin', path: 'big.bin', is_dir: false, size: 1048576 },
        { name: 'kb.txt', path: 'kb.txt', is_dir: false, size: 1024, mtime: 'ignored' },
        { name: 'nosize', path: 'nosize', is_dir: false, size: null },
        { name: '<b>x</b>.md', path: '<b>x</b>.md', is_dir: false, size: 2 },
      ],
    },
    files: { 'cherry.txt': 'cherry text\n' },
  }, async (t) => {
    const started = Date.now();
    await t.goto('/');
    await t.page.locator('#file-list .file-item').first().waitFor();
    assert.deepEqual(await listItems(t.page), [
      ['📁 Alpha', '→'],
      ['📁 zeta', '→'],
      ['📄 <b>x</b>.md', '2 B'],
      ['📄 apple.md', '1023 B'],
      ['📄 Banana.md', '0 B'],
      ['📄 big.bin', '1.0 MB'],
      ['📄 cherry.txt', '1.5 KB'],
      ['📄 kb.txt', '1.0 KB'],
      ['📄 nosize'],
    ]);
    assert.equal(await t.page.locator('#file-list b').count(), 0, 'names are text, not markup');
    assert.equal(await t.page.locator('#file-list .directory').count(), 2);
    assert.equal(await t.page.locator('#file-list [title="Banana.md"]').count(), 1, 'the full name as tooltip');

    // Start-up pick: about 500 ms after start, the root once more, and its
    // first file in the service's order (not the sorted one).
    await t.files.waitFor((r) => r.endpoint === 'file', 'the start-up pick');
    assert.deepEqual(rootListings(t).length, 2);
    // Measured from the navigation, not from the first listing, whose
    // answer a busy machine may delay.
    assert.ok(rootListings(t)[1].at - started >= 400, 'the second listing comes later');
    assert.deepEqual(fileGets(t).map((r) => r.path), ['cherry.txt']);
    await t.waitForValue('cherry text\n');
    assert.equal(await editorPath(t), 'cherry.txt');
    assert.equal(await t.page.textContent('#current-file-name'), 'cherry.txt');
    assert.deepEqual(await activeItems(t.page), [['📄 cherry.txt', '1.5 KB']]);
  }));

test('empty and failing listings; a failed start-up pick opens nothing',
  withHarness(browser, {}, async (t) => {
    const cases = [
      // [answer, item text, logged]
      [{ status: 200, contentType: 'application/json', body: '[]' }, 'Empty directory', false],
      [{ status: 500, body: 'boom' }, 'Error loading files', true],
      [{ status: 404, body: 'Not found' }, 'Error loading files', true],
      [{ status: 200, contentType: 'application/json', body: 'not json' }, 'Error loading files', true],
      [{ status: 200, contentType: 'application/json', body: '{"path":"a.md"}' }, 'Error loading files', true],
    ];
    for (const [answer, text, logged] of cases) {
      t.files.clearRules();
      t.files.respond({ endpoint: 'files' }, answer);
      t.console.length = 0;
      const before = t.files.requests.length;
      await t.goto('/');
      await t.page.locator('#file-list', { hasText: text }).waitFor();
      assert.deepEqual(await listItems(t.page), [[text]], answer.body);
      await until(() => t.files.requests.length >= before + 2, 'the start-up pick listing');
      if (logged) await t.waitForConsole('Error loading files:');
      else await t.answerHandled('/api/files', 2);   // both listings read: a message would have come
      assert.equal(t.consoleMatching('Error loading files:').length > 0, logged, answer.body);
      assert.equal(await editorPath(t), null, 'nothing opened');
      if (text === 'Error loading files') {
        const colour = await t.page.evaluate(() => getComputedStyle(document.querySelector('#file-list > *')).color);
        const [r, g, b] = colour.match(/\d+/g).map(Number);
        // The theme's danger text: dark red on light, light red on dark,
        // red above green and blue either way.
        assert.ok(r > g + 50 && r > b + 50, `red error item, got ${colour}`);
      }
    }
  }));

test('directories, breadcrumb and opening files',
  withHarness(browser, {
    files: { 'docs/sub/deep.md': '# deep\n', 'docs/readme.md': 'readme\n', 'top.md': 'top\n' },
  }, async (t) => {
    await t.goto('/');
    await t.waitForValue('top\n'); // the start-up pick
    const crumbs = () => t.page.evaluate(() => ({
      links: [...document.querySelectorAll('#breadcrumb a')].map((a) => a.textContent.trim()),
      text: document.getElementById('breadcrumb').textContent.replace(/\s+/g, ''),
    }));
    assert.deepEqual(await crumbs(), { links: ['📁 root'], text: '📁root' });

    // While a listing is under way the previous items stay (no "Loading...").
    const rootItems = await listItems(t.page);
    const gate = t.files.hold({ endpoint: 'files', path: 'docs' });
    await t.page.click('#file-list .directory:has-text("docs")');
    await t.files.waitFor((r) => r.endpoint === 'files' && r.path === 'docs');
    // The page has sent the listing (the click's own turn is over).
    assert.deepEqual(await listItems(t.page), rootItems);
    gate.release();
    await t.page.locator('#file-list', { hasText: 'readme.md' }).waitFor();
    assert.equal(t.files.of('GET', 'files').at(-1).search, '?path=docs');
    assert.deepEqual(await listItems(t.page), [['📁 sub', '→'], ['📄 readme.md', '7 B']]);
    assert.deepEqual(await crumbs(), { links: ['📁 root', 'docs'], text: '📁root/docs' });

    await t.page.click('#file-list .directory:has-text("sub")');
    await t.page.locator('#file-list', { hasText: 'deep.md' }).waitFor();
    assert.equal(t.files.of('GET', 'files').at(-1).search, '?path=docs%2Fsub');
    assert.deepEqual(await crumbs(), { links: ['📁 root', 'docs', 'sub'], text: '📁root/docs/sub' });

    await t.page.click('#file-list .file-item:has-text("deep.md")');
    await t.waitForValue('# deep\n');
    assert.equal(fileGets(t).at(-1).search, '?path=docs%2Fsub%2Fdeep.md');
    assert.equal(await editorPath(t), 'docs/sub/deep.md');
    assert.equal(await t.page.textContent('#current-file-name'), 'docs/sub/deep.md');
    assert.deepEqual(await activeItems(t.page), [['📄 deep.md', '7 B']]);

    await t.page.click('#breadcrumb a:has-text("docs")');
    await t.page.locator('#file-list', { hasText: 'readme.md' }).waitFor();
    assert.equal(t.files.of('GET', 'files').at(-1).search, '?path=docs');
    assert.deepEqual(await crumbs(), { links: ['📁 root', 'docs'], text: '📁root/docs' });

    await t.page.click('#breadcrumb a:has-text("root")');
    await t.page.locator('#file-list', { hasText: 'top.md' }).waitFor();
    assert.equal(t.files.of('GET', 'files').at(-1).search, '', 'the root is listed without a query');
    assert.equal(new URL(t.page.url()).hash, '', 'no navigation to #');

    // Refresh lists the current directory again.
    const n = t.files.of('GET', 'files').length;
    await t.page.click('#refresh-files');
    await until(() => t.files.of('GET', 'files').length === n + 1, 'the refresh listing');
    assert.equal(t.files.of('GET', 'files').at(-1).search, '');
  }));

test('answers that arrive after the user moved on do not replace what is shown now',
  withHarness(browser, { files: { 'first.md': 'first\n', 'slow.md': 'slow\n', 'fast.md': 'fast\n', 'docs/x.md': 'x\n' } }, async (t) => {
    await t.goto('/');
    await t.waitForValue('first\n'); // the start-up pick

    const slowFile = t.files.hold({ method: 'GET', endpoint: 'file', path: 'slow.md' });
    await t.page.click('#file-list .file-item:has-text("slow.md")');
    await t.files.waitFor((r) => r.path === 'slow.md');
    await t.page.click('#file-list .file-item:has-text("fast.md")');
    await t.waitForValue('fast\n');
    slowFile.release();
    await t.answerHandled('slow.md');
    assert.equal(await t.value(), 'fast\n');
    assert.equal(await editorPath(t), 'fast.md');

    const slowList = t.files.hold({ endpoint: 'files', path: 'docs' });
    await t.page.click('#file-list .directory:has-text("docs")');
    await t.files.waitFor((r) => r.endpoint === 'files' && r.path === 'docs');
    await t.page.click('#breadcrumb a:has-text("root")');
    await until(() => t.files.of('GET', 'files').at(-1).search === '', 'the root listing');
    slowList.release();
    await t.answerHandled('path=docs');
    assert.deepEqual((await listItems(t.page)).map((i) => i[0]), ['📁 docs', '📄 fast.md', '📄 first.md', '📄 slow.md']);
  }));

test('"+" and "New" open a new file in the current directory; its first save lists it, active',
  withHarness(browser, { files: { 'docs/readme.md': 'readme\n' } }, async (t) => {
    await t.goto('/');
    await until(() => rootListings(t).length === 2, 'the start-up pick');
    await t.answerHandled('/api/files', 2);
    await t.page.click('#file-list .directory:has-text("docs")');
    await t.page.locator('#file-list', { hasText: 'readme.md' }).waitFor();

    // "+" with blanks only: the reason beside the field, nothing opened.
    await t.page.fill('#new-file-name', '   ');
    await t.page.click('#create-file');
    await t.page.locator('#new-file-problem', { hasText: 'Please enter a file name' }).waitFor();
    assert.equal(await editorPath(t), null);
    assert.deepEqual(t.dialogs, []);

    await t.page.fill('#new-file-name', '  new.md  ');
    await t.page.click('#create-file');
    await waitForPath(t, 'docs/new.md');
    assert.equal(await editorPath(t), 'docs/new.md');
    assert.equal(await t.page.textContent('#current-file-name'), 'docs/new.md');
    assert.equal(await t.page.inputValue('#new-file-name'), '');
    assert.equal(await t.page.isHidden('#new-file-problem'), true, 'the reason goes with the blanks');
    assert.equal(t.files.of('POST').length, 0, 'nothing written yet');

    await t.type('hello');
    const listingsBefore = t.files.of('GET', 'files').length;
    await t.pressSave();
    await t.waitForEvent('file-saved');
    assert.equal(t.files.files.get('docs/new.md'), 'hello');
    await until(() => t.files.of('GET', 'files').length > listingsBefore, 'the listing after the save');
    assert.equal(t.files.of('GET', 'files').at(-1).search, '?path=docs');
    await t.page.locator('#file-list .file-item.active', { hasText: 'new.md' }).waitFor();
    assert.deepEqual(await activeItems(t.page), [['📄 new.md', '5 B']]);

    // "New": cancelled, then empty (refused in the dialog), then a name
    // with blanks around it, which go as they do for "+".
    const newDialog = t.page.getByRole('dialog', { name: 'New file' });
    const newName = newDialog.getByRole('textbox', { name: 'Name of the new file in "docs"' });
    await t.page.click('#btn-new');
    assert.equal(await newName.inputValue(), 'new-file.md');
    await newDialog.getByRole('button', { name: 'Cancel' }).click();
    await newDialog.waitFor({ state: 'detached' });
    assert.equal(await editorPath(t), 'docs/new.md');
    await t.page.click('#btn-new');
    await newName.fill('');
    await newName.press('Enter');
    await newDialog.getByText('Please enter a file name').waitFor();
    await newName.fill(' spaced.md ');
    await newName.press('Enter');
    await waitForPath(t, 'docs/spaced.md');
    assert.equal(await editorPath(t), 'docs/spaced.md');
    assert.deepEqual(t.dialogs, [], 'no prompt of the browser');

    // At the root the name stands alone.
    await t.page.click('#breadcrumb a:has-text("root")');
    await t.page.locator('#file-list', { hasText: 'docs' }).waitFor();
    await t.page.fill('#new-file-name', 'root.md');
    await t.page.click('#create-file');
    await waitForPath(t, 'root.md');
    assert.equal(await editorPath(t), 'root.md');
  }));

test('Bootstrap comes from this server with a valid integrity digest; nothing leaves the page',
  withHarness(browser, { files: { 'a.md': 'a\n' } }, async (t) => {
    await t.goto('/');
    await t.files.waitFor((r) => r.endpoint === 'file');
    assert.equal(await t.page.evaluate(() => typeof window.bootstrap?.Tooltip), 'function');
    const script = await t.page.evaluate(() => [...document.querySelectorAll('script[src*="bootstrap"], link[href*="bootstrap"]')]
      .map((n) => ({ url: n.src || n.href, integrity: /^sha384-[A-Za-z0-9+/]{64}$/.test(n.integrity), async: n.async, defer: n.defer })));
    assert.deepEqual(script, [
      { url: `${BASE}/bootstrap.min.css`, integrity: true, async: undefined, defer: undefined },
      { url: `${BASE}/bootstrap.bundle.min.js`, integrity: true, async: false, defer: false },
    ]);
    assert.notEqual(await t.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bs-body-bg').trim()), '');

    await t.goto('/edit?file=a.md');
    assert.notEqual(await t.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bs-body-bg').trim()), '');
    assert.deepEqual(t.cdnServed, []);
    assert.deepEqual(t.outside, [], 'requests to the outside');
    assert.deepEqual(t.console.filter((m) => m.type === 'error'), []);
  }));

test('altered Bootstrap script bytes are blocked by the integrity check; the page still works',
  withHarness(browser, { files: { 'a.md': 'a\n' } }, async (t) => {
    const bundle = readFileSync(join(STATIC_DIR, 'node_modules', 'bootstrap', 'dist', 'js', 'bootstrap.bundle.min.js'));
    await t.page.route(`${BASE}/bootstrap.bundle.min.js`, (route) => route.fulfill({
      status: 200, contentType: 'text/javascript', body: Buffer.concat([bundle, Buffer.from('\n/* altered */\n')]),
    }));
    await t.goto('/');
    await t.files.waitFor((r) => r.endpoint === 'file');
    assert.equal(await t.page.evaluate(() => typeof window.bootstrap), 'undefined');
    const sri = t.console.filter((m) => m.type === 'error' && /integrity/i.test(m.text) && m.text.includes('bootstrap.bundle.min.js'));
    assert.equal(sri.length, 1, t.console.map((m) => m.text).join('\n'));
    await t.waitForValue('a\n');
    assert.deepEqual(await listItems(t.page), [['📄 a.md', '2 B']]);
  }));
