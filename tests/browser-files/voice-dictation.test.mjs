// Dictation on both pages against the real binary with --voice: Chromium's
// fake microphone plays a real recording (go forward ten meters, then a
// pause), the voice button dictates it into the editor at the cursor, the
// second click stops, and the saved file on disk holds the words.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { TODO_ON_BOTH_PAGES as PAGES } from './navigation-page.mjs';

const SPEECH = '/usr/share/pocketsphinx/test/data/goforward.raw';
const WAV = join(mkdtempSync(join(tmpdir(), 'orvi-voice-')), 'speech.wav');
const HEARD = 'go forward ten meters';

before(() => {
  // A 16-bit PCM WAV of the raw recording with a pause after it, so each
  // loop of the fake microphone ends an utterance.
  execFileSync('sox', ['-t', 'raw', '-r', '16000', '-e', 'signed', '-b', '16', '-c', '1', SPEECH,
    WAV, 'pad', '0.5', '1.5']);
});

const browser = useBrowser({
  args: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    `--use-file-for-fake-audio-capture=${WAV}`],
});
const server = useContentServer({ extraArgs: ['--voice'] });
const REAL = { realApi: true };


const recording = (t) => t.page.evaluate(() => document.getElementById('voice-toggle').classList.contains('recording'));

for (const [page, file, open] of PAGES) {
  test(`${page}: the voice button dictates at the cursor, the second click stops, the save holds the words`,
    withHarness(browser, REAL, async (t) => {
      await t.goto(page);
      await open(t);
      await t.waitForValue(TREE[file]);
      // The cursor at the end of "plants", right after a word.
      await t.cm((cm) => cm.setCursor({ line: 0, ch: cm.getLine(0).length }));

      await t.page.click('#voice-toggle');
      await t.page.waitForFunction(() => document.getElementById('voice-toggle').classList.contains('recording'));
      await t.page.waitForFunction((heard) => document.querySelector('code-editor').getValue().includes(heard),
        HEARD, { timeout: 20000 });
      await t.page.click('#voice-toggle');
      await t.page.waitForFunction(() => !document.getElementById('voice-toggle').classList.contains('recording'));
      assert.equal(await recording(t), false);

      // The fake microphone plays in a loop from wherever it was when the
      // recording began, so the sentence may come after a piece of itself.
      const dictated = await t.value();
      const firstLine = dictated.split('\n')[0];
      assert.ok(firstLine.startsWith('- [ ] water the plants go') && firstLine.includes(HEARD), firstLine);
      assert.equal(await t.isDirty(), true, 'dictation marks the file unsaved');
      // One undo step takes exactly the last dictation (a space and its
      // words) back out.
      await t.cm((cm) => cm.undo());
      const undone = await t.value();
      assert.ok(dictated.startsWith(undone.split('\n')[0]), undone);
      assert.match(firstLine.slice(undone.split('\n')[0].length), /^ [a-z]+( [a-z]+)*$/);
      await t.cm((cm) => cm.redo());
      assert.equal(await t.value(), dictated);

      await t.pressSave();
      await t.waitForEvent('file-saved');
      assert.equal(server.read(file), dictated);
    }));
}

test('a refused microphone shows its reason on the status line',
  withHarness(browser, REAL, async (t) => {
    await t.context.addInitScript(() => {
      navigator.mediaDevices.getUserMedia = () =>
        Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
    });
    await t.goto('/edit?file=notes/todo.md');
    await t.waitForValue(TREE['notes/todo.md']);
    await t.page.click('#voice-toggle');
    await t.page.locator('#status-line', { hasText: 'Voice: microphone access denied' }).waitFor();
    assert.equal(await recording(t), false);
  }));

test('a file that cannot be edited refuses dictation with the reason',
  withHarness(browser, REAL, async (t) => {
    server.write('picture.bin', Buffer.from([0, 1, 2, 3, 0, 255]));
    await t.goto('/edit?file=picture.bin');
    await t.waitForEvent('file-loaded');
    await t.page.click('#voice-toggle');
    await t.page.locator('#status-line', { hasText: /^Voice: / }).waitFor();
    assert.equal(await recording(t), false);
  }));

test('a recording stops when another file opens, and when the page is hidden',
  withHarness(browser, REAL, async (t) => {
    const isOn = () => t.page.waitForFunction(() => document.getElementById('voice-toggle').classList.contains('recording'));
    const isOff = () => t.page.waitForFunction(() => !document.getElementById('voice-toggle').classList.contains('recording'));
    await t.goto('/');
    await t.waitForValue(TREE['README.md']);
    await t.page.click('#voice-toggle');
    await isOn();
    await t.page.click('#file-list .directory:has-text("src")');
    await t.page.click('#file-list .file-item:has-text("main.py")');
    await t.waitForValue(TREE['src/main.py']);
    await isOff();

    await t.page.click('#voice-toggle');
    await isOn();
    await t.page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await isOff();
  }));
