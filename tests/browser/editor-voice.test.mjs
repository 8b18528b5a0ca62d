// Voice input of the single-file element against a scripted voice service:
// a final result that comes after "stop" goes into the document it was
// dictated for, and never into a file opened meanwhile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, until, VoiceService } from './harness.mjs';

const browser = useBrowser({ args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--autoplay-policy=no-user-gesture-required'] });

// The service answers "stop" with the last words, then idle and the close,
// as the real one does once it has finished the utterance.
function lastWordsOnStop(words) {
  return (rec, reply, sock) => {
    if (rec.kind !== 'text' || rec.msg?.type !== 'stop') return;
    reply({ type: 'transcription', text: words, is_final: true });
    reply({ type: 'status', state: 'idle', message: 'Stopped' });
    sock.close(1000);
  };
}

function withVoice(opts, body) {
  return withHarness(browser, { permissions: ['microphone'], ...opts }, async (t) => {
    const voice = await new VoiceService({ script: opts.voiceScript }).start();
    try {
      await voice.attach(t.context);
      await body(t, voice);
    } finally {
      await voice.close();
    }
  });
}

const recording = (t) => t.page.waitForFunction(() => document.getElementById('editor').isRecording === true);

test('the last words after stop are inserted at the cursor as one undo step, and mark the file unsaved',
  withVoice({ files: { 'a.txt': 'said' }, voiceScript: lastWordsOnStop('last words') }, async (t, voice) => {
    await t.host({ path: 'a.txt', theme: 'light' });
    await t.cm((cm) => cm.setCursor({ line: 0, ch: 4 }));
    await t.el((el) => el.startVoice());
    await recording(t);
    await t.el((el) => el.stopVoice());
    await t.page.waitForFunction(() => document.getElementById('editor').getValue() === 'said last words');
    assert.equal(await t.isDirty(), true);
    await until(() => voice.closed.length === 1, 'the socket closed');
    await t.cm((cm) => cm.undo());
    assert.equal(await t.value(), 'said');
    const states = (await t.events('voice-state-change')).map((e) => e.detail.isRecording);
    assert.equal(states.at(-1), false);
  }));

// The first session's last words are held back until the second recording,
// in the other file, has started.
function holdFirstStopUntilNextStart() {
  let held = null;
  let stops = 0;
  return (rec, reply, sock) => {
    if (rec.kind !== 'text') return;
    if (rec.msg?.type === 'stop' && ++stops === 1) {
      held = () => {
        reply({ type: 'transcription', text: 'late words', is_final: true });
        sock.close(1000);
      };
    } else if (rec.msg?.type === 'start' && held) {
      held();
      held = null;
    } else if (rec.msg?.type === 'stop') {
      lastWordsOnStop('its own words')(rec, reply, sock);
    }
  };
}

test('words that come after another file opened go nowhere, also while it records',
  withVoice({ files: { 'a.txt': 'first', 'b.txt': 'second' }, voiceScript: holdFirstStopUntilNextStart() },
    async (t, voice) => {
      await t.host({ path: 'a.txt', theme: 'light' });
      await t.el((el) => el.startVoice());
      await recording(t);
      await t.el((el) => el.setAttribute('path', 'b.txt'));
      await t.waitForValue('second');
      await t.cm((cm) => cm.setCursor({ line: 0, ch: 6 }));
      await t.el((el) => el.startVoice());
      await recording(t);
      await until(() => voice.closed.length === 1, 'the first socket closed, its words sent');
      assert.equal(await t.value(), 'second');
      await t.el((el) => el.stopVoice());
      await t.page.waitForFunction(() => document.getElementById('editor').getValue() === 'second its own words');
    }));
