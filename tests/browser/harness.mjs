// Shared fixture of the browser tests.
//
// One Chromium per test file, one fresh context per test. The pages, the
// element script and the icon come from the real server on 127.0.0.1:8080;
// everything the server does not provide is played by this file:
//   - the public CDN, answered byte for byte from static/node_modules, so the
//     pages' Subresource Integrity digests are really checked;
//   - the file endpoints "/api/files" and "/api/file" (an in-memory service
//     that records every request and can be told to fail or to hold back),
//     unless the harness is opened with { realApi: true }: then every request
//     to the server under its loopback names 127.0.0.1:8080 and localhost:8080
//     (and the hosts in opts.serverAliases, names the browser resolves to
//     127.0.0.1) goes to the real server without passing through the route at
//     all, harness pages aside;
//   - a JSON-RPC file service for the element's RPC mode;
//   - small host pages (same origin under /__harness/, or a fake parent
//     shell such as https://shell.test/).
// Every other request to the outside is aborted and recorded.

import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync, existsSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve, sep, extname } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
export const REPO = resolve(HERE, '..', '..');
export const STATIC_DIR = process.env.ORVI_STATIC_DIR || join(REPO, 'static');
const NODE_MODULES = join(STATIC_DIR, 'node_modules');

const require = createRequire(join(STATIC_DIR, 'package.json'));
const { chromium } = require('playwright-core');

export const BASE = 'http://127.0.0.1:8080';
// The server under another loopback name: a different origin and site.
export const LOCALHOST_BASE = 'http://localhost:8080';
const SERVER_HOSTS = new Set([new URL(BASE).host, new URL(LOCALHOST_BASE).host]);
// A stand-in for the parent shell that frames the pages. It is an HTTPS
// origin and needs the local-network-access permission (SHELL_PERMISSIONS):
// Chromium refuses to frame a loopback page from a public origin otherwise.
export const SHELL = 'https://shell.test';
export const SHELL_PERMISSIONS = ['local-network-access'];
export const RPC_PATH = '/__harness/rpc';
export const SCREENSHOT_DIR = process.env.ORVI_SCREENSHOT_DIR || join(REPO, 'build', 'browser-screenshots');
const CHROMIUM = process.env.ORVI_CHROMIUM || '/usr/bin/chromium';
const LAUNCH_ARGS = ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// ORVI_BROWSER_CPU_SLOWDOWN=N runs every page N times slower (Chromium's CPU
// throttling): the slow machine on demand. A test can ask with { cpuSlowdown }.
const CPU_SLOWDOWN = Number(process.env.ORVI_BROWSER_CPU_SLOWDOWN || 1);
// How far ahead of the page's time pauseClock() stops the clock: more than a
// round trip to the page takes on a busy machine (pausing in the past fails).
const CLOCK_LEAD_MS = 2000;

const CDN_RE = /^https:\/\/cdn\.jsdelivr\.net\/npm\/((?:@[^/@]+\/)?[^/@]+)@([^/]+)\/(.+)$/;
const CONTENT_TYPES = {
  '.js': 'application/javascript; charset=utf-8',
  '.mjs': 'application/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.html': 'text/html; charset=utf-8',
};

