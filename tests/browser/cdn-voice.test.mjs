// Voice input of the CDN element: Chromium's fake microphone, real Web Audio,
// and a real WebSocket voice service on loopback that records every frame and
// answers with scripted messages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, sleep, until, VoiceService } from './harness.mjs';

const browser = useBrowser({ args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--autoplay-policy=no-user-gesture-required'] });
const SCRIPT = '/editor-component.min.js';

// Watches (does not replace) the microphone and the audio graph.
const MEDIA_SPY = () => {
  const m = window.__media = { calls: [], streams: [], processors: [] };
  const md = navigator.mediaDevices;
  if (md?.getUserMedia) {
    const orig = md.getUserMedia.bind(md);
    md.getUserMedia = async (c) => {
      m.calls.push(JSON.parse(JSON.stringify(c)));
      const s = await orig(c);
      m.streams.push(s);
      return s;
    };
  }
  const proto = window.BaseAudioContext?.prototype ?? window.AudioContext?.prototype;
  const orig = proto.createScriptProcessor;
  proto.createScriptProcessor = function (...a) {
    const node = orig.apply(this, a);
    m.processors.push({ node, args: a, rate: this.sampleRate, ctx: this });
    return node;
  };
};

// Opens a harness with the voice service attached; body(t, voice).
function withVoice(opts, body) {
  return withHarness(browser, { script: SCRIPT, permissions: ['microphone'], clock: true, ...opts }, async (t) => {
    const voice = await new VoiceService({ hang: opts.hang, script: opts.voiceScript }).start();
    try {
      if (!opts.noService) await voice.attach(t.context);
      await t.context.addInitScript(MEDIA_SPY);
      await body(t, voice);
    } finally {
      await voice.close();
    }
  });
}

const waitForStatus = (t, text, timeout = 5000) => t.page.waitForFunction((want) =>
  document.getElementById('editor')?.shadowRoot?.getElementById('status-file')?.textContent === want, text, { timeout });
const voiceEvents = async (t) => (await t.events('voice-state-change')).map((e) => e.detail);
const tracksLive = (t) => t.page.evaluate(() => window.__media.streams.flatMap((s) => s.getTracks()).filter((k) => k.readyState === 'live').length);
const indicator = (t) => t.el((el) => {
  const v = el.shadowRoot.getElementById('voice-status');
  return { visible: !!v && v.checkVisibility(), label: el.shadowRoot.getElementById('voice-status-text')?.textContent };
});

// Holds the button down for `ms` of the page's time: a short press stays
// short however late the release reaches the page.
async function pressVoice(t, ms) {
  const b = await t.page.locator('#editor #btn-voice').boundingBox();
  await t.page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await t.pauseClock();
  await t.page.mouse.down();
  await t.runClock(ms);
  await t.page.mouse.up();
  await t.resumeClock();
}

async function startRecording(t, voice) {
  await pressVoice(t, 50);
  await voice.waitFor((r) => r.kind === 'binary', 'the first audio block', 8000);
  await t.page.waitForFunction(() => document.getElementById('editor').isRecording === true);
}

const DOC = `${'x'.repeat(998)}\u{1F600}tail ${'y'.repeat(500)}`;   // an emoji across character 1000

test('a recording without a style: start, 8192-byte audio blocks, stop, microphone released',
  withVoice({ files: { 'a.txt': DOC } }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await t.waitForValue(DOC);
    await pressVoice(t, 400);                       // a short press is a click: it records
    await until(() => voice.binaries().length >= 3, 'three audio blocks', 8000);
    assert.deepEqual(voice.routed, ['ws://127.0.0.1:8080/ws/voice']);
    const texts = voice.texts();
    assert.deepEqual(texts, [{ type: 'start', context: DOC.slice(0, 1000), mode: 'transcribe' }]);
    const firstBinary = voice.received.findIndex((r) => r.kind === 'binary');
    assert.equal(voice.received[0].kind, 'text');
    assert.ok(firstBinary >= 1);
    assert.deepEqual([...new Set(voice.binaries().map((b) => b.bytes.length))], [8192]);

    const media = await t.page.evaluate(() => ({
      calls: window.__media.calls,
      processors: window.__media.processors.map((p) => ({ args: p.args, rate: p.rate })),
    }));
    assert.equal(media.calls.length, 1);
    const audio = media.calls[0].audio;
    for (const [k, v] of Object.entries({ channelCount: 1, sampleRate: 16000, echoCancellation: true, noiseSuppression: true })) {
      const got = typeof audio[k] === 'object' ? (audio[k].ideal ?? audio[k].exact) : audio[k];
      assert.equal(got, v, `microphone constraint ${k}`);
    }
    assert.deepEqual(media.processors, [{ args: [4096, 1, 1], rate: 16000 }]);

    assert.deepEqual(await voiceEvents(t), [{ state: 'recording', message: 'Recording...', isRecording: true }]);
    assert.deepEqual(await indicator(t), { visible: true, label: 'Recording...' });
    assert.equal(await t.el((el) => el.shadowRoot.getElementById('btn-voice').classList.contains('recording')), true);
    await t.page.mouse.move(5, 790);                // off the button: no hover colour
    const voiceBg = await t.el((el) => getComputedStyle(el.shadowRoot.getElementById('btn-voice')).backgroundColor);
    assert.equal(voiceBg, 'rgb(220, 53, 69)');

    // start() while recording does nothing: what it sent would come before
    // the "stop" below on the one socket, and another recording would ask
    // for the microphone again.
    await t.el((el) => el.startVoice());

    await t.page.locator('#editor #btn-voice').click();
    await until(() => voice.closed.length === 1, 'the page closing the socket');
    assert.deepEqual(voice.texts().at(-1), { type: 'stop' });
    assert.equal(voice.texts().length, 2);
    await t.page.waitForFunction(() => document.getElementById('editor').isRecording === false);
    assert.deepEqual((await voiceEvents(t)).at(-1), { state: 'idle', message: 'Stopped', isRecording: false });
    assert.equal((await indicator(t)).visible, false);
    assert.equal(await tracksLive(t), 0, 'microphone tracks stopped');
    assert.equal(await t.page.evaluate(() => window.__media.processors[0].ctx.state), 'closed');
    assert.equal(await t.page.evaluate(() => window.__media.calls.length), 1, 'start() while recording asked for no microphone');
    // The page closed the socket: every frame it sent is in, none after "stop".
    const stop = voice.received.findIndex((r) => r.kind === 'text' && r.msg?.type === 'stop');
    assert.equal(voice.received.slice(stop + 1).length, 0, 'no audio after stop');
  }));

test('samples are converted to 16-bit integers, clamped and truncated toward zero',
  withVoice({ files: { 'a.txt': '' } }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await startRecording(t, voice);
    const input = [1, -1, 0.5, -0.5, 1.7, -1.7, 0, 0.1, -0.1, 0.999999, -0.000001];
    const want = [32767, -32768, 16383, -16384, 32767, -32768, 0, 3276, -3276, 32766, 0];
    await t.page.evaluate((samples) => {
      const { node, ctx } = window.__media.processors[0];
      const mk = () => ctx.createBuffer(1, 4096, ctx.sampleRate);
      const inputBuffer = mk();
      const data = new Float32Array(4096);
      data.set(samples);
      inputBuffer.copyToChannel(data, 0);
      node.dispatchEvent(new AudioProcessingEvent('audioprocess', { playbackTime: 0, inputBuffer, outputBuffer: mk() }));
    }, input);
    const block = await voice.waitFor((r) => r.kind === 'binary' && r.bytes.readInt16LE(0) === 32767
      && r.bytes.readInt16LE(2) === -32768, 'the block with the test samples');
    assert.equal(block.bytes.length, 8192);
    const got = want.map((_, i) => block.bytes.readInt16LE(i * 2));
    assert.deepEqual(got, want);
    assert.equal(block.bytes.readInt16LE(8190), 0);
    await t.el((el) => el.stopVoice());
  }));

