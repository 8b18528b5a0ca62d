// The single-file editor page (index2.html at "/edit").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, sleep, until } from './harness.mjs';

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
  withHarness(browser, { files: { 'a.md': 'text\n' } }, async (t) => {
    await t.goto('/edit?file=a.md');
    await t.waitForValue('text\n');
    // Every change of the heading, with the page's clock.
    await t.page.evaluate(() => {
      const h = document.getElementById('file-title');
      window.__titles = [];
      new MutationObserver(() => window.__titles.push({ text: h.textContent, at: performance.now() }))
        .observe(h, { childList: true, characterData: true, subtree: true });
    });

    t.files.fail({ method: 'POST' }, 500);
    await t.pressSave();
    await t.waitForEvent('file-save-error');
    await sleep(300);
    assert.equal((await t.page.textContent('#file-title')).trim(), 'a.md');
    t.files.clearRules();

    await t.pressSave();
    const first = await t.waitForEvent('file-saved');
    assert.equal(await t.page.textContent('#file-title'), 'a.md ✓');
    await sleep(1000);
    await t.pressSave();
    const second = await t.waitForEvent('file-saved', 2);
    await t.page.waitForFunction(() => document.getElementById('file-title').textContent === 'a.md', null, { timeout: 4000 });
    const titles = await t.page.evaluate(() => window.__titles);
    const cleared = titles.find((x) => x.text === 'a.md' && x.at > second.at);
    assert.ok(cleared, JSON.stringify(titles));
    const sinceFirst = cleared.at - first.at;
    assert.ok(sinceFirst >= 1950 && cleared.at < second.at + 1800,
      `mark cleared ${Math.round(sinceFirst)} ms after the first save, ${Math.round(cleared.at - second.at)} ms after the second`);
    await sleep(1300);
    assert.equal(await t.page.textContent('#file-title'), 'a.md', 'stays clear after the second save\'s 2000 ms');
    assert.equal(t.files.of('POST').length, 3);
  }));
