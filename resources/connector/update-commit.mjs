// Keeps manifest.json's `commit` in step with the connector code.
//
// The desktop copies the bundle into the distribution only when `commit` differs from the
// copy's, so it must change whenever a file under lib/ does. It is the first 12 hexadecimal
// characters of a SHA-256 digest over lib/: every regular file, in the order of its path
// relative to lib/ (with "/" separators, compared as bytes), contributes
//   path, NUL, the content's length in decimal, NUL, the content
// so that neither a renamed file nor a moved byte leaves the digest unchanged.
//
//   node resources/connector/update-commit.mjs           rewrites manifest.json
//   node resources/connector/update-commit.mjs --check   exit code 1 when it is out of date

import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const BUNDLE_DIR = path.dirname(fileURLToPath(import.meta.url));
export const COMMIT_LENGTH = 12;

function filesBelow(root, relative = "") {
  const found = [];
  for (const entry of fs.readdirSync(path.join(root, relative), { withFileTypes: true })) {
    const name = relative === "" ? entry.name : `${relative}/${entry.name}`;
    if (entry.isDirectory()) {
      found.push(...filesBelow(root, name));
    } else if (entry.isFile()) {
      found.push(name);
    } else {
      throw new Error(`${path.join(root, name)}: weder Datei noch Ordner`);
    }
  }
  return found;
}

export function computeCommit(bundleDir = BUNDLE_DIR) {
  const lib = path.join(bundleDir, "lib");
  const names = filesBelow(lib).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  const hash = createHash("sha256");
  for (const name of names) {
    const content = fs.readFileSync(path.join(lib, ...name.split("/")));
    hash.update(`${name}\0${content.length}\0`);
    hash.update(content);
  }
  return hash.digest("hex").slice(0, COMMIT_LENGTH);
}

export function manifestPath(bundleDir = BUNDLE_DIR) {
  return path.join(bundleDir, "manifest.json");
}

export function readManifest(bundleDir = BUNDLE_DIR) {
  return JSON.parse(fs.readFileSync(manifestPath(bundleDir), "utf8"));
}

// Rewrites the manifest with the current commit, keeping its other keys and their order.
export function updateCommit(bundleDir = BUNDLE_DIR) {
  const manifest = readManifest(bundleDir);
  manifest.commit = computeCommit(bundleDir);
  fs.writeFileSync(manifestPath(bundleDir), `${JSON.stringify(manifest, null, 2)}\n`);
  return manifest.commit;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const bundleDir = BUNDLE_DIR;
  if (process.argv.includes("--check")) {
    const stored = readManifest(bundleDir).commit;
    const actual = computeCommit(bundleDir);
    if (stored !== actual) {
      console.error(`manifest.json: commit ${stored}, Code ergibt ${actual}`);
      process.exit(1);
    }
  } else {
    console.log(updateCommit(bundleDir));
  }
}