test('a long press opens the voice menu; a style chosen there is sent right after start, and again while recording',
  withVoice({ files: { 'a.txt': 'ctx' } }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await t.waitForValue('ctx');
    const menuOpen = () => t.el((el) => el.shadowRoot.getElementById('voice-dropdown').classList.contains('show'));
    await pressVoice(t, 600);
    assert.equal(await menuOpen(), true);
    assert.equal(await t.el((el) => el.isRecording), false);

    await t.page.locator('#editor .voice-dropdown-item[data-style="prose"]').click();
    assert.equal(await menuOpen(), false);
    await until(() => voice.binaries().length >= 1, 'audio', 8000);
    // A recording started by the long press would have asked for the
    // microphone and opened its socket before this one.
    assert.equal(voice.routed.length, 1, 'a long press does not record');
    assert.equal(await t.page.evaluate(() => window.__media.calls.length), 1, 'a long press does not record');
    const firstBinary = voice.received.findIndex((r) => r.kind === 'binary');
    assert.deepEqual(voice.received.slice(0, firstBinary).map((r) => r.msg), [
      { type: 'start', context: 'ctx', mode: 'enhance' },
      { type: 'config', style: 'prose' },
    ]);
    const active = () => t.el((el) => [...el.shadowRoot.querySelectorAll('.voice-dropdown-item.active')].map((i) => i.textContent.trim()));
    assert.deepEqual(await active(), ['Prose']);

    // While recording: choosing plain transcription sends an empty style at once, no new start.
    await pressVoice(t, 600);
    assert.equal(await menuOpen(), true);
    await t.page.locator('#editor .voice-dropdown-item[data-style=""]').click();
    await voice.waitFor((r) => r.kind === 'text' && r.msg?.type === 'config' && r.msg.style === '', 'config with the empty style');
    assert.deepEqual(await active(), ['Transcribe']);
    assert.equal(voice.texts().filter((m) => m.type === 'start').length, 1);
    assert.equal(await t.el((el) => el.isRecording), true);

    // A click outside closes the menu.
    await pressVoice(t, 600);
    await t.page.mouse.click(600, 700);
    assert.equal(await menuOpen(), false);

    // Context-menu voice actions set mode and style, then toggle: while recording they stop.
    const box = await t.editorEl.boundingBox();
    await t.page.mouse.click(box.x + 200, box.y + 100, { button: 'right' });
    await t.page.locator('#editor .context-menu-item[data-action="voice-technical"]').click();
    await until(() => voice.texts().at(-1)?.type === 'stop', 'stop from the context menu');
    await t.page.waitForFunction(() => document.getElementById('editor').isRecording === false);
    await t.page.mouse.click(box.x + 200, box.y + 100, { button: 'right' });
    await t.page.locator('#editor .context-menu-item[data-action="voice-technical"]').click();
    const sinceStart = () => { const x = voice.texts(); return x.slice(x.findLastIndex((m) => m.type === 'start')); };
    await until(() => voice.texts().filter((m) => m.type === 'start').length === 2 && sinceStart().length >= 2, 'second recording');
    const second = sinceStart().slice(0, 2);
    assert.deepEqual(second, [{ type: 'start', context: 'ctx', mode: 'enhance' }, { type: 'config', style: 'technical' }]);
    await t.el((el) => el.stopVoice());
  }));

