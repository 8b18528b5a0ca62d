// The list's dates and orders (remembered across loads) and the sidebar's
// width, dragged or stepped with the keys and remembered too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { utimesSync } from 'node:fs';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();

const rowNames = (t) => t.page.locator('#file-list .file-item[data-path]').evaluateAll((rows) => rows.map((r) => r.dataset.path));
const sidebarWidth = (t) => t.page.evaluate(() => Math.round(document.querySelector('.sidebar').getBoundingClientRect().width));

test('rows show their dates; sorting by name, date or size is remembered',
  withHarness(browser, { realApi: true }, async (t) => {
    server.write('big.md', 'x'.repeat(5000));
    server.write('new.md', 'n');
    const day = (d) => new Date(2024, 2, d, 12, 0);
    utimesSync(server.path('README.md'), day(1), day(1));
    utimesSync(server.path('big.md'), day(2), day(2));
    utimesSync(server.path('new.md'), day(3), day(3));
    await t.goto('/?file=README.md');
    await t.waitForValue(TREE['README.md']);
    await t.page.locator('#file-list .file-item[data-path="new.md"]').waitFor();
    assert.deepEqual(await rowNames(t), ['a', 'notes', 'src', 'big.md', 'new.md', 'README.md']);
    const date = await t.page.locator('#file-list .file-item[data-path="new.md"] .file-date').evaluate((n) => [n.textContent, n.title]);
    assert.equal(date[0], new Date(2024, 2, 3).toLocaleDateString(undefined, { month: 'short', year: 'numeric' }));
    assert.notEqual(date[1], '');

    await t.page.selectOption('#list-order', 'modified');
    await t.page.waitForFunction(() => document.querySelector('#file-list .file-item[data-path]:not(.directory)')?.dataset.path === 'new.md');
    assert.deepEqual((await rowNames(t)).slice(3), ['new.md', 'big.md', 'README.md']);
    await t.page.selectOption('#list-order', 'size');
    await t.page.waitForFunction(() => document.querySelector('#file-list .file-item[data-path]:not(.directory)')?.dataset.path === 'big.md');
    assert.deepEqual((await rowNames(t)).slice(3), ['big.md', 'README.md', 'new.md']);

    // Remembered: a new load lists by size at once.
    await t.page.reload();
    await t.page.locator('#file-list .file-item[data-path="new.md"]').waitFor();
    assert.equal(await t.page.inputValue('#list-order'), 'size');
    assert.deepEqual((await rowNames(t)).slice(3), ['big.md', 'README.md', 'new.md']);
  }));

test('the sidebar is resized by dragging its edge or with the keys, and keeps its width',
  withHarness(browser, { realApi: true }, async (t) => {
    await t.goto('/?file=README.md');
    await t.waitForValue(TREE['README.md']);
    const handle = t.page.locator('.sidebar-resizer');
    assert.equal(await sidebarWidth(t), 250);
    const box = await handle.boundingBox();
    await t.page.mouse.move(box.x + box.width / 2, box.y + 200);
    await t.page.mouse.down();
    await t.page.mouse.move(box.x + 150, box.y + 200, { steps: 4 });
    await t.page.mouse.up();
    const dragged = await sidebarWidth(t);
    assert.ok(Math.abs(dragged - 397) <= 4, `dragged to ${dragged}`);

    await handle.focus();
    await t.page.keyboard.press('ArrowLeft');
    assert.equal(await sidebarWidth(t), dragged - 24);
    await t.page.keyboard.press('Home');
    assert.equal(await sidebarWidth(t), 180);
    assert.equal(await handle.getAttribute('aria-valuenow'), '180');

    await t.page.reload();
    await t.waitForValue(TREE['README.md']);
    assert.equal(await sidebarWidth(t), 180);
  }));
