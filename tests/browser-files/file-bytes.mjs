// Files that are not plain UTF-8 text, byte for byte, for the tests of what
// the editor does with them.
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A real PNG: width x height pixels, a diagonal gradient with a border, so
// a screenshot shows it was decoded.
export function pngImage(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) {
      const edge = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
      const rgb = edge ? [20, 60, 160] : [Math.round((255 * x) / width), Math.round((255 * y) / height), 128];
      row.set(rgb, 1 + x * 3);
    }
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// An SVG that would set window.__svgRan from each of its scripts if any ran.
export const SCRIPTED_SVG = Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80" onload="top.__svgRan = 'onload'">
  <script>top.__svgRan = 'script';</script>
  <rect width="120" height="80" fill="#2a7"/>
  <circle cx="60" cy="40" r="25" fill="#fff"/>
</svg>
`);

// Text of `size` bytes, lines of printable ASCII.
export function textOfSize(size, line = 'A line of a large log file, long enough to fill a screen row or so.\n') {
  return Buffer.from(line.repeat(Math.ceil(size / line.length)).slice(0, size));
}
