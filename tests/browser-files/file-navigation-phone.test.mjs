// At phone width the file list is hidden; the "Files" button shows it over
// the editor, choosing a file hides it again and gives the focus back, and
// the Save button stays in reach and saves (checked on disk). Screenshots
// with the list shown and hidden, in both themes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { useBrowser, withHarness, sleep } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { focused, row, waitForRows } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const PHONE = { width: 375, height: 700 };
// Where a person looks at them, besides the build's screenshot folder.
const NOTES_SCREENS = process.env.ORVI_NOTES_SCREENS;

const toggleState = (t) => t.page.evaluate(() => {
  const toggle = document.getElementById('files-toggle');
  const sidebar = document.getElementById(toggle.getAttribute('aria-controls'));
  const box = sidebar.getBoundingClientRect();
  return { expanded: toggle.getAttribute('aria-expanded'), sidebarShown: box.width > 0 && box.height > 0 };
});

// Every control of the toolbar lies inside the window, nothing overflows.
const toolbarFits = (t) => t.page.evaluate(() => {
  const toolbar = document.querySelector('.editor-toolbar');
  const outside = [...toolbar.querySelectorAll('button')].filter((b) => b.offsetParent !== null)
    .filter((b) => b.getBoundingClientRect().right > window.innerWidth).map((b) => b.id);
  return { outside, overflows: toolbar.scrollWidth > toolbar.clientWidth };
});

async function shot(t, name) {
  await sleep(200);
  const path = await t.screenshot(name);
  if (NOTES_SCREENS) {
    mkdirSync(NOTES_SCREENS, { recursive: true });
    copyFileSync(path, join(NOTES_SCREENS, `${name}.png`));
  }
}

for (const scheme of ['light', 'dark']) {
  test(`phone width, ${scheme}: the Files button shows the list, a chosen file hides it; Save works`,
    withHarness(browser, { realApi: true, viewport: PHONE, colorScheme: scheme }, async (t) => {
      await t.goto('/');
      await t.waitForValue(TREE['README.md']);
      const toggle = t.page.getByRole('button', { name: 'Files' });
      assert.equal(await toggle.isVisible(), true);
      assert.deepEqual(await toggleState(t), { expanded: 'false', sidebarShown: false });
      assert.equal(await t.page.isVisible('#save-button'), true);
      await shot(t, `navigation-phone-list-hidden-${scheme}`);

      await toggle.click();
      assert.deepEqual(await toggleState(t), { expanded: 'true', sidebarShown: true });
      assert.equal(await focused(t.page), 'README.md', 'the focus goes into the list');
      await shot(t, `navigation-phone-list-shown-${scheme}`);

      // Esc hides it and gives the focus back.
      await t.page.keyboard.press('Escape');
      assert.deepEqual(await toggleState(t), { expanded: 'false', sidebarShown: false });
      assert.equal(await focused(t.page), 'files-toggle');

      // A folder keeps the list shown; a file hides it and opens.
      await t.page.keyboard.press('Enter');
      await row(t.page, 'notes').click();
      await waitForRows(t.page, ['archive', 'todo.md']);
      assert.deepEqual(await toggleState(t), { expanded: 'true', sidebarShown: true });
      await row(t.page, 'todo.md').click();
      await t.waitForValue(TREE['notes/todo.md']);
      assert.deepEqual(await toggleState(t), { expanded: 'false', sidebarShown: false });
      assert.equal(await focused(t.page), 'files-toggle');

      await t.type('- [ ] saved from a phone\n');
      await t.page.click('#save-button');
      await t.page.locator('#status-line', { hasText: 'Saved' }).waitFor();
      assert.equal(server.read('notes/todo.md'), `${TREE['notes/todo.md']}- [ ] saved from a phone\n`);

      // A row's menu and its dialog, drawn over the list, keep it shown.
      await toggle.click();
      await row(t.page, 'todo.md').locator('.file-row-actions').click();
      await t.page.getByRole('menuitem', { name: 'Rename or move…' }).click();
      await t.page.getByRole('dialog', { name: 'Rename or move "todo.md"' }).waitFor();
      await t.page.keyboard.press('Escape');
      assert.deepEqual(await toggleState(t), { expanded: 'true', sidebarShown: true });

      // The close button and a tap beside the list hide it.
      await t.page.getByRole('button', { name: 'Close the file list' }).click();
      assert.deepEqual(await toggleState(t), { expanded: 'false', sidebarShown: false });
      await toggle.click();
      await t.page.mouse.click(PHONE.width - 10, PHONE.height / 2);
      assert.deepEqual(await toggleState(t), { expanded: 'false', sidebarShown: false });

      // A long file name is cut, the buttons stay, also at 360 px.
      server.write('a rather long folder name/and a long file name as well.md', 'long\n');
      await t.goto('/?file=a rather long folder name/and a long file name as well.md');
      await t.waitForValue('long\n');
      await t.page.setViewportSize({ width: 360, height: 640 });
      assert.deepEqual(await toolbarFits(t), { outside: [], overflows: false });
      await shot(t, `navigation-phone-360-long-name-${scheme}`);
    }));
}

test('above phone width there is no Files button and the list stays beside the editor',
  withHarness(browser, { realApi: true, viewport: { width: 800, height: 600 } }, async (t) => {
    await t.goto('/');
    assert.equal(await t.page.isVisible('#files-toggle'), false);
    assert.equal(await t.page.isVisible('#file-list'), true);
  }));
