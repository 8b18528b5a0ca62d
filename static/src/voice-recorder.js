// Microphone capture for dictation: 16 kHz mono 16-bit PCM streamed over a
// WebSocket to the voice service, whose transcriptions, status changes and
// errors come back through three callbacks. No user interface of its own;
// both builds of <code-editor> own one recorder each and drive it.
//
// Wire order within one recording: {"type":"start"}, {"type":"config"} when a
// style is set, one binary message per 4096-sample block, {"type":"stop"}.
// After "stop" the microphone is released at once, but the socket stays
// open until the service closes it (at most STOP_WAIT_MS): the service
// finishes the utterance under way and sends its final result first, so
// the words spoken just before the click are not lost.

const SAMPLE_RATE = 16000;
const BLOCK_SAMPLES = 4096;
const CONNECT_TIMEOUT_MS = 5000;
const STOP_WAIT_MS = 3000;

// WebSocket readyState values, spelled out so the recorder does not depend on
// the WebSocket global's constants.
const CONNECTING = 0;
const OPEN = 1;

// One sample as a 16-bit signed integer: clamped to [-1, 1], negative values
// scaled by 32768 and the rest by 32767 so that both ends land exactly on the
// Int16 range, then truncated toward zero. `| 0` truncates and also turns a
// NaN into 0 and -0 into 0.
export function floatToInt16(sample) {
  const s = sample < -1 ? -1 : sample > 1 ? 1 : sample;
  return (s < 0 ? s * 32768 : s * 32767) | 0;
}

// A block of float samples as the payload of one audio message: two bytes per
// sample, little-endian whatever the machine's byte order (a plain Int16Array
// would follow the platform's).
export function encodeBlock(samples) {
  const buffer = new ArrayBuffer(samples.length * 2);
  const view = new DataView(buffer);
  for (let i = 0; i < samples.length; i++) view.setInt16(i * 2, floatToInt16(samples[i]), true);
  return buffer;
}

function defaultWsUrl() {
  // The voice service is reached as ws:// also from a page served over
  // HTTPS; the service sits behind the page's own host and port.
  return 'ws://' + location.host + '/ws/voice';
}

// Why a start failed, as the user is told. The browser's own texts for a
// refused or missing microphone ("Permission denied") do not say which
// device they mean.
function messageOf(error) {
  if (error && error.name === 'NotAllowedError') return 'microphone access denied';
  if (error && error.name === 'NotFoundError') return 'no microphone found';
  return (error && error.message) || 'Failed to start recording';
}

export class VoiceRecorder {
  constructor(options = {}) {
    this.wsUrl = options.wsUrl || defaultWsUrl();
    this.onTranscription = options.onTranscription || (() => {});
    this.onStatusChange = options.onStatusChange || (() => {});
    this.onError = options.onError || ((message) => console.error('Voice error:', message));

    this.ws = null;
    this.audioContext = null;
    this.mediaStream = null;
    this.processor = null;
    this.isRecording = false;
    this.mode = 'transcribe';
    this.style = '';

    this._source = null;
    this._connectTimer = null;
    // Sockets told to stop whose service has not closed them yet.
    this._finishing = new Set();
    // Identity of the start under way, null when none. stop() and cleanup()
    // drop it, which tells a start still waiting on the microphone or the
    // socket to give up silently instead of bringing the recording back.
    this._startToken = null;
  }

  setMode(mode) {
    this.mode = mode;
  }

  setStyle(style) {
    this.style = style == null ? '' : String(style);
    // Sent also when empty: that switches the service back to plain
    // transcription in the middle of a recording.
    if (this._isOpen()) this._send({ type: 'config', style: this.style });
  }

  async start(context = '') {
    if (this.isRecording || this._startToken) return;
    const token = {};
    this._startToken = token;
    const aborted = () => this._startToken !== token;
    try {
      if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) throw new Error();
      const stream = await navigator.mediaDevices.getUserMedia({
        audio: {
          channelCount: 1,
          sampleRate: SAMPLE_RATE,
          echoCancellation: true,
          noiseSuppression: true,
        },
      });
      if (aborted()) {
        // Released while the browser was asking; the microphone must not
        // stay on for a recorder that no longer records.
        for (const track of stream.getTracks()) track.stop();
        return;
      }
      this.mediaStream = stream;

      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass) throw new Error();
      this.audioContext = new AudioContextClass({ sampleRate: SAMPLE_RATE });

      await this._connect();
      if (aborted()) return;

      this._send({ type: 'start', context: context == null ? '' : String(context), mode: this.mode });
      if (this.style) this._send({ type: 'config', style: this.style });

