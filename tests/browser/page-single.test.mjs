// The single-file editor page (index2.html at "/edit").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, until } from './harness.mjs';

const browser = useBrowser();

test('the file comes from the `file` parameter unchanged, "test.md" by default',
  withHarness(browser, {}, async (t) => {
    const cases = [
      // [page URL, file path]
      ['/edit', 'test.md'],
      ['/edit?file=', 'test.md'],
      ['/edit?file=notes/2024/plan.md', 'notes/2024/plan.md'],
      [`/edit?file=${encodeURIComponent('notes/deep dir/ü & b.md')}`, 'notes/deep dir/ü & b.md'],
      ['/edit?file=a.md&other=1', 'a.md'],
    ];
    for (const [url, path] of cases) {
      const before = t.files.requests.length;
      await t.goto(url);
      const req = await t.files.waitFor((r, i) => i >= before && r.endpoint === 'file', url);
      assert.equal(req.path, path, url);
      assert.equal(req.search, `?path=${encodeURIComponent(path)}`, url);
      assert.equal(await t.page.title(), `${path} - Orvi Editor`, url);
      assert.equal((await t.page.textContent('#file-title')).trim(), path, url);
      assert.equal(await t.el((el) => el.getAttribute('path')), path);
      assert.equal(await t.el((el) => el.getAttribute('api-url')), '/api/file');
      assert.equal(await t.page.locator('#editor #preview').isVisible(), false, 'no preview on this page');
    }

    // The nested path also names the file on save, once it is created.
    await t.page.click('#create-missing');
    await t.type('x');
    await t.pressSave();
    await t.waitForEvent('file-saved');
    assert.equal(t.files.of('POST')[0].path, 'a.md');
  }));

test('" ✓" follows each save for 2000 ms from the first; a failed save shows none',
  withHarness(browser, { files: { 'a.md': 'text\n' }, clock: true }, async (t) => {
    await t.goto('/edit?file=a.md');
    await t.waitForValue('text\n');
    const title = () => t.page.textContent('#file-title');
    await t.pauseClock();

    t.files.fail({ method: 'POST' }, 500);
    await t.pressSave();
    await t.waitForEvent('file-save-error');
    await t.runClock(300);
    assert.equal((await title()).trim(), 'a.md');
    t.files.clearRules();

    await t.pressSave();
    await t.waitForEvent('file-saved');
    assert.equal(await title(), 'a.md ✓');
    await t.runClock(1000);
    await t.pressSave();
    await t.waitForEvent('file-saved', 2);
    assert.equal(await title(), 'a.md ✓');
    await t.runClock(999);
    assert.equal(await title(), 'a.md ✓', '1999 ms after the first save');
    await t.runClock(1);
    assert.equal(await title(), 'a.md', '2000 ms after the first save, not extended by the second');
    await t.runClock(1300);
    assert.equal(await title(), 'a.md', 'stays clear after the second save\'s 2000 ms');
    assert.equal(t.files.of('POST').length, 3);
  }));