test('final transcriptions are inserted at the cursor, with a space after a word',
  withVoice({ files: { 'a.txt': '' } }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await startRecording(t, voice);
    const cases = [
      // [text, cursor {line, ch}, message, text afterwards, cursor afterwards]
      ['word', { line: 0, ch: 4 }, { text: 'hello', is_final: true }, 'word hello', { line: 0, ch: 10 }],
      ['word ', { line: 0, ch: 5 }, { text: 'hello', is_final: true }, 'word hello', { line: 0, ch: 10 }],
      ['word\n', { line: 1, ch: 0 }, { text: 'hello', is_final: true }, 'word\nhello', { line: 1, ch: 5 }],
      ['', { line: 0, ch: 0 }, { text: 'hello', is_final: true }, 'hello', { line: 0, ch: 5 }],
      ['word', { line: 0, ch: 2 }, { text: 'X', is_final: true }, 'wo Xrd', { line: 0, ch: 4 }],
      ['word', { line: 0, ch: 4 }, { text: 'hello', is_final: false }, 'word', { line: 0, ch: 4 }],
      ['word', { line: 0, ch: 4 }, { text: '  \n\t', is_final: true }, 'word', { line: 0, ch: 4 }],
      ['word', { line: 0, ch: 4 }, { text: 'two\nlines', is_final: true }, 'word two\nlines', { line: 1, ch: 5 }],
    ];
    const got = [];
    let n = (await voiceEvents(t)).length;
    for (const [doc, cursor, msg, wantDoc, wantCursor] of cases) {
      await t.cm((cm, a) => { cm.setValue(a.doc); cm.setCursor(a.cursor); cm.getInputField().blur(); }, { doc, cursor });
      voice.send({ type: 'transcription', ...msg });
      // A status report after it marks the point where the transcription has been handled.
      voice.send({ type: 'status', state: 'recording', message: 'Recording' });
      await t.waitForEvent('voice-state-change', ++n);
      const r = await t.cm((cm) => ({ doc: cm.getValue(), cursor: { line: cm.getCursor().line, ch: cm.getCursor().ch }, focus: cm.hasFocus() }));
      got.push([doc, cursor, msg, r.doc, r.cursor]);
      if (r.doc !== doc) assert.equal(r.focus, true, `editor focused after inserting ${JSON.stringify(msg.text)}`);
    }
    assert.deepEqual(got, cases);
    await t.el((el) => el.stopVoice());
  }));

