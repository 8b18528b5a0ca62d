// The element's search, replace and go-to-line dialogs (by their keys and by
// its members), Tab (indenting with spaces, going on when reached by Tab,
// leaving with Esc then Tab), its accessible names, and the
// word-wrap attribute; replacements are saved and checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const FILE = 'notes/search.md';
const TEXT = 'one apple\ntwo apples\nthree\nfour apple pie\n';

async function open(t, attrs = {}, body = '') {
  server.write(FILE, TEXT);
  await t.host({ path: FILE, 'api-url': '/api/file', ...attrs }, { body });
  await t.waitForValue(TEXT);
  await t.cm((cm) => { cm.focus(); cm.setCursor(0, 0); });
}

const selection = (t) => t.cm((cm) => {
  const from = cm.getCursor('from');
  const to = cm.getCursor('to');
  return [from.line, from.ch, to.line, to.ch];
});
const field = (t, name) => t.page.getByRole('textbox', { name, exact: true });

test('Ctrl+F finds, Ctrl+G and Shift+Ctrl+G go to the next and previous match; the fields have names',
  withHarness(browser, REAL, async (t) => {
    await open(t);
    assert.equal(await t.page.getByRole('textbox', { name: 'File text' }).count(), 1);
    await t.page.keyboard.press('Control+f');
    await field(t, 'Search:').fill('apple');
    await t.page.keyboard.press('Enter');
    assert.deepEqual(await selection(t), [0, 4, 0, 9]);
    await t.page.keyboard.press('Control+g');
    assert.deepEqual(await selection(t), [1, 4, 1, 9]);
    await t.page.keyboard.press('Control+g');
    assert.deepEqual(await selection(t), [3, 5, 3, 10]);
    await t.page.keyboard.press('Shift+Control+g');
    assert.deepEqual(await selection(t), [1, 4, 1, 9]);
    assert.equal(await t.value(), TEXT, 'finding changed the text');

    // find() opens the same dialog, for a button.
    await t.el((el) => el.find());
    await field(t, 'Search:').waitFor();
  }));

const REPLACE_CASES = [
  {
    name: 'Shift+Ctrl+R replaces all at once',
    async run(t) {
      await t.page.keyboard.press('Shift+Control+r');
      await field(t, 'Replace all').fill('apple');
      await t.page.keyboard.press('Enter');
      await field(t, 'With').fill('pear');
      await t.page.keyboard.press('Enter');
    },
  },
  {
    name: 'replace() asks at each match; All replaces the rest',
    async run(t) {
      await t.el((el) => el.replace());
      await field(t, 'Replace').fill('apple');
      await t.page.keyboard.press('Enter');
      await field(t, 'With').fill('pear');
      await t.page.keyboard.press('Enter');
      await t.page.getByRole('button', { name: 'Yes' }).click();
      await t.page.getByRole('button', { name: 'All' }).click();
    },
  },
];

for (const { name, run } of REPLACE_CASES) {
  test(`${name}; the save writes it to disk`, withHarness(browser, REAL, async (t) => {
    await open(t);
    await run(t);
    const replaced = TEXT.replaceAll('apple', 'pear');
    await t.waitForValue(replaced);
    await t.pressSave();
    await t.waitForEvent('file-saved');
    assert.equal(server.read(FILE), replaced);
  }));
}

test('Alt+G and jumpToLine() go to a line, or a line and column', withHarness(browser, REAL, async (t) => {
  await open(t);
  for (const [openDialog, where, cursor] of [
    [() => t.page.keyboard.press('Alt+g'), '3', [2, 0]],
    // The column as given: the add-on counts it from 0.
    [() => t.el((el) => el.jumpToLine()), '4:6', [3, 6]],
  ]) {
    await openDialog();
    await field(t, 'Jump to line').fill(where);
    await t.page.keyboard.press('Enter');
    assert.deepEqual(await t.cm((cm) => [cm.getCursor().line, cm.getCursor().ch]), cursor, where);
  }
}));

const focusedId = (t) => t.page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const inEditor = (t) => t.cm((cm) => cm.hasFocus());

