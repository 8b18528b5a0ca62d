// The list from the keyboard: one row in the Tab order, the arrows, Home
// and End move between the rows shown (only those the filter leaves), Enter
// on a folder opens it with the focus on its first row, Backspace and
// Alt+ArrowUp go to the folder above; a click on a folder keeps the focus
// in the list too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { focused, row, tabStops, waitForRows } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const ROOT_ROWS = ['a', 'notes', 'src', 'README.md'];

const waitForFocus = (t, path) => t.page.waitForFunction((p) => document.activeElement?.dataset?.path === p, path)
  .catch(async (e) => { throw new Error(`the focus is on ${await focused(t.page)}, expected ${path}: ${e.message}`); });

test('arrows, Home and End move the focus and the one Tab stop; Enter opens a folder and focuses its first row; Backspace and Alt+ArrowUp go up',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await waitForRows(t.page, ROOT_ROWS);
    assert.deepEqual(await tabStops(t.page), ['README.md'], 'the open file\'s row is the Tab stop');

    // Tab from the last control above the list ("Sort by") lands on that row.
    await t.page.focus('#list-order');
    await t.page.keyboard.press('Tab');
    assert.equal(await focused(t.page), 'README.md');

    const moves = [
      ['Home', 'a'], ['ArrowDown', 'notes'], ['ArrowDown', 'src'], ['ArrowUp', 'notes'],
      ['End', 'README.md'], ['ArrowDown', 'README.md'], ['Home', 'a'], ['ArrowUp', 'a'],
    ];
    for (const [key, path] of moves) {
      await t.page.keyboard.press(key);
      assert.equal(await focused(t.page), path, key);
      assert.deepEqual(await tabStops(t.page), [path], `${key}: one Tab stop`);
    }

    await t.page.keyboard.press('ArrowDown');
    await t.page.keyboard.press('Enter');
    await waitForRows(t.page, ['archive', 'todo.md']);
    await waitForFocus(t, 'notes/archive');
    await t.page.keyboard.press(' ');
    await waitForRows(t.page, ['2023.md']);
    await waitForFocus(t, 'notes/archive/2023.md');
    await t.page.keyboard.press('Backspace');
    await waitForRows(t.page, ['archive', 'todo.md']);
    await waitForFocus(t, 'notes/archive');
    await t.page.keyboard.press('Alt+ArrowUp');
    await waitForRows(t.page, ROOT_ROWS);
    await waitForFocus(t, 'a');
    // At the root there is nothing above.
    await t.page.keyboard.press('Backspace');
    assert.equal(await focused(t.page), 'a');

    // Enter on a file opens it; the focus stays on its row.
    await t.page.keyboard.press('End');
    await row(t.page, 'src').click();
    await waitForRows(t.page, ['main.py']);
    await waitForFocus(t, 'src/main.py');
    await t.page.keyboard.press('Enter');
    await t.waitForValue(TREE['src/main.py']);
    assert.equal(await focused(t.page), 'src/main.py');
    assert.deepEqual(await tabStops(t.page), ['src/main.py']);
  }));

test('with a filter the keys skip the hidden rows; ArrowDown in the field enters the list',
  withHarness(browser, REAL, async (t) => {
    server.write('notes/nothing.md', 'x\n');
    await t.goto('/');
    await row(t.page, 'notes').click();
    await waitForRows(t.page, ['archive', 'nothing.md', 'todo.md']);
    await t.page.fill('#file-filter', 'O');
    await waitForRows(t.page, ['nothing.md', 'todo.md']);
    await t.page.focus('#file-filter');
    await t.page.keyboard.press('ArrowDown');
    assert.equal(await focused(t.page), 'notes/nothing.md');
    await t.page.keyboard.press('ArrowDown');
    assert.equal(await focused(t.page), 'notes/todo.md');
    await t.page.keyboard.press('Home');
    assert.equal(await focused(t.page), 'notes/nothing.md', 'the hidden "archive" is skipped');
    await t.page.keyboard.press('End');
    await t.page.keyboard.press('ArrowUp');
    assert.equal(await focused(t.page), 'notes/nothing.md');
    assert.deepEqual(await tabStops(t.page), ['notes/nothing.md']);
  }));
