// An accessibility engine (axe-core, from static/node_modules) over both
// pages in both themes, wide and at phone width, once the list and the file
// have loaded, and again with the search menu, a search dialog and (at phone
// width) the file list open, every dialog, and the list of uploads. Serious
// and critical findings fail the test; the others are printed as notes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { useBrowser, withHarness, settled, STATIC_DIR } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { drop } from './file-actions-steps.mjs';

const browser = useBrowser();
const server = useContentServer();
const AXE = join(STATIC_DIR, 'node_modules', 'axe-core', 'axe.min.js');
const FAILING = new Set(['serious', 'critical']);

async function axeFindings(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.flat().join(' >>> '), summary: n.failureSummary })),
    }));
  });
}

function describe(findings) {
  return findings.map((f) => [
    `${f.impact} ${f.id}: ${f.help}`,
    ...f.nodes.map((n) => `    ${n.target}\n      ${(n.summary || '').replace(/\n/g, '\n      ')}`),
  ].join('\n')).join('\n');
}

// Checks the page as it is now; `where` names the state in the report.
async function check(t, where) {
  await settled(t.page); // the engine measures colours as they are at that instant
  const findings = await axeFindings(t.page);
  const failing = findings.filter((f) => FAILING.has(f.impact));
  const notes = findings.filter((f) => !FAILING.has(f.impact));
  if (notes.length) console.log(`${where}, not failing:\n${describe(notes)}`);
  assert.equal(failing.length, 0, `${where}:\n${describe(failing)}`);
}

async function checkEditorControls(t, where) {
  await t.page.click('#search-toggle');
  await t.page.getByRole('menuitem', { name: 'Find' }).waitFor();
  await check(t, `${where}, search menu open`);
  await t.page.getByRole('menuitem', { name: 'Replace' }).click();
  await t.page.getByRole('textbox', { name: 'Replace', exact: true }).waitFor();
  await check(t, `${where}, replace dialog open`);
  await t.page.keyboard.press('Escape');
}

// Text of every kind the editor colours differently.
const COLOURED = {
  'samples/notes.md': '# Title\n<!-- a comment -->\nSome *emphasis*, **strong**, `inline code` and a [link](https://example.test/).\n\n> quoted\n\n```js\n// a comment in a block\nconst re = /a+b/g;\n```\n',
  'samples/code.js': '// a comment\n/* and another */\nconst x = { a: [1, 2.5, "text", `tpl ${1}`], re: /a+b/g, ok: true, no: null };\nfunction f(y) { return y?.z ?? undefined; }\n',
};

const VIEWPORTS = [['wide', { width: 1280, height: 800 }], ['375 px', { width: 375, height: 700 }]];

for (const scheme of ['light', 'dark']) {
  for (const [size, viewport] of VIEWPORTS) {
    test(`axe-core finds nothing serious on either page, ${scheme}, ${size}`,
      withHarness(browser, { realApi: true, colorScheme: scheme, viewport }, async (t) => {
        await t.goto('/');
        await t.waitForValue(TREE['README.md']);
        await t.page.locator('#file-list .directory').first().waitFor({ state: 'attached' });
        await t.page.locator('#editor #preview h1').waitFor();
        assert.equal(await t.page.getAttribute('html', 'data-bs-theme'), scheme);
        await check(t, `/ ${scheme} ${size}`);
        await checkEditorControls(t, `/ ${scheme} ${size}`);
        const filesToggle = t.page.locator('#files-toggle');
        if (viewport.width < 576 && await filesToggle.count()) {
          await filesToggle.click();
          await t.page.locator('#file-list .directory').first().waitFor();
          await check(t, `/ ${scheme} ${size}, file list open`);
        }

        // The unsaved marker, then the status line after a save.
        await t.type('\nTyped.');
        await t.page.locator('#unsaved-marker:visible').waitFor();
        await check(t, `/ ${scheme} ${size}, unsaved`);
        await t.pressSave();
        await t.page.locator('#status-line[data-tone="ok"]').waitFor();
        await check(t, `/ ${scheme} ${size}, saved`);

        await t.goto('/edit?file=notes/todo.md');
        await t.waitForValue(TREE['notes/todo.md']);
        await check(t, `/edit ${scheme} ${size}`);
        await checkEditorControls(t, `/edit ${scheme} ${size}`);

        // The editor's colours for what markdown and code files hold.
        for (const [path, text] of Object.entries(COLOURED)) {
          server.write(path, text);
          await t.goto(`/edit?file=${path}`);
          await t.waitForValue(text);
          await t.cm((cm) => cm.setCursor(1, 0));
          await check(t, `/edit ${scheme} ${size}, ${path}`);
        }

        // A file only shown: its reason in the editor's notice.
        server.write('data.bin', Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0x00, 0x01]));
        await t.goto('/edit?file=data.bin');
        await t.page.locator('#editor #notice:not(.hidden)').waitFor();
        await check(t, `/edit ${scheme} ${size}, read-only file`);
      }));
  }
}

