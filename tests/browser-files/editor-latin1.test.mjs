// A file that is not UTF-8 but reads as Latin-1 (Windows-1252): shown
// read-only with its text until it is opened as Latin-1, then saved back
// in that encoding; a character Latin-1 cannot hold is refused with the
// reason and nothing is written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();

const PATH = 'old/lettre.txt';
const BYTES = Buffer.from([...Buffer.from('Caf\xe9 cr\xe8me, 5 ', 'latin1'), 0x80, 0x0d, 0x0a, ...Buffer.from('\x93fin\x94\r\n', 'latin1')]);
const TEXT = 'Café crème, 5 €\r\n“fin”\r\n';

const notice = (t) => t.page.locator('#editor #notice');
const status = (t) => t.page.textContent('#status-line');

test('a Latin-1 file opens read-only, then as Latin-1 to edit, and is saved back in Latin-1',
  withHarness(browser, { realApi: true }, async (t) => {
    server.write(PATH, BYTES);
    await t.goto(`/?file=${PATH}`);
    await t.waitForValue(TEXT);
    assert.equal(await t.el((el) => el.readOnly), true);
    assert.match(await notice(t).textContent(), /^Not UTF-8: shown as Latin-1 \(Windows-1252\), read-only/);

    // Saving now writes nothing.
    await t.page.keyboard.press('Control+s');
    assert.ok(server.bytes(PATH).equals(BYTES));

    await notice(t).getByRole('button', { name: 'Open as Latin-1 to edit' }).click();
    await t.page.waitForFunction(() => document.getElementById('editor').readOnly === false);
    assert.equal(await notice(t).textContent(), 'Latin-1 (Windows-1252) text: saved in that encoding');
    await t.type(' — très bien');
    await t.pressSave();
    await t.waitForEvent('file-saved');
    const saved = Buffer.concat([BYTES, Buffer.from(' \x97 tr\xe8s bien', 'latin1')]);
    assert.deepEqual([...server.bytes(PATH)], [...saved]);

    // A character Latin-1 cannot hold: refused before anything is sent.
    const refusals = await t.page.evaluate(() => window.__orviEvents.filter((e) => e.type === 'file-save-error').length);
    await t.type(' ✓');
    await t.pressSave();
    await t.waitForEvent('file-save-error', refusals + 1);
    assert.match(await status(t), /"✓" \(U\+2713\) on line 3 cannot be written in Latin-1 \(Windows-1252\); nothing was saved/);
    assert.deepEqual([...server.bytes(PATH)], [...saved]);
    assert.equal(t.apiResponses.filter((r) => r.method === 'POST').length, 1);
  }));
