// The row's menu and the action controls from the keyboard and for the
// eye: Shift+F10, the context-menu key and a right click open it, arrows
// move in it, Escape and Tab give the focus back to the row; the row's
// actions handle never opens the row's entry. Screenshots of the menu and the
// dialogs in both themes, and an accessibility pass over them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { answerText, dialog, focusRow, menu, onDisk, openRowMenu, row, treeWith } from './file-actions-steps.mjs';
import { editorPath } from './navigation-page.mjs';
import { seriousFindings } from './serious-findings.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

const focused = (t) => t.page.evaluate(() => {
  const e = document.activeElement;
  return e.getAttribute('role') === 'menuitem' ? `menu: ${e.textContent}` : e.dataset.path ?? e.id ?? e.tagName;
});

test('the row menu from the keyboard: opened by Shift+F10 and the context-menu key, arrows move, Escape and Tab return to the row',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);

    await focusRow(t, 'notes');
    await t.page.keyboard.press('Shift+F10');
    await menu(t).waitFor();
    assert.equal(await menu(t).getAttribute('aria-label'), 'Actions for notes');
    assert.deepEqual(await menu(t).getByRole('menuitem').allTextContents(), ['Rename or move…', 'Delete…']);
    const steps = [
      // [key, the focus after it]
      [null, 'menu: Rename or move…'],
      ['ArrowDown', 'menu: Delete…'],
      ['ArrowDown', 'menu: Rename or move…'],
      ['ArrowUp', 'menu: Delete…'],
      ['Home', 'menu: Rename or move…'],
      ['End', 'menu: Delete…'],
      ['Escape', 'notes'],
    ];
    for (const [key, want] of steps) {
      if (key) await t.page.keyboard.press(key);
      assert.equal(await focused(t), want, `after ${key}`);
    }
    assert.equal(await menu(t).count(), 0);
    assert.equal(await row(t, 'notes').locator('.file-row-actions[data-open]').count(), 0);

    // Tab leaves it too; the context-menu key opens it, without the browser's own.
    await t.page.keyboard.press('ContextMenu');
    await menu(t).waitFor();
    await t.page.keyboard.press('Tab');
    assert.equal(await menu(t).count(), 0);
    assert.equal(await focused(t), 'notes');

    // Enter chooses: the dialog comes, and with Escape the focus is back on the row.
    await focusRow(t, 'a');
    await t.page.keyboard.press('Shift+F10');
    await t.page.keyboard.press('Enter');
    await dialog(t, 'Rename or move "a"').waitFor();
    await t.page.keyboard.press('Escape');
    // Removed, with the focus back, before the next F2 opens another.
    await dialog(t, 'Rename or move "a"').waitFor({ state: 'detached' });
    assert.equal(await focused(t), 'a');

    // A focus moved elsewhere between the dialog's closing and its close
    // event (a click or key on a busy machine) is not taken back.
    await t.page.keyboard.press('F2');
    await dialog(t, 'Rename or move "a"').waitFor();
    await t.page.evaluate(() => {
      document.getElementById('rename-dialog').close();
      document.querySelector('#file-list .file-item[data-path="notes"]').focus();
    });
    await dialog(t, 'Rename or move "a"').waitFor({ state: 'detached' });
    assert.equal(await focused(t), 'notes');
    assert.deepEqual(onDisk(server.root), treeWith(TREE));
  }));

test('the actions handle and a right click open the menu without opening the row; a click elsewhere closes it',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await t.page.click('#file-list .file-item[data-path="notes"]', { button: 'right' });
    await menu(t).waitFor();
    assert.equal(await menu(t).getAttribute('aria-label'), 'Actions for notes');
    await t.page.click('#current-file-name');
    assert.equal(await menu(t).count(), 0);

    const handle = row(t, 'src').locator('.file-row-actions');
    assert.equal(await handle.getAttribute('title'), 'Actions for src');
    await row(t, 'src').hover();
    await handle.click();
    await menu(t).waitFor();
    assert.equal(await handle.getAttribute('data-open'), '');
    assert.equal(await focused(t), 'menu: Rename or move…');
    // A second click closes it.
    await handle.click();
    assert.equal(await menu(t).count(), 0);
    assert.equal(await focused(t), 'src');
    assert.equal(await t.page.textContent('#breadcrumb'), '📁 root', 'the folder was not opened');
    assert.equal(await editorPath(t), 'README.md');
  }));

for (const colorScheme of ['light', 'dark']) {
  test(`${colorScheme} theme: the controls, the menu and the dialogs, looked at and checked`,
    withHarness(browser, { ...REAL, colorScheme }, async (t) => {
      await t.goto('/');
      await t.waitForValue(TREE['README.md']);
      await openRowMenu(t, 'README.md');
      await t.screenshot(`file-actions-menu-${colorScheme}`);
      assert.deepEqual(await seriousFindings(t.page, '.sidebar, .file-action-menu'), [], 'the list and the menu');
      await t.page.keyboard.press('Escape');

      await focusRow(t, 'notes');
      await t.page.keyboard.press('Delete');
      await dialog(t, 'Delete folder').waitFor();
      await t.screenshot(`file-actions-delete-${colorScheme}`);
      assert.deepEqual(await seriousFindings(t.page, '#delete-dialog'), [], 'the question');
      await t.page.keyboard.press('Escape');

      await t.page.keyboard.press('F2');
      await answerText(t, 'Rename or move "notes"', 'notes/../x');
      await dialog(t, 'Rename or move "notes"').getByText('".."').waitFor();
      await t.screenshot(`file-actions-rename-${colorScheme}`);
      assert.deepEqual(await seriousFindings(t.page, '#rename-dialog'), [], 'the text dialog');
      await t.page.keyboard.press('Escape');

      // Files dragged over the list.
      await t.page.evaluate(() => {
        const transfer = new DataTransfer();
        transfer.items.add(new File(['x'], 'x.txt'));
        document.getElementById('file-list').dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      });
      await t.screenshot(`file-actions-drop-${colorScheme}`);
      await t.page.evaluate(() => document.getElementById('file-list').dispatchEvent(new DragEvent('dragleave', { bubbles: true })));

      // At phone width the handles show without a hover, and a tap opens the menu.
      await t.page.setViewportSize({ width: 375, height: 700 });
      await t.page.getByRole('button', { name: 'Files' }).click();
      const opacities = await t.page.$$eval('#file-list .file-row-actions', (all) => all.map((h) => getComputedStyle(h).opacity));
      assert.deepEqual(opacities, ['1', '1', '1', '1']);
      await row(t, 'src').locator('.file-row-actions').click();
      await menu(t).waitFor();
      await t.screenshot(`file-actions-menu-phone-${colorScheme}`);
      assert.deepEqual(await seriousFindings(t.page, '.sidebar, .file-action-menu'), [], 'the list and the menu at phone width');
      assert.deepEqual(onDisk(server.root), treeWith(TREE));
    }));
}
