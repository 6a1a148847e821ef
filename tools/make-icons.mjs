// Draws the program's icon and writes every file of icons/ from that one drawing: a dark rounded
// square with a terminal prompt (a chevron and an underscore) and a strip of coloured segments
// along its top edge, drawn anew at each size.
//
//   tray.png            64 x 64, the tray
//   32x32.png           32 x 32
//   128x128.png         128 x 128, also the icon the desktop entries name
//   128x128@2x.png      256 x 256
//   icon.ico            Windows icon: 32, 16, 24, 48, 64 and 256 pixels, each stored as PNG; its
//                       first image is the default window icon
//   icon.icns           macOS icon: 16, 32, 128, 256 and 512 pixels, each stored as PNG
//
//   node tools/make-icons.mjs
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

const pngOf = (size) => png(size, draw(size));

// ICONDIR (reserved 0, type 1 = icon, count), one 16-byte entry per image (width and height,
// 0 meaning 256; no palette; 1 plane; 32 bits per pixel; size and offset of its data), then the
// images in the entries' order.
function ico(sizes) {
  const images = sizes.map(pngOf);
  const header = Buffer.alloc(6 + 16 * sizes.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(sizes.length, 4);
  let offset = header.length;
  sizes.forEach((size, i) => {
    const entry = 6 + 16 * i;
    header.writeUInt8(size % 256, entry);
    header.writeUInt8(size % 256, entry + 1);
    header.writeUInt16LE(1, entry + 4);
    header.writeUInt16LE(32, entry + 6);
    header.writeUInt32LE(images[i].length, entry + 8);
    header.writeUInt32LE(offset, entry + 12);
    offset += images[i].length;
  });
  return Buffer.concat([header, ...images]);
}

// "icns" and the file's length, then per image its type, its length (with these 8 bytes) and
// the PNG.
function icns(entries) {
  const parts = entries.map(([type, size]) => {
    const image = pngOf(size);
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32BE(8 + image.length, 4);
    return Buffer.concat([head, image]);
  });
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'latin1');
  head.writeUInt32BE(8 + parts.reduce((sum, part) => sum + part.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

const icons = join(dirname(fileURLToPath(import.meta.url)), '..', 'icons');
const files = [
  ['tray.png', pngOf(64)],
  ['32x32.png', pngOf(32)],
  ['128x128.png', pngOf(128)],
  ['128x128@2x.png', pngOf(256)],
  ['icon.ico', ico([32, 16, 24, 48, 64, 256])],
  ['icon.icns', icns([['icp4', 16], ['icp5', 32], ['ic07', 128], ['ic08', 256], ['ic09', 512]])],
];
for (const [name, bytes] of files) {
  writeFileSync(join(icons, name), bytes);
}
