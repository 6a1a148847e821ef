// Builds the local page: node tools/build-page.mjs <ui-dir> <out-dir>
//
// Writes <out-dir>/index.html, <out-dir>/assets/index-HASH.js and <out-dir>/assets/index-HASH.css,
// HASH being the first 8 characters of the base64url SHA-256 of the file's bytes, so a changed
// file gets a new name. index.html references /assets/index.js and /assets/index.css, each
// exactly once; the references are rewritten to the hashed names. Every file in <out-dir> is
// embedded into the program, so the folder is emptied first and nothing else is written there.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const ASSETS = [
  { source: '/assets/index.js', extension: 'js' },
  { source: '/assets/index.css', extension: 'css' },
];
const BUILT_ENTRIES = new Set(['index.html', 'assets']);

function fail(message) {
  console.error(`build-page: ${message}`);
  process.exit(1);
}

function hashed_name(bytes, extension) {
  const hash = createHash('sha256').update(bytes).digest('base64url').slice(0, 8);
  return `/assets/index-${hash}.${extension}`;
}

const args = process.argv.slice(2);
if (args.length !== 2) {
  fail('usage: node tools/build-page.mjs <ui-dir> <out-dir>');
}
const [ui_dir, out_dir] = args;

let html = readFileSync(join(ui_dir, 'index.html'), 'utf8');
const files = new Map();
for (const { source, extension } of ASSETS) {
  const bytes = readFileSync(join(ui_dir, source));
  const name = hashed_name(bytes, extension);
  const pieces = html.split(`"${source}"`);
  if (pieces.length !== 2) {
    fail(`index.html must reference "${source}" exactly once`);
  }
  html = pieces.join(`"${name}"`);
  files.set(name, bytes);
}
files.set('/index.html', html);

// Emptying a folder that is not an earlier build would lose someone's files.
if (existsSync(out_dir) && !readdirSync(out_dir).every((entry) => BUILT_ENTRIES.has(entry))) {
  fail(`${out_dir} holds files that are not a built page; not replacing it`);
}
rmSync(out_dir, { recursive: true, force: true });
mkdirSync(join(out_dir, 'assets'), { recursive: true });
for (const [name, content] of files) {
  writeFileSync(join(out_dir, name), content);
}
