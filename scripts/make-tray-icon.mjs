// Draws the program's icons and writes them as RGBA PNG files: icons/tray.png (64 x 64, the
// tray) and icons/32x32.png (the default window icon). A dark rounded square with a terminal
// prompt (a chevron and an underscore) and a strip of coloured segments along its top edge.
//
//   node scripts/make-tray-icon.mjs
//
// The files are checked in; run this again only to change the drawing.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { crc32, deflateSync } from 'node:zlib';

const BACKGROUND = [28, 30, 34, 255];
const PROMPT = [236, 239, 244, 255];
const STRIP = [
  [24, 64, 160, 255],
  [21, 115, 71, 255],
  [214, 158, 46, 255],
  [180, 35, 24, 255],
];

function draw(size) {
  const pixels = new Uint8Array(size * size * 4);
  const unit = size / 64;
  const radius = 12 * unit;
  const set = (x, y, colour) => pixels.set(colour, (y * size + x) * 4);
  const inside = (x, y) => {
    // Rounded square: the corners are quarter circles of `radius`.
    const cx = Math.min(Math.max(x + 0.5, radius), size - radius);
    const cy = Math.min(Math.max(y + 0.5, radius), size - radius);
    return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius ** 2;
  };
  const thick = (px, py, ax, ay, bx, by, width) => {
    // Distance from the point to the segment a-b.
    const dx = bx - ax;
    const dy = by - ay;
    const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= width / 2;
  };
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      if (!inside(x, y)) {
        continue;
      }
      const u = (x + 0.5) / unit;
      const v = (y + 0.5) / unit;
      let colour = BACKGROUND;
      if (v < 8) {
        colour = STRIP[Math.min(STRIP.length - 1, Math.floor(u / 16))];
      } else if (
        thick(u, v, 16, 22, 30, 34, 6) ||
        thick(u, v, 30, 34, 16, 46, 6) ||
        thick(u, v, 34, 46, 50, 46, 6)
      ) {
        colour = PROMPT;
      }
      set(x, y, colour);
    }
  }
  return pixels;
}

function png(size, pixels) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, deflate, no filter method, no interlace
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    rows[y * (size * 4 + 1)] = 0;
    Buffer.from(pixels.subarray(y * size * 4, (y + 1) * size * 4)).copy(rows, y * (size * 4 + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const icons = join(dirname(fileURLToPath(import.meta.url)), '..', 'icons');
for (const [name, size] of [['tray.png', 64], ['32x32.png', 32]]) {
  writeFileSync(join(icons, name), png(size, draw(size)));
}