// Keys pressed with the cursor at the start of the text, the focus given to
// the editor (a click, the page) or reached with Tab from the button before
// it: where the focus is then, and what Tab inserted.
const TAB_CASES = [
  { from: 'editor', keys: ['Tab'], focus: 'editor', inserted: '  ' },
  { from: 'editor', keys: ['Escape', 'Tab'], focus: 'after', inserted: '' },
  { from: 'editor', keys: ['Escape', 'Shift+Tab'], focus: 'before', inserted: '' },
  // Anything else after Esc cancels it: Tab indents again.
  { from: 'editor', keys: ['Escape', 'ArrowRight', 'ArrowLeft', 'Tab'], focus: 'editor', inserted: '  ' },
  // Reached by Tab, the editor is one stop: Tab goes on, nothing typed ...
  { from: 'before', keys: ['Tab'], focus: 'editor', inserted: '' },
  { from: 'before', keys: ['Tab', 'Tab'], focus: 'after', inserted: '' },
  { from: 'before', keys: ['Tab', 'Shift+Tab'], focus: 'before', inserted: '' },
  { from: 'editor', keys: ['Escape', 'Shift+Tab', 'Tab', 'Tab'], focus: 'after', inserted: '' },
  // ... until the text is worked in.
  { from: 'before', keys: ['Tab', 'ArrowDown', 'ArrowUp', 'Tab'], focus: 'editor', inserted: '  ' },
  { from: 'before', keys: ['Tab', 'click', 'Tab'], focus: 'editor', inserted: '  ' },
];

test('Tab indents with spaces; reached by Tab the editor lets Tab go on; Esc, then Tab or Shift+Tab, moves the focus out',
  withHarness(browser, REAL, async (t) => {
    for (const { from, keys, focus, inserted } of TAB_CASES) {
      const what = `from ${from}: ${keys.join(' ')}`;
      await open(t, {}, '<button id="after">After</button>');
      await t.page.evaluate(() => {
        const before = document.createElement('button');
        before.id = 'before';
        before.textContent = 'Before';
        document.body.prepend(before);
      });
      if (from === 'before') await t.page.focus('#before');
      for (const key of keys) {
        if (key !== 'click') {
          await t.page.keyboard.press(key);
          continue;
        }
        // On the first line's text, then the cursor back to its start.
        const line = t.editorEl.locator('.CodeMirror-line').first();
        await line.click({ position: { x: 2, y: 2 } });
        await t.cm((cm) => cm.setCursor(0, 0));
      }
      const where = (await inEditor(t)) ? 'editor' : await focusedId(t);
      assert.equal(where, focus, what);
      assert.equal(await t.value(), inserted + TEXT, what);
    }
    // A selection: its lines are indented, by spaces too.
    await open(t);
    await t.cm((cm) => cm.setSelection({ line: 0, ch: 2 }, { line: 1, ch: 1 }));
    await t.page.keyboard.press('Tab');
    assert.equal(await t.value(), `  ${TEXT.replace('\n', '\n  ')}`);
  }));

test('word-wrap="false" turns wrapping off, any other value or none keeps it; a change applies at once',
  withHarness(browser, REAL, async (t) => {
    const wraps = () => t.cm((cm) => [cm.getOption('lineWrapping'), cm.getWrapperElement().classList.contains('CodeMirror-wrap')]);
    for (const [value, want] of [[undefined, true], ['false', false], ['true', true], ['off', true], ['', true]]) {
      await open(t, value === undefined ? {} : { 'word-wrap': value });
      assert.deepEqual(await wraps(), [want, want], `word-wrap=${value}`);
    }
    await t.el((el) => el.setAttribute('word-wrap', 'false'));
    assert.deepEqual(await wraps(), [false, false]);
    await t.el((el) => el.removeAttribute('word-wrap'));
    assert.deepEqual(await wraps(), [true, true]);
    // A theme switch builds a new editor: the setting stays.
    await t.el((el) => { el.setAttribute('word-wrap', 'false'); el.setAttribute('theme', 'dark'); });
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.cm-s-dracula'));
    assert.deepEqual(await wraps(), [false, false]);
  }));
