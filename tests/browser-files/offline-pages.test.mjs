// The pages need nothing from outside the machine: Bootstrap's stylesheet
// and script bundle come from this server with their integrity digests, and
// every request the pages make while listing, opening and editing goes to
// the server (the harness refuses and records any other). The server sends
// its embedded files compressed; each coding decodes to the built file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { useBrowser, withHarness, BASE } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
useContentServer();

// What the build embedded, beside the binary under test.
const FRONTEND = join(dirname(process.env.ORVI_BINARY ?? '.'), 'generated', 'frontend');
const EMBEDDED = ['index.html', 'index2.html', 'editor-component.bundle.js', 'bootstrap.min.css',
  'bootstrap.bundle.min.js', 'mermaid.min.js'];

function get(path, headers) {
  return new Promise((resolve, reject) => {
    request(`${BASE}${path}`, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject).end();
  });
}

test('both pages are styled and work with every request to another host refused',
  withHarness(browser, { realApi: true }, async (t) => {
    const hosts = new Set();
    t.context.on('request', (r) => hosts.add(new URL(r.url()).host));
    const bootstrapAnswers = [];
    t.context.on('response', (r) => {
      if (/\/bootstrap\.[\w.]+$/.test(new URL(r.url()).pathname)) bootstrapAnswers.push([new URL(r.url()).pathname, r.status()]);
    });
    const styled = () => t.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bs-body-bg').trim());

    await t.goto('/');
    await t.page.locator('#file-list .file-item[data-path="notes"]').waitFor();
    assert.notEqual(await styled(), '');
    assert.equal(await t.page.evaluate(() => typeof window.bootstrap?.Tooltip), 'function');
    const links = await t.page.evaluate(() => [...document.querySelectorAll('link[rel=stylesheet], script[src]')]
      .map((n) => ({ url: n.href || n.src, integrity: /^sha384-[A-Za-z0-9+/]{64}$/.test(n.integrity) })));
    assert.deepEqual(links.filter((l) => /bootstrap/.test(l.url)), [
      { url: `${BASE}/bootstrap.min.css`, integrity: true },
      { url: `${BASE}/bootstrap.bundle.min.js`, integrity: true },
    ]);

    await t.goto('/edit?file=README.md');
    await t.waitForValue(TREE['README.md']);
    assert.notEqual(await styled(), '');

    assert.deepEqual([...hosts], [new URL(BASE).host]);
    assert.deepEqual(t.outside, [], 'requests to the outside');
    assert.deepEqual(bootstrapAnswers.sort(), [['/bootstrap.bundle.min.js', 200], ['/bootstrap.min.css', 200], ['/bootstrap.min.css', 200]]);
    assert.deepEqual(t.console.filter((m) => m.type === 'error'), []);
  }));

test('embedded files go out in the coding asked for and decode to the built bytes', async () => {
  for (const name of EMBEDDED) {
    const built = readFileSync(join(FRONTEND, name));
    for (const [accept, coding, decode] of [
      [undefined, undefined, (b) => b],
      ['gzip', 'gzip', gunzipSync],
      ['gzip, deflate, br', 'br', brotliDecompressSync],
      ['br;q=0, gzip;q=0.5', 'gzip', gunzipSync],
    ]) {
      const what = `${name} with Accept-Encoding ${accept}`;
      const res = await get(`/${name}`, accept ? { 'accept-encoding': accept } : {});
      assert.equal(res.status, 200, what);
      assert.equal(res.headers['content-encoding'], coding, what);
      assert.match(res.headers.vary, /accept-encoding/, what);
      assert.equal(Number(res.headers['content-length']), res.body.length, what);
      assert.ok(decode(res.body).equals(built), `${what}: decoded bytes differ from the built file`);
    }
  }
  // The page routes too.
  const page = await get('/edit', { 'accept-encoding': 'br' });
  assert.equal(page.headers['content-encoding'], 'br');
  assert.ok(brotliDecompressSync(page.body).equals(readFileSync(join(FRONTEND, 'index2.html'))));
});
