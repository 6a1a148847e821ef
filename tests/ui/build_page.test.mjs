// The page's build step, run as the build runs it, on a copy of ui/.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const SOURCE_DIR = fileURLToPath(new URL('../..', import.meta.url));
const BUILD_SCRIPT = join(SOURCE_DIR, 'tools/build-page.mjs');
const work = mkdtempSync(join(tmpdir(), 'korvane-build-page-'));
after(() => rmSync(work, { recursive: true, force: true }));

function build(ui, out) {
  execFileSync(process.execPath, [BUILD_SCRIPT, ui, out]);
  return { files: readdirSync(out, { recursive: true }).sort(), html: readFileSync(join(out, 'index.html'), 'utf8') };
}

test('builds index.html and the two assets under content-hashed names, and renames only what changed', () => {
  const ui = join(work, 'ui');
  const out = join(work, 'dist-ui');
  cpSync(join(SOURCE_DIR, 'ui'), ui, { recursive: true });

  const first = build(ui, out);
  const js = first.files.find((name) => name.endsWith('.js'));
  const css = first.files.find((name) => name.endsWith('.css'));
  assert.deepEqual(first.files, ['assets', js, css, 'index.html'].sort());
  assert.match(js, /^assets\/index-[A-Za-z0-9_-]{8}\.js$/);
  assert.match(css, /^assets\/index-[A-Za-z0-9_-]{8}\.css$/);
  assert.ok(first.html.includes(`<script type="module" crossorigin src="/${js}"></script>`));
  assert.ok(first.html.includes(`<link rel="stylesheet" crossorigin href="/${css}" />`));
  assert.deepEqual(readFileSync(join(out, js)), readFileSync(join(ui, 'assets/index.js')));

  assert.deepEqual(build(ui, out).files, first.files, 'the same sources give the same names');

  appendFileSync(join(ui, 'assets/index.js'), '\n');
  const second = build(ui, out);
  const new_js = second.files.find((name) => name.endsWith('.js'));
  assert.notEqual(new_js, js);
  assert.ok(second.files.includes(css), 'the unchanged style sheet keeps its name');
  assert.equal(second.files.length, first.files.length, 'the old script is gone');
  assert.ok(second.html.includes(`src="/${new_js}"`));
});

test('refuses an index.html that does not reference each asset exactly once', () => {
  const ui = join(work, 'twice');
  cpSync(join(SOURCE_DIR, 'ui'), ui, { recursive: true });
  const html = readFileSync(join(ui, 'index.html'), 'utf8');
  writeFileSync(join(ui, 'index.html'), html.replace('</body>', '<script src="/assets/index.js"></script></body>'));
  const run = spawnSync(process.execPath, [BUILD_SCRIPT, ui, join(work, 'twice-out')], { encoding: 'utf8' });
  assert.equal(run.status, 1);
  assert.match(run.stderr, /index\.html must reference "\/assets\/index\.js" exactly once/);
});

test('does not empty a folder that is not an earlier build', () => {
  const out = join(work, 'someone-elses');
  mkdirSync(out);
  writeFileSync(join(out, 'notes.txt'), 'keep me');
  const run = spawnSync(process.execPath, [BUILD_SCRIPT, join(SOURCE_DIR, 'ui'), out], { encoding: 'utf8' });
  assert.equal(run.status, 1);
  assert.match(run.stderr, /holds files that are not a built page/);
  assert.equal(readFileSync(join(out, 'notes.txt'), 'utf8'), 'keep me');
});