// The service finishes the utterance under way after "stop": its final
// result still reaches the document, and the socket stays until the
// service closes it.
test('a final result the service sends after stop is inserted; the service closes the socket',
  withVoice({
    files: { 'a.txt': 'said' },
    voiceScript: (rec, reply, sock) => {
      if (rec.kind !== 'text' || rec.msg?.type !== 'stop') return;
      reply({ type: 'status', state: 'processing', message: 'Finishing' });
      reply({ type: 'transcription', text: 'last words', is_final: true });
      reply({ type: 'status', state: 'idle', message: 'Stopped' });
      sock.close(1000);
    },
  }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await t.cm((cm) => cm.setCursor({ line: 0, ch: 4 }));
    await startRecording(t, voice);
    await t.el((el) => el.stopVoice());
    await t.page.waitForFunction(() => document.getElementById('editor').getValue() === 'said last words');
    assert.equal(await t.el((el) => el.isRecording), false);
    await until(() => voice.closed.length === 1, 'the socket closed');
  }));

test('status reports, ignored and unparsable messages, and a recoverable error keep the recording',
  withVoice({ files: { 'a.txt': 'abc' } }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await startRecording(t, voice);
    let n = (await voiceEvents(t)).length;
    const cases = [
      // [status message, event detail, indicator]
      [{ state: 'processing', message: 'Thinking' }, { state: 'processing', message: 'Thinking', isRecording: true }, { visible: true, label: 'Thinking' }],
      [{ state: 'other', message: 'Hm' }, { state: 'other', message: 'Hm', isRecording: true }, { visible: false }],
      [{ state: 'recording', message: 'Listening' }, { state: 'recording', message: 'Listening', isRecording: true }, { visible: true, label: 'Listening' }],
    ];
    const got = [];
    for (const [msg] of cases) {
      voice.send({ type: 'status', ...msg });
      const ev = await t.waitForEvent('voice-state-change', ++n);
      const ind = await indicator(t);
      got.push([msg, ev.detail, ind.visible ? ind : { visible: false }]);
    }
    assert.deepEqual(got, cases);

    voice.send('this is not json');
    voice.send({ type: 'banana', text: 'ignored' });
    voice.send({ type: 'error', message: 'Busy, retrying', recoverable: true });
    await waitForStatus(t, 'Voice: Busy, retrying');
    await t.waitForConsole('Failed to parse server message:');
    const count = voice.binaries().length;
    await until(() => voice.binaries().length >= count + 2, 'audio after a recoverable error', 4000);
    assert.equal(voice.texts().some((m) => m.type === 'stop'), false);
    assert.equal(await t.el((el) => el.isRecording), true);
    assert.equal(await t.value(), 'abc');
    const colour = await t.el((el) => getComputedStyle(el.shadowRoot.getElementById('status-file')).color);
    assert.equal(colour, 'rgb(220, 53, 69)');

    // "idle" from the service clears the element's flag.
    voice.send({ type: 'status', state: 'idle', message: 'Paused' });
    const ev = await t.waitForEvent('voice-state-change', ++n);
    assert.deepEqual(ev.detail, { state: 'idle', message: 'Paused', isRecording: false });
    assert.equal(await t.el((el) => el.shadowRoot.getElementById('btn-voice').classList.contains('recording')), false);
  }));

