// The product icon: icon.png is a 256 x 256 8-bit RGBA PNG, and icon-64.rgba, the window icon,
// is that picture reduced to 64 x 64 (raw straight-alpha RGBA, rows top to bottom).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const root = process.env.KV_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const png = fs.readFileSync(path.join(root, 'pages/icon.png'));
const small = fs.readFileSync(path.join(root, 'pages/icon-64.rgba'));

function chunks(bytes) {
  const out = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    out.push({ type: bytes.toString('latin1', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return out;
}

// Undoes the PNG row filters of an 8-bit RGBA image.
function decodeRgba(width, height, raw) {
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      assert.notEqual(predictor, undefined, `row ${y} has filter ${filter}`);
      out[y * stride + x] = (row[x] + predictor) & 0xff;
    }
  }
  return out;
}

function readIcon() {
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const parts = chunks(png);
  const header = parts[0];
  assert.equal(header.type, 'IHDR');
  const idat = Buffer.concat(parts.filter((c) => c.type === 'IDAT').map((c) => c.data));
  return {
    width: header.data.readUInt32BE(0), height: header.data.readUInt32BE(4),
    depth: header.data[8], colour: header.data[9], interlace: header.data[12],
    last: parts[parts.length - 1].type, idat
  };
}

test('icon.png: 256 x 256, 8-bit RGBA, not interlaced', () => {
  const icon = readIcon();
  assert.deepEqual([icon.width, icon.height, icon.depth, icon.colour, icon.interlace, icon.last],
                   [256, 256, 8, 6, 0, 'IEND']);
});

test('icon-64.rgba is the PNG reduced by 4 x 4 boxes, with transparent corners', () => {
  assert.equal(small.length, 64 * 64 * 4);
  const icon = readIcon();
  const pixels = decodeRgba(256, 256, zlib.inflateSync(icon.idat));
  let worst = 0;
  for (let y = 0; y < 64; y++) {
    for (let x = 0; x < 64; x++) {
      // Colour averaged with alpha weights, alpha averaged plainly.
      const sum = [0, 0, 0, 0];
      for (let dy = 0; dy < 4; dy++) {
        for (let dx = 0; dx < 4; dx++) {
          const at = ((y * 4 + dy) * 256 + x * 4 + dx) * 4;
          const alpha = pixels[at + 3];
          for (let k = 0; k < 3; k++) sum[k] += pixels[at + k] * alpha;
          sum[3] += alpha;
        }
      }
      const at = (y * 64 + x) * 4;
      worst = Math.max(worst, Math.abs(small[at + 3] - sum[3] / 16));
      if (sum[3] >= 16 * 32) {
        for (let k = 0; k < 3; k++) worst = Math.max(worst, Math.abs(small[at + k] - sum[k] / sum[3]));
      }
    }
  }
  assert.ok(worst <= 2, `largest difference ${worst}`);
  for (const [x, y] of [[0, 0], [63, 0], [0, 63], [63, 63]]) {
    assert.equal(small[(y * 64 + x) * 4 + 3], 0, `corner ${x},${y}`);
  }
  assert.equal(small[(32 * 64 + 32) * 4 + 3], 255, 'the centre is opaque');
});
