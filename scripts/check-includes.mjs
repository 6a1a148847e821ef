#!/usr/bin/env node
// Checks that each target includes only what it links, where the compiler cannot see it.
// Each library's include directory holds its own headers alone (cmake/korvane_headers.cmake),
// so a file that names a header of a library its target does not link fails to compile. Two
// ways around that are left, and this check fails on them:
// - an include directory in the source tree other than the tests' own (tests/...): src/,
//   config/ or the repository itself would show every header to every target again;
// - in src/ and config/, an include that the compiler finds beside the including file, which it
//   tries before any include directory ("posix/xdg.hpp" from src/platform/, "url/url.hpp"
//   from src/main.cpp): a compiled file may name that way only what its include directories
//   give it too, and a header nothing at all. A source file that this build does not compile
//   (the other system's) is left to the build that does: CI checks the default and the win64
//   build.
//
//   scripts/check-includes.mjs [BUILD_DIR]   (default build/default; reads compile_commands.json)
import { existsSync, readFileSync, readdirSync, realpathSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const sourceDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = resolve(process.argv[2] ?? join(sourceDir, 'build/default'));
const inside = (path, dir) => path === dir || path.startsWith(dir + sep);
const shown = (path) => relative(sourceDir, path);
const problems = new Set();

// The include directories of one compile command, in the compiler's order of search.
function includeDirs(entry) {
  const words = entry.arguments ?? entry.command.split(/\s+/);
  const dirs = [];
  words.forEach((word, i) => {
    const joined = /^-(I|isystem|iquote|idirafter)(.+)$/.exec(word);
    if (joined) dirs.push(joined[2]);
    else if (/^-(I|isystem|iquote|idirafter)$/.test(word)) dirs.push(words[i + 1]);
  });
  return dirs.map((dir) => resolve(entry.directory, dir));
}

// The quoted includes of a file: [line number, name].
function quotedIncludes(file) {
  return readFileSync(file, 'utf8')
    .split('\n')
    .flatMap((text, i) => {
      const match = /^\s*#\s*include\s*"([^"]+)"/.exec(text);
      return match ? [[i + 1, match[1]]] : [];
    });
}

const compiled = new Map();
const treeDirs = new Map();
for (const entry of JSON.parse(readFileSync(join(buildDir, 'compile_commands.json'), 'utf8'))) {
  const file = resolve(entry.directory, entry.file);
  const dirs = includeDirs(entry);
  for (const dir of dirs) {
    if (inside(dir, sourceDir) && !inside(dir, buildDir) && !inside(dir, join(sourceDir, 'tests'))) {
      if (!treeDirs.has(dir)) treeDirs.set(dir, file);
    }
  }
  compiled.set(file, dirs);
}
for (const [dir, file] of treeDirs) {
  problems.add(`include directory in the source tree: ${shown(dir) || '.'} (first for ${shown(file)})`);
}

function filesBelow(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return filesBelow(path);
    return /\.(cpp|hpp)$/.test(entry.name) ? [path] : [];
  });
}

for (const file of ['src', 'config'].flatMap((dir) => filesBelow(join(sourceDir, dir)))) {
  const header = file.endsWith('.hpp');
  if (!header && !compiled.has(file)) continue;
  for (const [line, name] of quotedIncludes(file)) {
    const beside = join(dirname(file), name);
    if (!existsSync(beside)) continue;
    const dirs = header ? [] : compiled.get(file);
    const found = dirs.map((dir) => join(dir, name)).find((path) => existsSync(path));
    if (!found || realpathSync(found) !== realpathSync(beside)) {
      problems.add(
        `${shown(file)}:${line}: "${name}" is found beside the file, ` +
          "not through its target's include directories",
      );
    }
  }
}

for (const problem of problems) console.log(problem);
process.exit(problems.size === 0 ? 0 : 1);
