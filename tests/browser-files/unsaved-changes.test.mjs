// Unsaved text is never dropped without asking: opening another file, "+"
// and "New" ask first (Save, Discard, Stay), leaving the page has the
// browser ask, and both pages show the unsaved state. Checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, until } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { editorPath } from './navigation-page.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
// Names the new file in the dialog of "New".
const answerName = async (t, name) => {
  const d = t.page.getByRole('dialog', { name: 'New file' });
  await d.getByRole('textbox').fill(name);
  await d.getByRole('textbox').press('Enter');
};

// Hidden ones too: "detached" is then gone, the focus given back.
const dialog = (t) => t.page.getByRole('dialog', { name: 'Unsaved changes', includeHidden: true });
const unsavedShown = (t) => t.page.evaluate(() => ({
  marker: !document.getElementById('unsaved-marker').hidden,
  title: document.title,
}));
const focused = (t) => t.page.evaluate(() => {
  const e = document.activeElement;
  return e.dataset.path ?? e.dataset.choice ?? e.id ?? e.tagName;
});
const item = (t, name) => t.page.locator(`#file-list .file-item:has-text("${name}")`);

test('opening another file with unsaved text asks: Stay and Escape keep it, Discard drops it, Save writes it first',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    assert.deepEqual(await unsavedShown(t), { marker: false, title: 'Orvi Editor' });
    await t.type('Draft.');
    await t.page.waitForFunction(() => document.title === '● Orvi Editor');
    assert.deepEqual(await unsavedShown(t), { marker: true, title: '● Orvi Editor' });
    assert.equal(await t.page.getByRole('img', { name: 'Unsaved changes' }).textContent(), '●');

    // Folders change the list only: nothing to ask.
    await t.page.click('#file-list .directory:has-text("notes")');
    await item(t, 'todo.md').waitFor();
    assert.equal(await dialog(t).count(), 0);

    // Stay by click, then by Escape from the keyboard: the text and its file stay.
    for (const how of ['click', 'keyboard']) {
      if (how === 'click') await item(t, 'todo.md').click();
      else {
        await item(t, 'todo.md').focus();
        await t.page.keyboard.press('Enter');
      }
      await dialog(t).waitFor();
      assert.equal(await dialog(t).evaluate((d) => d.matches(':modal')), true);
      assert.match(await dialog(t).textContent(), /"README\.md" has changes that are not saved/);
      assert.equal(await focused(t), 'save', 'the answer that keeps the text has the focus');
      if (how === 'click') await dialog(t).getByRole('button', { name: 'Stay' }).click();
      else await t.page.keyboard.press('Escape');
      await dialog(t).waitFor({ state: 'detached' });
      assert.equal(await focused(t), 'notes/todo.md', `${how}: the focus goes back`);
      assert.equal(await editorPath(t), 'README.md', how);
      assert.equal(await t.value(), `${TREE['README.md']}Draft.`, how);
      assert.deepEqual(await unsavedShown(t), { marker: true, title: '● Orvi Editor' }, how);
    }

    await item(t, 'todo.md').click();
    await dialog(t).getByRole('button', { name: 'Discard' }).click();
    await t.waitForValue(TREE['notes/todo.md']);
    assert.equal(await editorPath(t), 'notes/todo.md');
    await t.page.waitForFunction(() => document.title === 'Orvi Editor');
    assert.deepEqual(await unsavedShown(t), { marker: false, title: 'Orvi Editor' });
    assert.equal(server.read('README.md'), TREE['README.md'], 'discarded, never saved');

    // Save, by Enter on the focused answer: written first, then the other file opens.
    await t.type('- [ ] saved on the way out\n');
    await t.page.click('#file-list .directory:has-text("archive")');
    await item(t, '2023.md').click();
    await dialog(t).waitFor();
    await t.page.keyboard.press('Enter');
    await t.waitForValue(TREE['notes/archive/2023.md']);
    assert.equal(server.read('notes/todo.md'), `${TREE['notes/todo.md']}- [ ] saved on the way out\n`);
    assert.deepEqual(await unsavedShown(t), { marker: false, title: 'Orvi Editor' });
  }));

test('"+" and "New" with unsaved text ask first; Stay keeps the text under its own name',
  withHarness(browser, REAL, async (t) => {
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await t.type('Draft.');
    const triggers = [
      ['"+"', async () => { await t.page.fill('#new-file-name', 'plus.md'); await t.page.click('#create-file'); }],
      ['"New"', async () => {
        await t.page.click('#btn-new');
        await answerName(t, 'prompted.md');
      }],
    ];
    for (const [name, trigger] of triggers) {
      await trigger();
      await dialog(t).waitFor();
      await dialog(t).getByRole('button', { name: 'Stay' }).click();
      await dialog(t).waitFor({ state: 'detached' });
      assert.equal(await editorPath(t), 'README.md', name);
      assert.equal(await t.page.textContent('#current-file-name'), 'README.md', name);
      assert.equal(await t.value(), `${TREE['README.md']}Draft.`, name);
    }
    assert.equal(await t.page.inputValue('#new-file-name'), 'plus.md', 'the name stays for another try');
    assert.equal(server.exists('plus.md') || server.exists('prompted.md'), false);
    assert.equal(server.read('README.md'), TREE['README.md']);
  }));

for (const page of ['/', '/edit?file=a/b.md']) {
  test(`${page}: leaving with unsaved text has the browser ask; leaving without does not`,
    withHarness(browser, REAL, async (t) => {
      const file = page === '/' ? 'README.md' : 'a/b.md';
      const title = page === '/' ? 'Orvi Editor' : 'a/b.md - Orvi Editor';
      await t.goto(page);
      await t.waitForValue(TREE[file]);
      const asked = () => t.dialogs.filter((d) => d.type === 'beforeunload').length;

      await t.page.reload();
      await t.editorReady();
      await t.waitForValue(TREE[file]);
      assert.equal(asked(), 0, 'nothing unsaved: no question');

      await t.type('Unsaved.');
      await t.page.waitForFunction((want) => document.title === want, `● ${title}`);
      assert.equal((await unsavedShown(t)).marker, true);
      // The harness answers "leave".
      await t.page.reload();
      await until(() => asked() === 1, 'the question on reload');
      await t.editorReady();
      await t.waitForValue(TREE[file]);
      assert.deepEqual(await unsavedShown(t), { marker: false, title });

      await t.type('Unsaved again.');
      await t.page.waitForFunction((want) => document.title === want, `● ${title}`);
      await t.page.close({ runBeforeUnload: true });
      await until(() => asked() === 2, 'the question on closing the tab');
      assert.equal(server.read(file), TREE[file]);
    }));
}
