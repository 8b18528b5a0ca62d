import { test } from 'node:test';
import assert from 'node:assert/strict';

import { floatToInt16, encodeBlock } from '../../static/src/voice-recorder.js';

test('sample conversion', () => {
  const cases = [
    [1, 32767],
    [-1, -32768],
    [0.5, 16383],
    [-0.5, -16384],
    [0, 0],
    [-0, 0],
    // Clamped to the range before scaling.
    [1.7, 32767],
    [-1.7, -32768],
    [Infinity, 32767],
    [-Infinity, -32768],
    // Truncated toward zero on both sides, never rounded.
    [0.25, 8191],
    [-0.25, -8192],
    [1 / 32767, 1],
    [0.99999 / 32767, 0],
    [-0.99999 / 32768, 0],
    [-1.5 / 32768, -1],
    // A float32 sample from the audio graph, not a double.
    [Math.fround(0.1), 3276],
    [Math.fround(-0.1), -3276],
  ];
  for (const [sample, want] of cases) assert.equal(floatToInt16(sample), want, String(sample));
});

test('a 4096-sample block is one 8192-byte little-endian message', () => {
  const samples = new Float32Array(4096);
  samples[0] = 1;
  samples[1] = -1;
  samples[2] = 0.5;
  samples[3] = -0.5;
  samples[4095] = 1.7;
  const block = encodeBlock(samples);
  assert.ok(block instanceof ArrayBuffer);
  assert.equal(block.byteLength, 8192);

  const bytes = new Uint8Array(block);
  // Low byte first: 32767 = 0x7fff, -32768 = 0x8000, 16383 = 0x3fff,
  // -16384 = 0xc000.
  assert.deepEqual([...bytes.subarray(0, 10)],
    [0xff, 0x7f, 0x00, 0x80, 0xff, 0x3f, 0x00, 0xc0, 0x00, 0x00]);
  assert.deepEqual([...bytes.subarray(8190)], [0xff, 0x7f]);
});

test('every sample of a block lands in its own two bytes', () => {
  const samples = new Float32Array(4096);
  for (let i = 0; i < samples.length; i++) samples[i] = Math.sin(i / 7) * 1.2;
  const view = new DataView(encodeBlock(samples));
  for (let i = 0; i < samples.length; i++) {
    assert.equal(view.getInt16(i * 2, true), floatToInt16(samples[i]), `sample ${i}`);
  }
});