      const ctx = this.audioContext;
      this._source = ctx.createMediaStreamSource(this.mediaStream);
      this.processor = ctx.createScriptProcessor(BLOCK_SAMPLES, 1, 1);
      // Nothing is written to the output buffer: the node only has to be
      // connected to the destination for the browser to run it, and silence
      // there keeps the user from hearing themselves.
      this.processor.onaudioprocess = (event) => this._onAudio(event);
      this._source.connect(this.processor);
      this.processor.connect(ctx.destination);
      // A context created without a fresh user gesture may start suspended;
      // resuming is harmless otherwise and never awaited, since the promise
      // can stay pending until the page gets one.
      if (ctx.state === 'suspended' && ctx.resume) ctx.resume().catch(() => {});

      this.isRecording = true;
      this.onStatusChange('recording', 'Recording...');
    } catch (error) {
      if (aborted()) return;
      this.onError(messageOf(error));
      this.stop();
    } finally {
      if (this._startToken === token) this._startToken = null;
    }
  }

  stop() {
    this._startToken = null;
    if (this._isOpen()) {
      this._send({ type: 'stop' });
      this._awaitClose(this.ws);
      this.ws = null;
    }
    this._release();
    this.isRecording = false;
    this.onStatusChange('idle', 'Stopped');
  }

  cleanup() {
    this._startToken = null;
    for (const ws of this._finishing) {
      try { ws.close(); } catch { /* closed already */ }
    }
    this._finishing.clear();
    this._release();
    this.isRecording = false;
  }

  // The stopped socket delivers the final results still on their way until
  // the service closes it, or until STOP_WAIT_MS have passed; statuses and
  // errors from it no longer concern the recording.
  _awaitClose(ws) {
    this._finishing.add(ws);
    const done = () => {
      clearTimeout(timer);
      this._finishing.delete(ws);
      try { ws.close(); } catch { /* closed already */ }
    };
    const timer = setTimeout(done, STOP_WAIT_MS);
    ws.onclose = done;
    ws.onerror = done;
    ws.onmessage = (event) => {
      if (typeof event.data !== 'string') return;
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      if (message && message.type === 'transcription' && message.is_final === true) {
        this.onTranscription(message.text, true);
      }
    };
  }

  _isOpen() {
    return this.ws !== null && this.ws.readyState === OPEN;
  }

  _send(message) {
    this.ws.send(JSON.stringify(message));
  }

  _onAudio(event) {
    if (!this.isRecording || !this._isOpen()) return;
    this.ws.send(encodeBlock(event.inputBuffer.getChannelData(0)));
  }

  // Resolves once the socket is open; rejects with the error the user is
  // shown. The socket is this.ws from the first moment so that a release
  // during the handshake closes it.
  _connect() {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(this.wsUrl);
      this.ws = ws;
      let settled = false;
      const settle = (error) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (this._connectTimer === timer) this._connectTimer = null;
        if (error) reject(error);
        else resolve();
      };
      const timer = setTimeout(() => {
        if (ws.readyState !== CONNECTING) return;
        settle(new Error('WebSocket connection timeout'));
        ws.close();
      }, CONNECT_TIMEOUT_MS);
      this._connectTimer = timer;

      ws.onopen = () => settle(null);
      ws.onerror = () => settle(new Error('WebSocket connection failed'));
      ws.onmessage = (event) => {
        // Anything arriving after the recorder let go of this socket is
        // not for it any more.
        if (this.ws !== ws) return;
        if (typeof event.data !== 'string') return;
        let message;
        try {
          message = JSON.parse(event.data);
        } catch (error) {
          console.error('Failed to parse server message:', error);
          return;
        }
        this._dispatch(message);
      };
      ws.onclose = () => {
        // A close without an error event before opening still means the
        // connection never came up.
        settle(new Error('WebSocket connection failed'));
        if (this.ws !== ws || !this.isRecording) return;
        this.isRecording = false;
        this.onStatusChange('idle', 'Disconnected');
        this._release();
      };
    });
  }

  _dispatch(message) {
    if (!message || typeof message !== 'object') return;
    switch (message.type) {
      case 'transcription':
        this.onTranscription(message.text, message.is_final);
        break;
      case 'status':
        this.onStatusChange(message.state, message.message);
        break;
      case 'error':
        this.onError(message.message);
        if (message.recoverable !== true) this.stop();
        break;
      default:
        break;
    }
  }

  _release() {
    if (this._connectTimer !== null) {
      clearTimeout(this._connectTimer);
      this._connectTimer = null;
    }
    if (this.processor) {
      this.processor.onaudioprocess = null;
      try { this.processor.disconnect(); } catch { /* already detached */ }
    }
    if (this._source) {
      try { this._source.disconnect(); } catch { /* already detached */ }
    }
    if (this.audioContext) {
      try {
        const closing = this.audioContext.close();
        if (closing && closing.catch) closing.catch(() => {});
      } catch { /* closed already */ }
    }
    if (this.mediaStream) {
      for (const track of this.mediaStream.getTracks()) track.stop();
    }
    if (this.ws) {
      try { this.ws.close(); } catch { /* closed already */ }
    }
    this.processor = null;
    this._source = null;
    this.audioContext = null;
    this.mediaStream = null;
    this.ws = null;
  }
}
