// The element on files that are not editable text, against the real file
// service: binary and non-UTF-8 files, images, text above the write limit
// and files above the read limit. None of them is ever written by a save,
// and no file's text is shown under another file's path.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { pngImage, SCRIPTED_SVG, textOfSize } from './file-bytes.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const MiB = 1024 * 1024;

const PNG = pngImage(160, 100);
const BINARY = (n) => `Binary file, ${n} bytes — not editable here`;
const IMAGE = (n) => `Image, ${n} bytes — not editable here`;
const TOO_LARGE = 'Larger than 8 MiB — too large to edit here';

const notice = (t) => t.el((el) => {
  const n = el.shadowRoot.getElementById('notice');
  return n.classList.contains('hidden') ? null : n.textContent;
});
const shownImage = (t) => t.el((el) => {
  const img = el.shadowRoot.getElementById('image');
  const pane = el.shadowRoot.getElementById('image-pane');
  return pane.classList.contains('hidden') ? null
    : { blob: img.src.startsWith('blob:'), width: img.naturalWidth, height: img.naturalHeight };
});

// Opens `path` in a fresh host page and waits for the element's report.
async function open(t, path) {
  await t.host({ path, theme: 'light' });
  return (await t.waitForEvent('file-loaded')).detail;
}

test('binary, damaged UTF-8 and image files open read-only with their notice; Ctrl+S leaves their bytes alone',
  withHarness(browser, REAL, async (t) => {
    const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('# Notes\n', 'utf16le')]);
    const cases = [
      // [path, bytes, kind, image size]
      ['pictures/pixel.png', PNG, 'image', [160, 100]],
      ['pictures/drawing.svg', SCRIPTED_SVG, 'image', [120, 80]],
      ['data/utf16.md', utf16, 'binary'],
      ['data/nul.md', Buffer.from('# Title\n\0\n'), 'binary'],
      ['data/truncated.md', Buffer.from('ends in half a character \xe2\x82', 'latin1'), 'binary'],
      ['data/blob.bin', Buffer.from([0, 1, 2, 254, 255, 0, 10]), 'binary'],
    ];
    for (const [path, bytes] of cases) server.write(path, bytes);
    await t.host({ path: 'README.md', theme: 'light' });
    await t.waitForValue(TREE['README.md']);
    let pictureUrl = null;
    for (const [i, [path, bytes, kind, image]] of cases.entries()) {
      const reason = kind === 'image' ? IMAGE(bytes.length) : BINARY(bytes.length);
      await t.el((el, p) => el.setAttribute('path', p), path);
      const loaded = (await t.waitForEvent('file-loaded', i + 2)).detail;
      assert.deepEqual(loaded, { path, size: bytes.length, readOnly: true, reason, kind }, path);
      assert.equal(await t.el((el) => el.readOnly), true, path);
      assert.equal(await notice(t), reason, path);
      assert.equal(await t.value(), '', `${path}: nothing editable`);
      // The previous picture's URL is let go.
      if (pictureUrl) assert.equal(await t.page.evaluate((u) => fetch(u).then(() => 'kept', () => 'revoked'), pictureUrl), 'revoked');
      pictureUrl = null;
      if (image) {
        await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.getElementById('image').complete);
        assert.deepEqual(await shownImage(t), { blob: true, width: image[0], height: image[1] }, path);
        pictureUrl = await t.el((el) => el.shadowRoot.getElementById('image').src);
        // The keyboard reaches the element through the picture.
        await t.page.locator('#editor #image-pane').click();
      } else {
        assert.equal(await shownImage(t), null, path);
        await t.type('typed into a binary file');
        assert.equal(await t.value(), '', `${path}: typing changes nothing`);
      }
      await t.page.keyboard.press('Control+s');
      const refused = await t.waitForEvent('file-save-error', 2 * i + 1);
      assert.deepEqual(refused.detail, { path, error: 'Failed to save file: the file is read-only' });
      assert.equal(await t.el((el) => el.save()), false);
      assert.equal(await t.isDirty(), false);
      assert.deepEqual(server.bytes(path), bytes, `${path} unchanged on disk`);
    }
    assert.deepEqual(t.apiResponses.filter((r) => r.method !== 'GET'), [], 'nothing was sent to be written');
    // The SVG was drawn (its size was read above, once it had loaded), and
    // none of its scripts ran.
    assert.equal(await t.page.evaluate(() => window.__svgRan), undefined);
  }));