test('an error that is not recoverable stops the recording',
  withVoice({ files: { 'a.txt': 'abc' } }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    const cases = [
      { type: 'error', message: 'Quota exceeded' },
      { type: 'error', message: 'Model gone', recoverable: false },
    ];
    for (const [i, msg] of cases.entries()) {
      await startRecording(t, voice);
      voice.send(msg);
      await waitForStatus(t, `Voice: ${msg.message}`);
      await until(() => voice.closed.length === i + 1, 'the page closing the socket');
      assert.deepEqual(voice.texts().at(-1), { type: 'stop' }, JSON.stringify(msg));
      await t.page.waitForFunction(() => document.getElementById('editor').isRecording === false);
      assert.deepEqual((await voiceEvents(t)).at(-1), { state: 'idle', message: 'Stopped', isRecording: false });
      assert.equal(await tracksLive(t), 0);
    }
  }));

test('the service closing the socket ends the recording as "Disconnected"; removing the element sends no stop',
  withVoice({ files: { 'a.txt': 'abc' } }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await startRecording(t, voice);
    voice.drop();
    await t.page.waitForFunction(() => document.getElementById('editor').isRecording === false);
    assert.deepEqual((await voiceEvents(t)).at(-1), { state: 'idle', message: 'Disconnected', isRecording: false });
    assert.equal(voice.texts().some((m) => m.type === 'stop'), false);
    assert.equal(await tracksLive(t), 0);

    await startRecording(t, voice);
    const events = (await voiceEvents(t)).length;
    const el = await t.editorEl.elementHandle();
    await t.page.evaluate(() => { window.__kept = document.getElementById('editor'); window.__kept.remove(); });
    await until(() => voice.closed.length === 2, 'the socket closed on removal');
    assert.equal(voice.texts().filter((m) => m.type === 'stop').length, 0, 'no stop on removal');
    assert.equal(await tracksLive(t), 0);
    assert.equal(await t.page.evaluate(() => window.__orviEvents.filter((e) => e.type === 'voice-state-change').length), events);
    await el.dispose();
  }));

test('a service that never completes the handshake times out after 5 s and releases the microphone',
  withVoice({ files: { 'a.txt': 'abc' }, hang: true }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await t.waitForValue('abc');
    const t0 = Date.now();
    await pressVoice(t, 50);
    await until(() => voice.hungSockets.length === 1, 'the TCP connection to the voice service');
    await waitForStatus(t, 'Voice: WebSocket connection timeout', 9000);
    const took = Date.now() - t0;
    assert.ok(took >= 4500, `timed out after ${took} ms`);
    assert.deepEqual((await voiceEvents(t)).at(-1), { state: 'idle', message: 'Stopped', isRecording: false });
    assert.equal(await tracksLive(t), 0);
    assert.equal(await t.el((el) => el.isRecording), false);
  }));

test('without a voice service the connection fails',
  withVoice({ files: { 'a.txt': 'abc' }, noService: true }, async (t) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await t.waitForValue('abc');
    await t.page.locator('#editor #btn-voice').click();
    await waitForStatus(t, 'Voice: WebSocket connection failed');
    assert.deepEqual((await voiceEvents(t)).at(-1), { state: 'idle', message: 'Stopped', isRecording: false });
    assert.equal(await tracksLive(t), 0);
    assert.ok(t.consoleMatching('CodeEditor:').some((m) => m.text.includes('Voice: WebSocket connection failed')));
  }));
