// The element's search, replace and go-to-line dialogs (by their keys and by
// its members), leaving it with Esc then Tab, its accessible names, and the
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

// Keys pressed in the editor at the start of the text: where the focus is
// then, and what Tab inserted.
const TAB_CASES = [
  { keys: ['Tab'], focus: 'editor', inserted: '\t' },
  { keys: ['Escape', 'Tab'], focus: 'after', inserted: '' },
  { keys: ['Escape', 'Shift+Tab'], focus: 'before', inserted: '' },
  // Anything else after Esc cancels it: Tab indents again.
  { keys: ['Escape', 'ArrowRight', 'ArrowLeft', 'Tab'], focus: 'editor', inserted: '\t' },
  { keys: ['Escape', 'Shift+Tab', 'Tab', 'Tab'], focus: 'editor', inserted: '\t' },
];

test('Esc, then Tab or Shift+Tab, moves the focus out of the editor; Tab alone indents',
  withHarness(browser, REAL, async (t) => {
    for (const { keys, focus, inserted } of TAB_CASES) {
      await open(t, {}, '<button id="after">After</button>');
      await t.page.evaluate(() => {
        const before = document.createElement('button');
        before.id = 'before';
        before.textContent = 'Before';
        document.body.prepend(before);
      });
      await t.cm((cm) => { cm.focus(); cm.setCursor(0, 0); });
      for (const key of keys) await t.page.keyboard.press(key);
      const where = (await inEditor(t)) ? 'editor' : await focusedId(t);
      assert.equal(where, focus, keys.join(' '));
      assert.equal(await t.value(), inserted + TEXT, keys.join(' '));
    }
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