export const utf8Length = (s) => Buffer.byteLength(s, 'utf8');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until check() returns a truthy value; fails with what() after
// timeoutMs. Polls harness-side state (request logs).
export async function until(check, what, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${typeof what === 'function' ? what() : what}`);
    await sleep(20);
  }
}

// Waits until nothing in the page (or frame) is on its way to another look:
// no transition or animation with an end is still running. Reduced motion
// leaves none; this also covers what the page animates from its script.
export async function settled(frame) {
  await frame.waitForFunction(() => document.getAnimations()
    .every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity));
}

// ---------------------------------------------------------------------------
// The file service behind /api/files and /api/file.

function parentOf(path) {
  const i = path.lastIndexOf('/');
  return i < 0 ? '' : path.slice(0, i);
}

export class FileService {
  constructor({ files = {}, listings = {} } = {}) {
    this.files = new Map(Object.entries(files)); // path -> text, insertion order = service order
    this.listings = { ...listings };            // dir -> explicit array of entries
    this.requests = [];
    this.rules = [];
    this.holds = [];
  }

  // Answer matching requests with {status, body, contentType} instead of the
  // normal behaviour. match: {method, endpoint: 'files'|'file', path}; once: only the next one.
  respond(match, answer, { once = false } = {}) {
    this.rules.push({ match, answer, once });
  }

  fail(match, status = 500, body = '') {
    this.respond(match, { status, body });
  }

  clearRules() { this.rules = []; }

  // The next matching request waits until release() is called.
  hold(match) {
    let release;
    const gate = new Promise((r) => { release = r; });
    const h = { match, gate, release, taken: false };
    this.holds.push(h);
    return h;
  }

  of(method, endpoint) {
    return this.requests.filter((r) => (!method || r.method === method) && (!endpoint || r.endpoint === endpoint));
  }

  waitFor(pred, what = 'a file-service request', timeoutMs = 5000) {
    return until(() => this.requests.find(pred), what, timeoutMs);
  }

  listing(dir) {
    if (Object.hasOwn(this.listings, dir)) return this.listings[dir];
    const out = [];
    const seenDirs = new Set();
    for (const [path, text] of this.files) {
      if (parentOf(path) === dir) {
        out.push({ name: path.slice(dir ? dir.length + 1 : 0), path, is_dir: false, size: utf8Length(text) });
      } else if (dir === '' || path.startsWith(dir + '/')) {
        const rest = path.slice(dir ? dir.length + 1 : 0);
        const name = rest.split('/')[0];
        const sub = dir ? `${dir}/${name}` : name;
        if (!seenDirs.has(sub)) {
          seenDirs.add(sub);
          out.push({ name, path: sub, is_dir: true, size: null });
        }
      }
    }
    return out;
  }

  static matches(match, rec) {
    return (!match.method || match.method === rec.method)
      && (!match.endpoint || match.endpoint === rec.endpoint)
      && (match.path === undefined || match.path === rec.path);
  }

  async handle(route, request, url) {
    const endpoint = url.pathname === '/api/files' ? 'files' : 'file';
    const buf = request.postDataBuffer();
    const rec = {
      method: request.method(),
      endpoint,
      url: url.href,
      search: url.search,
      path: url.searchParams.get('path'),
      headers: await request.allHeaders(),
      body: buf ? buf.toString('utf8') : null,
      bodyBytes: buf ? buf.length : 0,
      at: Date.now(),
    };
    this.requests.push(rec);

    const hold = this.holds.find((h) => !h.taken && FileService.matches(h.match, rec));
    if (hold) { hold.taken = true; await hold.gate; }

    const ri = this.rules.findIndex((r) => FileService.matches(r.match, rec));
    if (ri >= 0) {
      const { answer, once } = this.rules[ri];
      if (once) this.rules.splice(ri, 1);
      return route.fulfill({
        status: answer.status ?? 200,
        contentType: answer.contentType ?? 'text/plain; charset=utf-8',
        body: answer.body ?? '',
      });
    }

    if (endpoint === 'files') {
      if (rec.method !== 'GET') return route.fulfill({ status: 405, body: 'Method not allowed' });
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(this.listing(rec.path ?? '')) });
    }
    if (rec.method === 'GET') {
      if (!this.files.has(rec.path)) return route.fulfill({ status: 404, contentType: 'text/plain; charset=utf-8', body: 'Not found' });
      return route.fulfill({ status: 200, contentType: 'text/plain; charset=utf-8', body: this.files.get(rec.path) });
    }
    if (rec.method === 'POST') {
      this.files.set(rec.path, rec.body ?? '');
      return route.fulfill({ status: 200, contentType: 'text/plain; charset=utf-8', body: '' });
    }
    return route.fulfill({ status: 405, body: 'Method not allowed' });
  }
}

// ---------------------------------------------------------------------------
// The JSON-RPC file service of the element's RPC mode (at BASE + RPC_PATH).

export class RpcService {
  constructor({ files = {} } = {}) {
    this.files = new Map(Object.entries(files)); // file_sid -> text
    this.calls = [];
    this.rules = [];
    this.nextSid = 1;
  }

  // Answer calls of `method` with this whole JSON body (e.g. {error: {...}}).
  answer(method, body, { once = false } = {}) {
    this.rules.push({ method, body, once });
  }

  of(method) { return this.calls.filter((c) => c.method === method); }

  waitFor(pred, what = 'an RPC call', timeoutMs = 5000) {
    return until(() => this.calls.find(pred), what, timeoutMs);
  }

  async handle(route, request) {
    const raw = request.postDataBuffer()?.toString('utf8') ?? '';
    let msg = null;
    try { msg = JSON.parse(raw); } catch { /* recorded as is */ }
    const call = {
      raw,
      msg,
      method: msg?.method,
      params: msg?.params,
      headers: await request.allHeaders(),
      httpMethod: request.method(),
      at: Date.now(),
    };
    this.calls.push(call);
    const reply = (obj) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(obj) });

    const ri = this.rules.findIndex((r) => r.method === call.method);
    if (ri >= 0) {
      const { body, once } = this.rules[ri];
      if (once) this.rules.splice(ri, 1);
      return reply({ jsonrpc: '2.0', id: msg?.id, ...body });
    }
    const ok = (result) => reply({ jsonrpc: '2.0', id: msg?.id, result });
    switch (call.method) {
      case 'fileservice.read_content': {
        const sid = call.params?.file_sid;
        if (!this.files.has(sid)) return reply({ jsonrpc: '2.0', id: msg?.id, error: { code: -32001, message: 'no such file' } });
        return ok({ content: Buffer.from(this.files.get(sid), 'utf8').toString('base64') });
      }
      case 'fileservice.init_upload': {
        const sid = `sid-${this.nextSid++}`;
        this.files.set(sid, '');
        return ok({ file_sid: sid });
      }
      case 'fileservice.write_content': {
        const sid = call.params?.file_sid;
        this.files.set(sid, Buffer.from(call.params?.content ?? '', 'base64').toString('utf8'));
        return ok({});
      }
      default:
        return reply({ jsonrpc: '2.0', id: msg?.id, error: { code: -32601, message: 'Method not found' } });
    }
  }
}

// ---------------------------------------------------------------------------
// A page that hosts the element directly, on the server's origin, loading the
// real element script from the server.

function escAttr(v) {
  return String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

export function hostPage({ attrs = {}, rootTheme, body = '', script = '/editor-component.bundle.js' } = {}) {
  const a = Object.entries(attrs).map(([k, v]) => ` ${k}="${escAttr(v)}"`).join('');
  const root = rootTheme === undefined ? '' : ` data-bs-theme="${escAttr(rootTheme)}"`;
  return `<!DOCTYPE html>
<html lang="en"${root}>
<head><meta charset="utf-8"><title>host</title>
<style>html,body{margin:0;height:100%} code-editor{display:block;height:480px}</style>
<script src="${escAttr(script)}" defer></script></head>
<body><code-editor id="editor"${a}></code-editor>${body}</body>
</html>`;
}

// ---------------------------------------------------------------------------
// Recorder of the element's events, installed in every frame before any
// script runs. The events do not bubble; a capturing listener on the window
// still sees them. events() without a type lists the save and voice events
// (SAVE_EVENTS); the load and state events are there for events(type) and
// waitForEvent(type).

const SAVE_EVENTS = ['file-saving', 'file-saved', 'file-save-error', 'voice-state-change'];
const STATE_EVENTS = ['file-loaded', 'file-load-error', 'file-save-conflict', 'dirty-change'];

const EVENT_RECORDER = (types) => {
  window.__orviEvents = [];
  for (const type of types) {
    window.addEventListener(type, (e) => {
      let detail = null;
      try { detail = JSON.parse(JSON.stringify(e.detail ?? null)); } catch { detail = String(e.detail); }
      window.__orviEvents.push({ type, detail, target: e.target?.id ?? null, bubbles: e.bubbles, at: performance.now() });
    }, true);
  }
};

// ---------------------------------------------------------------------------
// What the page sends and reads, seen from inside it, for checks that
// something did not happen: the page calls fetch in the turn that decides
// to send, before the request reaches the harness; and once fetch has
// answered, or the page has read an answer's body, the page's own
// continuation runs in the microtasks right after, before the task this
// recorder then posts to note it handled ({ url, what: 'answer' | 'body',
// method of an answer }).

const FETCH_RECORDER = () => {
  const send = window.fetch;
  window.__fetchesSent = [];
  window.__answersHandled = [];
  const channel = new MessageChannel();
  const seen = [];
  channel.port1.onmessage = () => window.__answersHandled.push(seen.shift());
  const note = (url, what, method = null) => { seen.push({ url, what, method }); channel.port2.postMessage(null); };
  window.fetch = function (input, init) {
    const method = (init?.method ?? input?.method ?? 'GET').toUpperCase();
    window.__fetchesSent.push({ method, url: String(input?.url ?? input) });
    const answer = send.call(this, input, init);
    answer.then((r) => note(r.url, 'answer', method), () => note(String(input?.url ?? input), 'answer', method));
    return answer;
  };
  for (const name of ['arrayBuffer', 'json', 'text']) {
    const original = Response.prototype[name];
    Response.prototype[name] = function (...args) {
      const body = original.apply(this, args);
      const { url } = this;
      body.then(() => note(url, 'body'), () => note(url, 'body'));
      return body;
    };
  }
};

// ---------------------------------------------------------------------------

export class Harness {
  constructor(browser, opts) {
    this.browser = browser;
    this.opts = opts;
    this.files = new FileService(opts);
    this.rpc = new RpcService(opts.rpcFiles ? { files: opts.rpcFiles } : {});
    this.console = [];
    this.pageErrors = [];
    this.outside = [];
    this.cdnErrors = [];
    this.cdnServed = [];
    this.dialogs = [];
    this.dialogAnswers = [...(opts.dialogAnswers ?? [])];
    this.pages = { ...(opts.pages ?? {}) };
    this.apiIntercepted = [];  // with realApi: /api requests the route saw (none expected)
    this.apiResponses = [];    // with realApi: { method, url, status, headers, requestHeaders } per /api answer
  }

  // With realApi the route never sees the server's /api/ requests, nor any
  // other request to the server under its loopback names (pages, bundle).
  serverHost(host) {
    return SERVER_HOSTS.has(host) || (this.opts.serverAliases ?? []).includes(host);
  }

  routed(url) {
    if (!this.opts.realApi || !this.serverHost(url.host)) return true;
    return url.origin === BASE && (url.pathname === RPC_PATH || Object.hasOwn(this.pages, url.pathname));
  }

  async start() {
    const {
      colorScheme = 'light', storage, viewport = { width: 1280, height: 800 }, permissions, httpCredentials,
      reducedMotion = 'reduce', cpuSlowdown = CPU_SLOWDOWN,
    } = this.opts;
    const storageState = storage
      ? { cookies: [], origins: [{ origin: BASE, localStorage: Object.entries(storage).map(([name, value]) => ({ name, value })) }] }
      : undefined;
    // A page asked for reduced motion draws no transitions: what a check
    // measures is the settled page, however slow the machine.
    this.context = await this.browser.newContext({ colorScheme, viewport, storageState, permissions, httpCredentials, reducedMotion });
    if (cpuSlowdown > 1) {
      this.slowing = [];
      this.context.on('page', (page) => this.slowing.push(this.context.newCDPSession(page)
        .then((cdp) => cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuSlowdown }))));
    }
    await this.context.addInitScript(EVENT_RECORDER, [...SAVE_EVENTS, ...STATE_EVENTS]);
    await this.context.addInitScript(FETCH_RECORDER);
    this.context.on('console', (m) => this.console.push({ type: m.type(), text: m.text(), url: m.page()?.url() }));
    this.context.on('weberror', (e) => this.pageErrors.push(String(e.error())));
    this.context.on('dialog', (d) => this.onDialog(d));
    if (this.opts.clock) await this.context.clock.install();
    if (this.opts.realApi) {
      this.context.on('response', (r) => {
        const url = new URL(r.url());
        if (!this.serverHost(url.host) || !url.pathname.startsWith('/api/')) return;
        this.apiResponses.push({
          method: r.request().method(), url: r.url(), status: r.status(), headers: r.headers(),
          requestHeaders: r.request().headers(),
        });
      });
    }
    const matcher = this.opts.realApi ? (url) => this.routed(url) : '**/*';
    await this.context.route(matcher, (route, request) => this.dispatch(route, request));
    this.page = await this.context.newPage();
    if (this.slowing) await Promise.all(this.slowing);
    return this;
  }

  async onDialog(d) {
    this.dialogs.push({ type: d.type(), message: d.message(), defaultValue: d.defaultValue() });
    if (d.type() === 'prompt') {
      const answer = this.dialogAnswers.shift();
      return answer === null || answer === undefined ? d.dismiss() : d.accept(answer);
    }
    return d.accept();
  }

  async dispatch(route, request) {
    const href = request.url();
    let url;
    try { url = new URL(href); } catch { return route.abort(); }
    const noQuery = url.origin + url.pathname;

    if (this.opts.realApi && this.serverHost(url.host) && url.pathname.startsWith('/api/')) {
      this.apiIntercepted.push(href);
      return route.continue();
    }
    if (url.origin === BASE) {
      if (url.pathname === '/api/files' || url.pathname === '/api/file') return this.files.handle(route, request, url);
      // The pages' change feed: a stream that ends at once, retried in a minute.
      if (url.pathname === '/api/events') {
        return route.fulfill({ status: 200, contentType: 'text/event-stream', body: 'retry: 60000\n\n' });
      }
      if (url.pathname === RPC_PATH) return this.rpc.handle(route, request);
      if (Object.hasOwn(this.pages, url.pathname)) return this.servePage(route, this.pages[url.pathname]);
      return route.continue();
    }
    if (Object.hasOwn(this.pages, noQuery)) return this.servePage(route, this.pages[noQuery]);
    const cdn = CDN_RE.exec(href.split(/[?#]/)[0]);
    if (cdn) return this.serveCdn(route, cdn[1], cdn[2], cdn[3]);
    this.outside.push(href);
    return route.abort('blockedbyclient');
  }

  servePage(route, html) {
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
  }

  serveCdn(route, pkg, version, path) {
    const pkgDir = join(NODE_MODULES, pkg);
    const manifest = join(pkgDir, 'package.json');
    if (!existsSync(manifest)) {
      this.cdnErrors.push(`${pkg}@${version}/${path}: package not in static/node_modules`);
      return route.fulfill({ status: 404, body: 'Not found' });
    }
    const installed = JSON.parse(readFileSync(manifest, 'utf8')).version;
    if (installed !== version) {
      this.cdnErrors.push(`${pkg}@${version}/${path}: static/node_modules has ${pkg} ${installed}`);
      return route.fulfill({ status: 404, body: 'Not found' });
    }
    const file = resolve(pkgDir, path);
    if (!file.startsWith(pkgDir + sep) || !existsSync(file)) {
      this.cdnErrors.push(`${pkg}@${version}/${path}: no such file in the package`);
      return route.fulfill({ status: 404, body: 'Not found' });
    }
    let bytes = readFileSync(file);
    const override = this.opts.cdnOverride?.[`${pkg}/${path}`];
    if (override) bytes = override(bytes);
    this.cdnServed.push(`${pkg}@${version}/${path}`);
    return route.fulfill({
      status: 200,
      headers: {
        'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream',
        'access-control-allow-origin': '*',
        'cache-control': 'public, max-age=31536000',
      },
      body: bytes,
    });
  }

  // Navigation -------------------------------------------------------------

  async goto(pathOrUrl, { waitForEditor = true } = {}) {
    const href = pathOrUrl.startsWith('http') ? pathOrUrl : BASE + pathOrUrl;
    const resp = await this.page.goto(href);
    assert.ok(resp && resp.ok(), `loading ${href} answered ${resp?.status()}`);
    if (waitForEditor) await this.editorReady();
    return resp;
  }

  // Opens a host page (same origin) with a code-editor carrying attrs.
  async host(attrs = {}, { rootTheme, body, waitForEditor = true, script = this.opts.script } = {}) {
    const name = `/__harness/host-${Object.keys(this.pages).length}.html`;
    this.pages[name] = hostPage({ attrs, rootTheme, body, script });
    return this.goto(name, { waitForEditor });
  }

  // The element --------------------------------------------------------------

  get editorEl() { return this.page.locator('#editor'); }

  async editorReady() {
    await this.page.waitForFunction(() => {
      const el = document.getElementById('editor');
      const w = el?.shadowRoot?.querySelector('.CodeMirror');
      return !!(w && w.CodeMirror);
    }, null, { timeout: 10000 });
  }

  // Runs fn(element, arg) in the page.
  el(fn, arg) { return this.editorEl.evaluate(fn, arg); }

  // Runs fn(codeMirrorInstance, arg) in the page, on the editor now shown.
  cm(fn, arg) {
    return this.page.evaluate(([src, a]) => {
      const el = document.getElementById('editor');
      const cm = el.shadowRoot.querySelector('.CodeMirror').CodeMirror;
      // eslint-disable-next-line no-new-func
      return new Function('cm', 'arg', `return (${src})(cm, arg);`)(cm, a);
    }, [fn.toString(), arg]);
  }

  value() { return this.el((el) => el.getValue()); }
  isDirty() { return this.el((el) => el.isDirty()); }

  async waitForValue(text, timeout = 5000) {
    await this.page.waitForFunction((t) => document.getElementById('editor')?.getValue?.() === t, text, { timeout });
  }

  // Puts the cursor at the end of the document and types like a user.
  async type(text) {
    await this.cm((cm) => { cm.focus(); cm.execCommand('goDocEnd'); });
    await this.page.keyboard.type(text);
  }

  // The same text as one change of typed input, made at once: CodeMirror
  // may read keys from its hidden textarea on a timer of its own, which a
  // paused clock would hold back.
  insert(text) {
    return this.cm((cm, s) => { cm.focus(); cm.execCommand('goDocEnd'); cm.replaceSelection(s, 'end', '+input'); }, text);
  }

  async pressSave() {
    await this.cm((cm) => cm.focus());
    await this.page.keyboard.press('Control+s');
  }

  // The page's clock ------------------------------------------------------------
  //
  // With { clock: true } the page's timers and dates run on a clock the test
  // can stop: pauseClock() stops it a moment (CLOCK_LEAD_MS) ahead of the
  // page's time, firing what falls due in that moment; runClock(ms) then
  // moves it on, firing every timer due in between; resumeClock() lets it
  // flow again. A delay then means the same on a slow machine as on a fast one.

  async pauseClock() {
    const now = await this.page.evaluate(() => Date.now());
    await this.context.clock.pauseAt(now + CLOCK_LEAD_MS);
  }

  runClock(ms) { return this.context.clock.runFor(ms); }
  resumeClock() { return this.context.clock.resume(); }

  // Events --------------------------------------------------------------------

  events(type) {
    return this.page.evaluate(([t, saveEvents]) => (window.__orviEvents ?? [])
      .filter((e) => (t ? e.type === t : saveEvents.includes(e.type))), [type, SAVE_EVENTS]);
  }

  // Resolves with the count-th (1-based) recorded event of this type.
  async waitForEvent(type, count = 1, timeout = 5000) {
    const h = await this.page.waitForFunction(([t, n]) => {
      const list = (window.__orviEvents ?? []).filter((e) => e.type === t);
      return list.length >= n ? list[n - 1] : null;
    }, [type, count], { timeout });
    return h.jsonValue();
  }

  // The requests the page has sent with fetch (of this method), as it
  // sent them: [{ method, url }].
  fetchesSent(method) {
    return this.page.evaluate((m) => (window.__fetchesSent ?? []).filter((f) => !m || f.method === m), method);
  }

  // Waits until the page has read the body (what: 'body') or had the
  // answer (what: 'answer') of the count-th request whose URL contains
  // `match` (or passes match(url, { what, method })), and has done what it
  // does with it.
  async answerHandled(match, count = 1, { what = 'body', timeout = 5000 } = {}) {
    const wanted = typeof match === 'string' ? (url) => url.includes(match) : match;
    const end = Date.now() + timeout;
    for (;;) {
      const handled = await this.page.evaluate(() => window.__answersHandled ?? []);
      if (handled.filter((h) => h.what === what && wanted(h.url, h)).length >= count) return;
      if (Date.now() > end) throw new Error(`timed out waiting for the page to handle answer ${count} of ${match}`);
      await sleep(20);
    }
  }

  // With realApi: resolves with the first recorded /api answer matching pred.
  waitForApiResponse(pred, what = 'an /api answer', timeoutMs = 5000) {
    return until(() => this.apiResponses.find(pred), what, timeoutMs);
  }

  consoleMatching(prefix) {
    return this.console.filter((m) => m.text.startsWith(prefix));
  }

  waitForConsole(prefix, timeout = 5000) {
    return until(() => this.consoleMatching(prefix)[0], `console message "${prefix}"`, timeout);
  }

  // Screenshots ----------------------------------------------------------------

  async screenshot(name) {
    await settled(this.page);
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const path = join(SCREENSHOT_DIR, `${name}.png`);
    await this.page.screenshot({ path });
    return path;
  }

  async close({ allowPageErrors = false } = {}) {
    await this.context.close();
    assert.deepEqual(this.cdnErrors, [], 'CDN requests that static/node_modules cannot answer');
    assert.deepEqual(this.apiIntercepted, [], '/api requests that passed through the route');
    if (!allowPageErrors) assert.deepEqual(this.pageErrors, [], 'uncaught errors in the page');
  }
}

// Registers one browser for the calling test file; returns an opener of
// per-test harnesses. Use as:
//   const browser = useBrowser();          // or useBrowser({ args: [...] }) for extra Chromium flags
//   test('...', async () => { const t = await browser.open({...}); ...; await t.close(); });
export function useBrowser({ args = [] } = {}) {
  const state = { browser: null, open: [] };
  before(async () => {
    state.browser = await chromium.launch({ executablePath: CHROMIUM, args: [...LAUNCH_ARGS, ...args] });
  });
  after(async () => {
    await state.browser?.close();
  });
  return {
    async open(opts = {}) {
      return new Harness(state.browser, opts).start();
    },
  };
}

// Runs body(t) with a fresh harness and always closes it.
export function withHarness(browser, opts, body) {
  return async () => {
    const t = await browser.open(opts);
    let failed = true;
    try {
      await body(t);
      failed = false;
    } finally {
      if (failed) await t.context.close().catch(() => {});
      else await t.close(opts.closeOptions);
    }
  };
}

// ---------------------------------------------------------------------------
// The voice service: a real WebSocket server (npm "ws") on a loopback port of
// the test's network namespace. The page addresses it as ws://<page host>/ws/voice,
// which is the element's server; attach(context) routes that URL through
// Playwright to this server, frame by frame in both directions. With
// { hang: true } the server is a bare TCP listener that accepts connections and
// never answers the upgrade, so the page's socket never opens.
//
// Every frame the page sends is recorded in `received` as
//   { kind: 'text', msg, raw, at } or { kind: 'binary', bytes: Buffer, at }.
// `script(rec, reply)` may answer each frame; reply(obj|string) sends a text frame.

export class VoiceService {
  constructor({ hang = false, script } = {}) {
    this.hang = hang;
    this.script = script;
    this.received = [];
    this.connections = [];   // server-side sockets, in order
    this.closed = [];        // { code, at } per connection closed by the page
    this.routed = [];        // URLs the page opened
    this.hungSockets = [];
  }

  async start() {
    if (this.hang) {
      const net = await import('node:net');
      this.server = net.createServer((sock) => { this.hungSockets.push(sock); sock.on('error', () => {}); });
      await new Promise((r) => this.server.listen(0, '127.0.0.1', r));
      this.port = this.server.address().port;
      return this;
    }
    const { WebSocketServer } = require('ws');
    this.server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
    await new Promise((r, j) => { this.server.once('listening', r); this.server.once('error', j); });
    this.port = this.server.address().port;
    this.server.on('connection', (sock, req) => {
      this.connections.push({ sock, url: req.url });
      const reply = (m) => sock.send(typeof m === 'string' ? m : JSON.stringify(m));
      sock.on('message', (data, isBinary) => {
        let rec;
        if (isBinary) rec = { kind: 'binary', bytes: Buffer.from(data), at: Date.now() };
        else {
          const raw = data.toString('utf8');
          let msg = null;
          try { msg = JSON.parse(raw); } catch { /* kept raw */ }
          rec = { kind: 'text', msg, raw, at: Date.now() };
        }
        this.received.push(rec);
        this.script?.(rec, reply, sock);
      });
      sock.on('close', (code) => this.closed.push({ code, at: Date.now() }));
    });
    return this;
  }

  // Routes the page's /ws/voice to this server.
  async attach(context) {
    await context.routeWebSocket(/\/ws\/voice$/, async (route) => {
      this.routed.push(route.url());
      const { WebSocket } = require('ws');
      const up = new WebSocket(`ws://127.0.0.1:${this.port}/ws/voice`);
      up.on('error', () => {});
      // The page's socket opens only once this handler returns, so a server
      // that never completes the handshake keeps it connecting.
      const opened = await new Promise((r) => { up.once('open', () => r(true)); up.once('close', () => r(false)); });
      if (!opened) { route.close().catch?.(() => {}); return; }
      route.onMessage((m) => up.send(m));
      route.onClose(() => up.close());
      up.on('message', (data, isBinary) => route.send(isBinary ? Buffer.from(data) : data.toString('utf8')));
      up.on('close', () => { route.close().catch?.(() => {}); });
    });
  }

  texts() { return this.received.filter((r) => r.kind === 'text').map((r) => r.msg ?? r.raw); }
  binaries() { return this.received.filter((r) => r.kind === 'binary'); }

  // Sends to the newest connection.
  send(m) {
    const c = this.connections.at(-1);
    assert.ok(c, 'no voice connection to send to');
    c.sock.send(typeof m === 'string' ? m : JSON.stringify(m));
  }

  // Closes the newest connection from the service's side.
  drop() { this.connections.at(-1)?.sock.close(1000, 'bye'); }

  waitFor(pred, what = 'a voice message', timeoutMs = 5000) {
    return until(() => this.received.find(pred), what, timeoutMs);
  }

  async close() {
    for (const s of this.hungSockets) s.destroy();
    if (this.server?.clients) for (const c of this.server.clients) c.terminate();
    await new Promise((r) => this.server ? this.server.close(() => r()) : r());
  }
}