// Every question the editor's pages ask, in both themes: the danger
// buttons (Discard, Reload, Overwrite) must read as well as the others, and
// so must a name's reason in "New" and the line under the list.
for (const scheme of ['light', 'dark']) {
  test(`axe-core finds nothing serious in any dialog of the editor, ${scheme}`,
    withHarness(browser, { realApi: true, colorScheme: scheme }, async (t) => {
      const open = async (name) => {
        const dialog = t.page.getByRole('dialog', { name });
        await dialog.waitFor();
        // The pointer away from the buttons: no hover colours mid-fade.
        await t.page.mouse.move(0, 0);
        await check(t, `${scheme}, dialog "${name}"`);
        return dialog;
      };
      // A file of its own each time: unsaved text left behind would be
      // offered back as a draft when the same file opens again.
      const refuse = async (path, change, name) => {
        await t.goto(`/edit?file=${path}`);
        await t.waitForValue(TREE[path]);
        await t.type('x');
        change(path);
        await t.pressSave();
        return open(name);
      };

      let dialog = await refuse('notes/todo.md', (p) => server.write(p, 'theirs\n'), 'File changed on disk');
      await dialog.getByRole('button', { name: 'Keep editing' }).click();
      dialog = await refuse('a/b.md', (p) => server.remove(p), 'File deleted on disk');
      await dialog.getByRole('button', { name: 'Discard' }).click();
      dialog = await open('Discard your text?');
      await dialog.getByRole('button', { name: 'Keep it' }).click();
      dialog = await refuse('src/main.py', (p) => server.remove(p), 'File deleted on disk');
      await dialog.getByRole('button', { name: 'Keep editing' }).click();

      // Leaving unsaved text, and a link to a file that is not there.
      await t.goto('/');
      await t.waitForValue(TREE['README.md']);
      await t.type('x');
      await t.page.click('#file-list .directory:has-text("notes")');
      await t.page.click('#file-list .file-item:has-text("todo.md")');
      dialog = await open('Unsaved changes');
      await dialog.getByRole('button', { name: 'Stay' }).click();
      await t.goto('/?file=no/such/file.md');
      await t.page.getByRole('button', { name: 'Create file and folder' }).waitFor();
      await check(t, `${scheme}, a file not found`);

      // "New" with a refused name, then the line under the list. A file no
      // draft was kept of: its folder is listed, no question comes first.
      server.write('fresh/plain.txt', 'plain\n');
      await t.goto('/?file=fresh/plain.txt');
      await t.waitForValue('plain\n');
      await t.page.click('#btn-new');
      dialog = await open('New file');
      await dialog.getByRole('textbox').fill('../x.md');
      await dialog.getByRole('textbox').press('Enter');
      await dialog.getByText('A file name cannot contain ".."').waitFor();
      await check(t, `${scheme}, dialog "New file" with its reason`);
      await t.page.keyboard.press('Escape');
      // A folder made while the second request is on its way: refused.
      await t.page.route(/\/api\/mkdir(\?|$)/, async (route) => {
        server.write('fresh/late/x', '');
        await route.continue();
      }, { times: 1 });
      for (const [name, tone, message] of [
        ['late', 'error', 'Not created: Already exists'],
        ['ideas', 'ok', 'Created the folder "fresh/ideas"'],
      ]) {
        await t.page.getByRole('button', { name: 'New folder' }).click();
        dialog = await open('New folder');
        await dialog.getByRole('textbox').fill(name);
        await dialog.getByRole('textbox').press('Enter');
        await t.page.locator('#list-status', { hasText: message }).waitFor();
        assert.equal(await t.page.getAttribute('#list-status', 'data-tone'), tone);
        await check(t, `${scheme}, the list's line (${tone})`);
      }
    }));
}

// Uploads under the list, one being sent (held by the stopped server), one
// waiting: names, bytes, bars and Cancel buttons in both themes.
for (const scheme of ['light', 'dark']) {
  test(`axe-core finds nothing serious in the list of uploads, ${scheme}`,
    withHarness(browser, { realApi: true, colorScheme: scheme }, async (t) => {
      await t.goto('/');
      await t.waitForValue(TREE['README.md']);
      server.pause();
      try {
        await drop(t, [{ name: 'large.bin', length: 32 * 1024 * 1024 }, { name: 'next.txt', bytes: Buffer.from('next\n') }]);
        await t.page.waitForFunction(() => document.querySelector('#upload-list progress')?.value > 0);
        await t.page.mouse.move(0, 0);
        await check(t, `${scheme}, uploads listed`);
        for (const name of ['large.bin', 'next.txt']) await t.page.getByRole('button', { name: `Cancel upload of ${name}` }).click();
      } finally {
        server.resume();
      }
      await t.page.locator('#list-status', { hasText: 'Cancelled: large.bin, next.txt' }).waitFor();
    }));
}
