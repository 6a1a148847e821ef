// manifest.json: the desktop copies the bundle into the distribution only when `commit`
// changes, and installs the Node.js version `node` names.

import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { computeCommit, readManifest } from "../../../resources/connector/update-commit.mjs";
import { BUNDLE } from "./helpers.mjs";

const UPDATE_COMMAND = "node resources/connector/update-commit.mjs";

// The desktop reads the manifest by a plain text scan: the first quoted text after the
// first occurrence of the quoted key and a colon.
function scanField(text, key) {
  const at = text.indexOf(`"${key}"`);
  if (at < 0) return undefined;
  const colon = text.indexOf(":", at + key.length + 2);
  if (colon < 0) return undefined;
  const open = text.indexOf('"', colon + 1);
  if (open < 0) return undefined;
  const close = text.indexOf('"', open + 1);
  return close < 0 ? undefined : text.slice(open + 1, close);
}

test("the manifest's commit matches the connector code", () => {
  const stored = readManifest().commit;
  const actual = computeCommit();
  assert.equal(
    stored,
    actual,
    `manifest.json names commit ${stored}, the code under lib/ gives ${actual}: run \`${UPDATE_COMMAND}\``,
  );
});

test("the manifest reads the same by the desktop's text scan as by a JSON parser", () => {
  const text = fs.readFileSync(path.join(BUNDLE, "manifest.json"), "utf8");
  const manifest = JSON.parse(text);
  assert.equal(manifest.name, "korvane-connector");
  assert.match(manifest.commit, /^[0-9a-f]{12}$/);
  assert.match(manifest.node, /^[0-9]+\.[0-9]+\.[0-9]+$/);
  assert.ok(manifest.node.length <= 20);
  assert.equal(scanField(text, "commit"), manifest.commit);
  assert.equal(scanField(text, "node"), manifest.node);
  assert.ok(fs.statSync(path.join(BUNDLE, "lib", "connector.mjs")).isFile());
});

function copyBundle(t) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), "korvane-bundle-"));
  t.after(() => fs.rmSync(copy, { recursive: true, force: true }));
  fs.cpSync(BUNDLE, copy, { recursive: true });
  return copy;
}

test("the commit changes with every change under lib/ and with nothing else", (t) => {
  const base = computeCommit(copyBundle(t));
  const changes = [
    { name: "one byte of the code", changed: true, apply: (b) => fs.appendFileSync(path.join(b, "lib", "connector.mjs"), " ") },
    { name: "a renamed file", changed: true, apply: (b) => fs.renameSync(path.join(b, "lib", "connector.mjs"), path.join(b, "lib", "connector2.mjs")) },
    { name: "a new file in a sub-folder", changed: true, apply: (b) => { fs.mkdirSync(path.join(b, "lib", "x")); fs.writeFileSync(path.join(b, "lib", "x", "a.mjs"), ""); } },
    { name: "bytes moved from one file's end to the next file's start", changed: true, apply: (b) => {
      fs.writeFileSync(path.join(b, "lib", "a.mjs"), "ab");
      fs.writeFileSync(path.join(b, "lib", "b.mjs"), "c");
      const before = computeCommit(b);
      fs.writeFileSync(path.join(b, "lib", "a.mjs"), "a");
      fs.writeFileSync(path.join(b, "lib", "b.mjs"), "bc");
      return before;
    } },
    { name: "the manifest itself", changed: false, apply: (b) => fs.appendFileSync(path.join(b, "manifest.json"), "\n") },
    { name: "a file beside lib/", changed: false, apply: (b) => fs.writeFileSync(path.join(b, "README.md"), "x") },
  ];
  for (const c of changes) {
    const bundle = copyBundle(t);
    const before = c.apply(bundle) ?? base;
    const after = computeCommit(bundle);
    assert.equal(after !== before, c.changed, c.name);
    assert.match(after, /^[0-9a-f]{12}$/);
  }
});

test("update-commit.mjs rewrites the commit and keeps the other keys", async (t) => {
  const bundle = copyBundle(t);
  fs.appendFileSync(path.join(bundle, "lib", "connector.mjs"), "// changed\n");
  const { spawnSync } = await import("node:child_process");
  const script = path.join(bundle, "update-commit.mjs");

  const stale = spawnSync(process.execPath, [script, "--check"], { encoding: "utf8" });
  assert.equal(stale.status, 1, "--check notices the stale commit");
  const written = spawnSync(process.execPath, [script], { encoding: "utf8" });
  assert.equal(written.status, 0, written.stderr);
  const manifest = readManifest(bundle);
  assert.equal(manifest.commit, computeCommit(bundle));
  assert.equal(written.stdout.trim(), manifest.commit);
  assert.deepEqual(Object.keys(manifest), Object.keys(readManifest()));
  assert.equal(manifest.node, readManifest().node);
  assert.equal(spawnSync(process.execPath, [script, "--check"]).status, 0);
});
