// Screenshots of what the pages show around the editor, in both themes, for
// a person to look at: the unsaved marker, the status line (saved, a
// refusal, a file only shown), the questions and a refused new-file name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { useBrowser, withHarness, sleep } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();

for (const scheme of ['light', 'dark']) {
  test(`screenshots of the status line, the marker and the questions, ${scheme}`,
    withHarness(browser, { realApi: true, colorScheme: scheme }, async (t) => {
      await t.goto('/');
      await t.waitForValue(TREE['README.md']);
      await t.page.locator('#editor #preview h1').waitFor();
      await t.type('\nA line typed here.');
      await t.page.click('#save-button');
      await t.page.locator('#status-line', { hasText: 'Saved' }).waitFor();
      await t.type(' Not saved yet.');
      await t.page.fill('#new-file-name', '../outside.md');
      await t.page.locator('#new-file-problem:visible').waitFor();
      await sleep(200);
      await t.screenshot(`pages-index-unsaved-${scheme}`);

      await t.page.click('#file-list .directory:has-text("src")');
      await t.page.click('#file-list .file-item:has-text("main.py")');
      await t.page.getByRole('dialog', { name: 'Unsaved changes' }).waitFor();
      await sleep(200);
      await t.screenshot(`pages-index-unsaved-dialog-${scheme}`);
      await t.page.keyboard.press('Escape');

      writeFileSync(server.path('data.bin'), Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0x00, 0x01]));
      await t.goto('/edit?file=data.bin');
      await t.page.locator('#editor #notice:not(.hidden)').waitFor();
      await sleep(200);
      await t.screenshot(`pages-edit-binary-${scheme}`);

      await t.goto('/edit?file=notes/todo.md');
      await t.waitForValue(TREE['notes/todo.md']);
      rmSync(server.path('notes'), { recursive: true });
      writeFileSync(server.path('notes'), 'a file now\n');
      await t.type('- [ ] refused');
      await t.page.click('#save-button');
      await t.page.locator('#status-line[data-tone="error"]').waitFor();
      await sleep(200);
      await t.screenshot(`pages-edit-failed-${scheme}`);

      // The question after a save the server refused as changed on disk.
      await t.el((el) => el.dispatchEvent(new CustomEvent('file-save-conflict', { detail: { path: el.getAttribute('path') } })));
      await t.page.getByRole('dialog', { name: 'File changed on disk' }).waitFor();
      await sleep(200);
      await t.screenshot(`pages-edit-conflict-dialog-${scheme}`);
      await t.page.keyboard.press('Escape');
      assert.equal(await t.page.getAttribute('html', 'data-bs-theme'), scheme);
      assert.deepEqual(t.outside, [], 'requests to the outside');
    }));
}

// The buttons around the editor that must stay on screen at any width.
const EDITOR_BUTTONS = ['#save-button', '#wrap-toggle', '#search-toggle', '#theme-toggle'];
const outOfView = (t, ids) => t.page.evaluate((list) => list.filter((id) => {
  const box = document.querySelector(id).getBoundingClientRect();
  return box.width === 0 || box.left < 0 || box.right > window.innerWidth || box.top < 0;
}), ids);

// Both pages as they first show, their header and toolbar icons, the search
// menu and the replace dialog in the editor, wide and at phone width; the
// editor's buttons all on screen.
for (const scheme of ['light', 'dark']) {
  test(`screenshots of both pages, the icons, the search menu and dialog, wide and 375 px, ${scheme}`,
    withHarness(browser, { realApi: true, colorScheme: scheme }, async (t) => {
      for (const [width, height] of [[1280, 800], [375, 700]]) {
        await t.page.setViewportSize({ width, height });
        await t.goto('/');
        await t.waitForValue(TREE['README.md']);
        // At phone width the list is there, out of sight.
        await t.page.locator('#file-list .directory').first().waitFor({ state: 'attached' });
        await sleep(300);
        await t.screenshot(`pages-index-${scheme}-${width}px`);
        assert.deepEqual(await outOfView(t, EDITOR_BUTTONS), [], `/ at ${width} px`);
        await t.page.click('#search-toggle');
        await t.page.getByRole('menuitem', { name: 'Find' }).waitFor();
        await sleep(100);
        await t.screenshot(`pages-index-search-menu-${scheme}-${width}px`);
        await t.page.getByRole('menuitem', { name: 'Replace' }).click();
        await t.page.getByRole('textbox', { name: 'Replace', exact: true }).fill('edit');
        await sleep(100);
        await t.screenshot(`pages-index-replace-dialog-${scheme}-${width}px`);
        await t.page.keyboard.press('Escape');

        await t.goto('/edit?file=notes/todo.md');
        await t.waitForValue(TREE['notes/todo.md']);
        await sleep(300);
        await t.screenshot(`pages-edit-${scheme}-${width}px`);
        assert.deepEqual(await outOfView(t, EDITOR_BUTTONS), [], `/edit at ${width} px`);
      }
      assert.deepEqual(t.outside, [], 'requests to the outside');
    }));
}
