// Line breaks and byte order marks through the element and the real file
// service: a save without edits writes the file's bytes back, and edits
// (typed Enter, pasted LF text) take the file's line breaks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };

test('CRLF files are saved with CRLF, LF files with LF; a mixed file is saved with LF once edited',
  withHarness(browser, REAL, async (t) => {
    const cases = [
      // [path, on disk, after typing "three", Enter and pasting "p1\np2"]
      ['crlf.md', 'one\r\ntwo\r\n', 'one\r\ntwo\r\nthree\r\np1\r\np2'],
      ['lf.md', 'one\ntwo\n', 'one\ntwo\nthree\np1\np2'],
      ['bom-crlf.txt', '\ufeffone\r\ntwo\r\n', '\ufeffone\r\ntwo\r\nthree\r\np1\r\np2'],
      ['bom-lf.md', '\ufeff# Title\n', '\ufeff# Title\nthree\np1\np2'],
      ['mixed.md', 'one\r\ntwo\nend\r\n', 'one\ntwo\nend\nthree\np1\np2'],
      ['no-break.md', 'one line', 'one linethree\np1\np2'],
    ];
    for (const [path, before, after] of cases) {
      server.write(path, before);
      await t.host({ path, theme: 'light' });
      await t.waitForEvent('file-loaded');
      assert.equal(await t.isDirty(), false, `${path} opens clean`);
      assert.equal((await t.value()).includes('\ufeff'), false, `${path}: the mark is not in the text`);

      // Saved unchanged, even a mixed file keeps its bytes.
      assert.equal(await t.el((el) => el.save()), true, path);
      assert.deepEqual(server.bytes(path), Buffer.from(before), `${path} saved unchanged`);

      await t.type('three');
      await t.page.keyboard.press('Enter');
      await t.cm((cm) => cm.replaceSelection('p1\np2'));
      await t.pressSave();
      await t.waitForEvent('file-saved', 2);
      assert.deepEqual(server.bytes(path).toString('utf8'), after, path);
      assert.equal(await t.isDirty(), false, `${path} clean after the save`);
    }
    for (const [p, text] of Object.entries(TREE)) assert.equal(server.read(p), text, p);
  }));