test('a text file above 8 MiB is shown read-only with the reason; one above 16 MiB leaves the editor empty',
  withHarness(browser, REAL, async (t) => {
    const large = textOfSize(9 * MiB);
    server.write('logs/large.log', large);
    server.write('logs/huge.log', textOfSize(17 * MiB));

    const loaded = await open(t, 'logs/large.log');
    assert.deepEqual(loaded, { path: 'logs/large.log', size: large.length, readOnly: true, reason: TOO_LARGE, kind: 'too-large' });
    assert.equal(await notice(t), TOO_LARGE);
    assert.equal((await t.value()).length, large.length, 'the text is shown');
    await t.type('more');
    assert.equal(await t.isDirty(), false, 'and cannot be changed');
    await t.pressSave();
    assert.equal((await t.waitForEvent('file-save-error')).detail.error, 'Failed to save file: the file is read-only');

    // From a text file to one the server will not send: the text goes at
    // once, not when the refusal arrives.
    await t.el((el) => el.setAttribute('path', 'README.md'));
    await t.waitForValue(TREE['README.md']);
    await t.type('unsaved');
    const shownAtSwitch = await t.el((el) => { el.setAttribute('path', 'logs/huge.log'); return el.getValue(); });
    assert.equal(shownAtSwitch, '');
    const failed = await t.waitForEvent('file-load-error');
    assert.deepEqual(failed.detail, { path: 'logs/huge.log', error: 'Failed to load file: File too large' });
    assert.equal((await t.waitForApiResponse((r) => r.url.includes('huge.log'))).status, 413);
    assert.equal(await t.value(), '');
    assert.equal(await notice(t), 'Failed to load file: File too large');
    assert.equal(await t.el((el) => el.shadowRoot.querySelector('.CodeMirror-code').textContent.includes('Orvi content')), false);
    await t.pressSave();
    assert.equal((await t.waitForEvent('file-save-error', 2)).detail.error,
      'Failed to save file: the file could not be loaded');
    assert.deepEqual(t.apiResponses.filter((r) => r.method !== 'GET'), []);
    assert.equal(server.read('README.md'), TREE['README.md']);
  }));

test('screenshots of an image, a binary file, a Latin-1 file and a refused load, light and dark',
  withHarness(browser, REAL, async (t) => {
    server.write('pictures/pixel.png', PNG);
    server.write('data/blob.bin', Buffer.from([0, 1, 2, 254, 255, 0, 10]));
    server.write('data/latin1.txt', Buffer.from('caf\xe9\n', 'latin1'));
    server.write('logs/huge.log', textOfSize(17 * MiB));
    for (const theme of ['light', 'dark']) {
      await t.host({ path: 'pictures/pixel.png', theme });
      await t.waitForEvent('file-loaded');
      await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.getElementById('image').naturalWidth > 0);
      await t.screenshot(`element-image-${theme}`);
      await t.el((el) => el.setAttribute('path', 'data/blob.bin'));
      await t.waitForEvent('file-loaded', 2);
      await t.screenshot(`element-binary-${theme}`);
      await t.el((el) => el.setAttribute('path', 'data/latin1.txt'));
      await t.waitForEvent('file-loaded', 3);
      await t.screenshot(`element-latin1-${theme}`);
      await t.el((el) => el.setAttribute('path', 'logs/huge.log'));
      await t.waitForEvent('file-load-error');
      await t.screenshot(`element-load-refused-${theme}`);
    }
    assert.deepEqual(t.outside, [], 'requests to the outside');
  }));
