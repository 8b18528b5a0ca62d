// On a touch screen a finger held on a row opens the row's menu, and the
// entry stays closed; a tap still opens it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { menu, row } from './file-actions-steps.mjs';

const browser = useBrowser();
useContentServer();

const editorPath = (t) => t.page.evaluate(() => document.getElementById('editor').getAttribute('path'));

test('a long press opens the row menu, a tap opens the file',
  withHarness(browser, { realApi: true, viewport: { width: 1024, height: 700 } }, async (t) => {
    await t.goto('/?file=README.md');
    await t.waitForValue(TREE['README.md']);
    const cdp = await t.context.newCDPSession(t.page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    await t.page.locator('#file-list .file-item[data-path="notes"]').click();
    const todo = row(t, 'notes/todo.md');
    await todo.waitFor();
    const box = await todo.boundingBox();
    const point = { x: Math.round(box.x + 40), y: Math.round(box.y + box.height / 2) };

    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    await menu(t).waitFor();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    assert.deepEqual(await menu(t).getByRole('menuitem').allTextContents(), ['Rename or move…', 'Delete…', 'Download']);
    assert.equal(await editorPath(t), 'README.md', 'the press opened the file');
    // A tap outside closes the menu.
    const heading = await t.page.locator('#current-file-name').boundingBox();
    const outside = { x: Math.round(heading.x + 5), y: Math.round(heading.y + heading.height / 2) };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [outside] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await menu(t).waitFor({ state: 'hidden' });

    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await t.page.waitForFunction(() => document.getElementById('editor').getAttribute('path') === 'notes/todo.md');
    assert.equal(await menu(t).count(), 0);
  }));
