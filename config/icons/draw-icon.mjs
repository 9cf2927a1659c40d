// Draws the program's quill mark and writes it as 8-bit RGBA PNGs: 32x32.png (the tray image and
// the default window icon) and 256x256.png (the desktop entry). Run with `node draw-icon.mjs`; the
// PNGs are kept in the repository, so the build does not need this script.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const INK = [43, 58, 103];
const SHAFT = [236, 232, 220];

// The mark in unit coordinates: a feather along the diagonal from the lower left (the nib) to the
// upper right (the tip). u runs along the shaft, v across it.
function colourAt(x, y) {
  const u = (x + (1 - y)) / Math.SQRT2 / Math.SQRT2;   // 0 at the lower left corner, 1 at the upper right
  const v = (x - (1 - y)) / Math.SQRT2;                 // across the shaft
  if (u < 0.08 || u > 0.95) return null;
  if (u < 0.3) {
    // The bare shaft, narrowing to the nib.
    const half = 0.012 + 0.02 * ((u - 0.08) / 0.22);
    return Math.abs(v) < half ? INK : null;
  }
  const t = (u - 0.3) / 0.65;
  const swell = Math.pow(Math.sin(Math.PI * Math.min(1, t * 1.08)), 0.75);
  const wide = 0.2 * swell;
  const narrow = 0.1 * swell;
  if (v > wide || v < -narrow) return null;
  // Two notches cut into the wide vane, as a worn feather has.
  for (const notch of [0.5, 0.72]) {
    if (v > 0.05 && Math.abs(u - notch - v * 0.35) < 0.012) return null;
  }
  if (Math.abs(v) < 0.012 && u < 0.9) return SHAFT;
  return INK;
}

function render(size) {
  const samples = size <= 64 ? 8 : 3;
  const pixels = Buffer.alloc(size * size * 4);
  for (let row = 0; row < size; row++) {
    for (let column = 0; column < size; column++) {
      let red = 0, green = 0, blue = 0, covered = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const colour = colourAt((column + (sx + 0.5) / samples) / size, (row + (sy + 0.5) / samples) / size);
          if (!colour) continue;
          red += colour[0]; green += colour[1]; blue += colour[2]; covered++;
        }
      }
      const at = (row * size + column) * 4;
      if (covered === 0) continue;
      pixels[at] = Math.round(red / covered);
      pixels[at + 1] = Math.round(green / covered);
      pixels[at + 2] = Math.round(blue / covered);
      pixels[at + 3] = Math.round((255 * covered) / (samples * samples));
    }
  }
  return pixels;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function png(size, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 6;  // RGBA
  // Every row takes the next of the five filters in turn, so that whatever decodes the icon meets
  // them all.
  const stride = size * 4;
  const rows = Buffer.alloc(size * (stride + 1));
  for (let row = 0; row < size; row++) {
    const filter = row % 5;
    rows[row * (stride + 1)] = filter;
    for (let x = 0; x < stride; x++) {
      const value = pixels[row * stride + x];
      const left = x >= 4 ? pixels[row * stride + x - 4] : 0;
      const up = row > 0 ? pixels[(row - 1) * stride + x] : 0;
      const upLeft = row > 0 && x >= 4 ? pixels[(row - 1) * stride + x - 4] : 0;
      const p = left + up - upLeft;
      const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
      const paeth = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      const predictor = [0, left, up, (left + up) >> 1, paeth][filter];
      rows[row * (stride + 1) + 1 + x] = (value - predictor) & 0xff;
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const here = dirname(fileURLToPath(import.meta.url));
for (const size of [32, 256]) writeFileSync(join(here, `${size}x${size}.png`), png(size, render(size)));
