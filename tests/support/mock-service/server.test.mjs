// The mock service and its two helper scripts, driven the way the desktop's tests use them:
// a real server process on 127.0.0.1, real curl, real archives.

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SERVER = path.join(HERE, "server.mjs");
const MAKE_RELEASE = path.join(HERE, "make-node-release.sh");
const WRITE_CURL = path.join(HERE, "write-curl-redirect.sh");
const CURL = "/usr/bin/curl";
const VERSION = "20.20.2";

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "korvane-mock-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts the server and resolves once it has printed its port.
function startService(t, args = []) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: ["ignore", "pipe", "pipe"] });
  t.after(() => child.kill("SIGKILL"));
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal, at: performance.now() })),
  );
  return new Promise((resolve, reject) => {
    let stdout = "";
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.stdout.on("data", (chunk) => {
      stdout += chunk;
      const newline = stdout.indexOf("\n");
      if (newline >= 0) {
        const match = /^listening 127\.0\.0\.1:([0-9]+)$/.exec(stdout.slice(0, newline));
        if (!match) {
          reject(new Error(`unexpected first line: ${stdout}`));
          return;
        }
        const port = Number(match[1]);
        resolve({ child, port, url: `http://127.0.0.1:${port}`, exited, output: () => stdout });
      }
    });
    exited.then(({ code }) => reject(new Error(`server ended (${code}): ${stderr}`)));
  });
}

function curl(args, options = {}) {
  return spawnSync(CURL, ["-sS", ...args], { encoding: "buffer", ...options });
}

async function requests(service) {
  const response = await fetch(`${service.url}/__requests`);
  assert.equal(response.status, 200);
  return response.json();
}

test("with a certificate and its key it serves HTTPS that a client trusting the certificate accepts", async (t) => {
  const dir = tempDir(t);
  const cert = path.join(dir, "cert.pem");
  const key = path.join(dir, "key.pem");
  const made = spawnSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
    "-keyout", key, "-out", cert,
  ]);
  assert.equal(made.status, 0, made.stderr.toString());
  const service = await startService(t, ["--tls-cert", cert, "--tls-key", key]);
  const https = `https://127.0.0.1:${service.port}`;
  const trusted = curl(["--cacert", cert, "-o", "/dev/null", "-w", "%{http_code}", `${https}/app`]);
  assert.equal(trusted.stdout.toString(), "200", trusted.stderr.toString());
  const untrusted = curl(["-o", "/dev/null", `${https}/app`]);
  assert.equal(untrusted.status, 60, "an unknown certificate is refused");
  const plain = curl(["-o", "/dev/null", "-w", "%{http_code}", `http://127.0.0.1:${service.port}/app`]);
  assert.notEqual(plain.stdout.toString(), "200", "no plain HTTP beside it");
});

test("a certificate without its key is refused", async (t) => {
  const result = spawnSync(process.execPath, [SERVER, "--tls-cert", "/dev/null"], { encoding: "utf8" });
  assert.equal(result.status, 2);
  assert.match(result.stderr, /--tls-cert and --tls-key go together/);
});

function sha256(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

test("it listens on a port of the system's choosing and serves the web pages", async (t) => {
  const service = await startService(t);
  assert.ok(service.port > 0);
  const cases = [
    { path: "/", status: 200 },
    { path: "/onboarding/local", status: 200 },
    { path: "/desktop-unlock?ticket=a%20b&next=%2F", status: 200 },
    { path: "/app", status: 200 },
    { path: "/private", status: 401 },
    { path: "/network-blocked", status: 200 },
    { path: "/no-such-page", status: 404 },
  ];
  for (const c of cases) {
    const result = curl(["-o", "/dev/null", "-w", "%{http_code} %{content_type}", service.url + c.path]);
    const [status, type] = result.stdout.toString().split(" ");
    assert.equal(Number(status), c.status, c.path);
    if (c.status === 200) {
      assert.match(type, /^text\/html/, c.path);
    }
  }
  const seen = await requests(service);
  assert.deepEqual(
    seen.map((r) => [r.method, r.path, r.query]),
    [
      ["GET", "/", ""],
      ["GET", "/onboarding/local", ""],
      ["GET", "/desktop-unlock", "ticket=a%20b&next=%2F"],
      ["GET", "/app", ""],
      ["GET", "/private", ""],
      ["GET", "/network-blocked", ""],
      ["GET", "/no-such-page", ""],
    ],
  );
  assert.match(seen[0].headers["user-agent"], /^curl\//);
  assert.equal(service.output(), `listening 127.0.0.1:${service.port}\n`, "one line only");
});

test("the unlock page says for which box the connector's ticket signs in", async (t) => {
  const service = await startService(t);
  const ticket = (boxId) =>
    `${Buffer.from(JSON.stringify({ boxId })).toString("base64url")}.${"r".repeat(32)}`;
  const cases = [
    { query: `?ticket=${ticket("box-0a1b2c3d")}&next=%2F`, shown: "Angemeldet fuer Box box-0a1b2c3d" },
    { query: `?ticket=${ticket("<b>")}`, shown: "Angemeldet fuer Box &lt;b&gt;" },
    { query: `?ticket=${ticket("")}`, shown: "Nicht angemeldet: Ticket unlesbar" },
    { query: "?ticket=a%20b", shown: "Nicht angemeldet: Ticket unlesbar" },
    { query: "", shown: "Nicht angemeldet: kein Ticket" },
  ];
  for (const c of cases) {
    const body = await (await fetch(`${service.url}/desktop-unlock${c.query}`)).text();
    assert.ok(body.includes(`<p id="signed-in">${c.shown}</p>`), `${c.query}: ${body}`);
    assert.ok(body.includes('<a href="/app">Weiter</a>'), c.query);
    // What the desktop gave the page is filled in by its script, in the browser.
    assert.ok(body.includes('<li id="local">Connector: kein __KORVANE_LOCAL</li>'), c.query);
  }
});

test("the loopback check says whether a loopback address answers, and asks nothing else", async (t) => {
  const service = await startService(t);
  const asked = [];
  const connector = http.createServer((request, response) => {
    asked.push(request.url);
    response.writeHead(401).end();
  });
  await new Promise((resolve) => connector.listen(0, "127.0.0.1", resolve));
  t.after(() => connector.close());
  const closed = http.createServer();
  await new Promise((resolve) => closed.listen(0, "127.0.0.1", resolve));
  const closedPort = closed.address().port;
  await new Promise((resolve) => closed.close(resolve));
  const cases = [
    { url: `http://127.0.0.1:${connector.address().port}/`, seen: { answered: true, status: 401 } },
    { url: `http://localhost:${connector.address().port}/x`, seen: { answered: true, status: 401 } },
    { url: `http://127.0.0.1:${closedPort}/`, answered: false, error: /ECONNREFUSED/ },
    { url: "https://127.0.0.1:1/", seen: { answered: false, error: "keine Loopback-Adresse" } },
    { url: "http://example.com/", seen: { answered: false, error: "keine Loopback-Adresse" } },
    { url: "kein url", seen: { answered: false, error: "keine Adresse" } },
  ];
  for (const c of cases) {
    const answer = await fetch(`${service.url}/local-check?url=${encodeURIComponent(c.url)}`);
    assert.equal(answer.status, 200, c.url);
    const seen = await answer.json();
    if (c.seen) {
      assert.deepEqual(seen, c.seen, c.url);
    } else {
      assert.equal(seen.answered, c.answered, c.url);
      assert.match(seen.error, c.error, c.url);
    }
  }
  assert.deepEqual(asked, ["/", "/x"]);
});

test("with --chime the unlock page plays a short tone, without it there is none", async (t) => {
  const chiming = await startService(t, ["--chime"]);
  const page = await (await fetch(`${chiming.url}/desktop-unlock`)).text();
  assert.ok(page.includes('<audio src="/chime.wav" autoplay></audio>'), page);
  const wav = Buffer.from(await (await fetch(`${chiming.url}/chime.wav`)).arrayBuffer());
  assert.equal(wav.toString("latin1", 0, 4), "RIFF");
  assert.equal(wav.toString("latin1", 8, 16), "WAVEfmt ");
  assert.equal(wav.readUInt32LE(24), 22050, "sample rate");
  assert.equal(wav.readUInt32LE(40), wav.length - 44, "the data fills the file");
  assert.ok(wav.readUInt32LE(40) / 2 / 22050 <= 1, "at most a second");

  const quiet = await startService(t);
  assert.ok(!(await (await fetch(`${quiet.url}/desktop-unlock`)).text()).includes("<audio"));
  assert.equal((await fetch(`${quiet.url}/chime.wav`)).status, 404);
});

test("the unpair notification is recorded with its token and body", async (t) => {
  for (const { args, status } of [
    { args: [], status: 200 },
    { args: ["--fail-unpair"], status: 500 },
  ]) {
    const service = await startService(t, args);
    const result = curl([
      "-o", "/dev/null", "-w", "%{http_code}",
      "-X", "POST",
      "-H", "Authorization: Bearer token-123",
      "-H", "Content-Type: application/json",
      "--data-binary", '{"boxId":"box-9"}',
      `${service.url}/api/boxes/unpair`,
    ]);
    assert.equal(Number(result.stdout.toString()), status, args.join(" "));
    const [seen, ...rest] = await requests(service);
    assert.deepEqual(rest, []);
    assert.equal(seen.method, "POST");
    assert.equal(seen.path, "/api/boxes/unpair");
    assert.equal(seen.headers.authorization, "Bearer token-123");
    assert.equal(seen.body, '{"boxId":"box-9"}');
    assert.deepEqual(seen.json, { boxId: "box-9" });
  }
});

test("the root-file-system download redirects to the archive, or fails as configured", async (t) => {
  const dir = tempDir(t);
  const archive = path.join(dir, "rootfs.tar.gz");
  fs.writeFileSync(archive, Buffer.from([0x1f, 0x8b, 8, 0, ...Array(200).keys()]));
  const cases = [
    { name: "archive given", args: ["--rootfs", archive], status: 200 },
    { name: "no archive", args: [], status: 404 },
    { name: "failing", args: ["--rootfs", archive, "--fail-rootfs"], status: 500 },
  ];
  for (const c of cases) {
    const service = await startService(t, c.args);
    const address = `${service.url}/api/desktop/rootfs/0.1.45`;
    const first = curl(["-o", "/dev/null", "-w", "%{http_code} %{redirect_url}", address]);
    const out = path.join(dir, `download-${c.status}`);
    // The desktop's download arguments but for the retries, which curl makes after a 500.
    const download = curl(["-fsSL", "--max-time", "60", "-o", out, address]);
    if (c.status === 200) {
      assert.match(first.stdout.toString(), /^302 http:\/\/127\.0\.0\.1:[0-9]+\/files\/rootfs\/0\.1\.45\//, c.name);
      assert.equal(download.status, 0, download.stderr.toString());
      assert.equal(sha256(fs.readFileSync(out)), sha256(fs.readFileSync(archive)), c.name);
    } else {
      assert.equal(first.stdout.toString().trim(), String(c.status), c.name);
      assert.equal(download.status, 22, `${c.name}: curl -f reports the HTTP error`);
      assert.ok(!fs.existsSync(out) || fs.statSync(out).size === 0, c.name);
    }
    const seen = (await requests(service)).filter((r) => r.route === "rootfs");
    assert.ok(seen.length >= 2, c.name);
    assert.ok(seen.every((r) => r.version === "0.1.45" && r.method === "GET"), c.name);
  }
});

test("the update endpoint offers the configured version with its package, or answers 204", async (t) => {
  const dir = tempDir(t);
  const pkg = path.join(dir, "package.tar");
  const signature = path.join(dir, "package.tar.minisig");
  const verbatim = path.join(dir, "manifest.json");
  fs.writeFileSync(pkg, Buffer.from([0, 1, 2, 255]));
  fs.writeFileSync(signature, "untrusted comment: x\nsig\ntrusted comment: y\nglobal\n");
  fs.writeFileSync(verbatim, '{"version": 7}');
  const update = "/api/desktop/update/linux/x86_64/0.1.45";

  const none = await startService(t);
  const nothing = curl(["-o", "/dev/null", "-w", "%{http_code}", `${none.url}${update}`]);
  assert.equal(nothing.stdout.toString(), "204");
  const [seen] = await requests(none);
  assert.deepEqual(
    [seen.route, seen.target, seen.arch, seen.current_version],
    ["update", "linux", "x86_64", "0.1.45"],
  );

  const offering = await startService(t, [
    "--update-version", "0.2.0", "--update-package", pkg, "--update-signature", signature,
  ]);
  const manifest = JSON.parse(curl(["-f", `${offering.url}${update}`]).stdout.toString());
  assert.equal(manifest.version, "0.2.0");
  const entry = manifest.platforms["linux-x86_64"];
  assert.equal(Buffer.from(entry.signature, "base64").toString(), fs.readFileSync(signature, "utf8"));
  assert.ok(entry.url.startsWith(`${offering.url}/files/update/`), entry.url);
  assert.deepEqual(curl(["-f", entry.url]).stdout, fs.readFileSync(pkg));

  const fixed = await startService(t, ["--update-manifest", verbatim]);
  assert.equal(curl(["-f", `${fixed.url}${update}`]).stdout.toString(), '{"version": 7}');
});

test("make-node-release.sh lays out a release that the install pipeline unpacks through the curl wrapper", async (t) => {
  const dir = tempDir(t);
  const dist = path.join(dir, "dist");
  const made = spawnSync("/bin/sh", [MAKE_RELEASE, dist, VERSION], { encoding: "utf8" });
  assert.equal(made.status, 0, made.stderr);
  const name = `node-v${VERSION}-linux-x64`;
  const service = await startService(t, ["--node-dist", dist]);

  const bin = path.join(dir, "bin");
  const written = spawnSync("/bin/sh", [WRITE_CURL, bin, "https://nodejs.org", service.url], { encoding: "utf8" });
  assert.equal(written.status, 0, written.stderr);

  // The download and unpacking of the desktop's Node.js install script, against the public
  // site's address: only the wrapper first on PATH makes it reach the mock service.
  const target = path.join(dir, "node.new");
  fs.mkdirSync(target);
  const install = spawnSync(
    "/bin/sh",
    [
      "-c",
      'set -e; V="$1"; name="node-v$V-linux-x64"; url="https://nodejs.org/dist/v$V/$name.tar.gz"; ' +
        'curl -fsSL "$url" | tar -xz -C "$2" --strip-components=1 "$name/bin/node"',
      "sh",
      VERSION,
      target,
    ],
    { encoding: "utf8", env: { ...process.env, PATH: `${bin}:${process.env.PATH}` } },
  );
  assert.equal(install.status, 0, install.stderr);
  assert.deepEqual(fs.readdirSync(target), ["bin"]);
  const ran = spawnSync(path.join(target, "bin", "node"), ["-e", "process.stdout.write(process.version)"], {
    encoding: "utf8",
  });
  assert.equal(ran.stdout, process.version, "the wrapper runs the machine's node");

  const fetched = (await requests(service)).filter((r) => r.route === "node-dist");
  assert.deepEqual(fetched.map((r) => r.path), [`/dist/v${VERSION}/${name}.tar.gz`]);

  const sums = curl(["-f", `${service.url}/dist/v${VERSION}/SHASUMS256.txt`]);
  assert.equal(sums.status, 0);
  const lines = sums.stdout.toString().trimEnd().split("\n");
  assert.ok(lines.every((l) => /^[0-9a-f]{64}  \S+$/.test(l)), lines.join("\n"));
  const names = lines.map((l) => l.slice(66));
  assert.deepEqual(names, [...names].sort(), "sorted by file name");
  assert.ok(names.length > 1 && names.includes(`${name}.tar.gz`));
  const archive = fs.readFileSync(path.join(dist, `v${VERSION}`, `${name}.tar.gz`));
  assert.ok(lines.includes(`${sha256(archive)}  ${name}.tar.gz`));
  const listed = spawnSync("tar", ["-tzf", path.join(dist, `v${VERSION}`, `${name}.tar.gz`)], { encoding: "utf8" });
  assert.ok(listed.stdout.split("\n").includes(`${name}/README.md`));
});

test("make-node-release.sh --bad-sum lists a digest the archive does not have", (t) => {
  const dist = tempDir(t);
  const made = spawnSync("/bin/sh", [MAKE_RELEASE, dist, "18.1.0", "--bad-sum"], { encoding: "utf8" });
  assert.equal(made.status, 0, made.stderr);
  const folder = path.join(dist, "v18.1.0");
  const file = "node-v18.1.0-linux-x64.tar.gz";
  const line = fs.readFileSync(path.join(folder, "SHASUMS256.txt"), "utf8").split("\n").find((l) => l.endsWith(`  ${file}`));
  assert.match(line, /^[0-9a-f]{64}  /);
  assert.notEqual(line.slice(0, 64), sha256(fs.readFileSync(path.join(folder, file))));

  for (const args of [[dist], [dist, "1.x.0"], [dist, "1.0.0", "--other"]]) {
    assert.equal(spawnSync("/bin/sh", [MAKE_RELEASE, ...args]).status, 2, args.join(" "));
  }
});

test("the node release double answers 404 for what it does not hold", async (t) => {
  const dist = tempDir(t);
  spawnSync("/bin/sh", [MAKE_RELEASE, dist, VERSION]);
  fs.writeFileSync(path.join(dist, "secret.txt"), "outside the release folders");
  const withDist = await startService(t, ["--node-dist", dist]);
  const without = await startService(t);
  const cases = [
    { service: withDist, path: `/dist/v${VERSION}/SHASUMS256.txt`, status: 200 },
    { service: withDist, path: `/dist/v${VERSION}/node-v${VERSION}-win-x64.zip`, status: 404 },
    { service: withDist, path: "/dist/v1.0.0/SHASUMS256.txt", status: 404 },
    { service: withDist, path: `/dist/v${VERSION}/..%2Fsecret.txt`, status: 404 },
    { service: withDist, path: "/dist/v..%2F/secret.txt", status: 404 },
    { service: without, path: `/dist/v${VERSION}/SHASUMS256.txt`, status: 404 },
  ];
  for (const c of cases) {
    const result = curl(["--path-as-is", "-o", "/dev/null", "-w", "%{http_code}", c.service.url + c.path]);
    assert.equal(Number(result.stdout.toString()), c.status, c.path);
  }
});

test("the curl wrapper rewrites only the one origin and passes every other argument unchanged", (t) => {
  const dir = tempDir(t);
  // Stands in for the real curl: prints its arguments, one per NUL-terminated record.
  const recorder = path.join(dir, "record-args");
  fs.writeFileSync(recorder, '#!/bin/sh\nfor a do printf "%s\\0" "$a"; done\n', { mode: 0o755 });
  const bin = path.join(dir, "bin");
  const written = spawnSync("/bin/sh", [WRITE_CURL, bin, "https://nodejs.org", "http://127.0.0.1:4242", recorder]);
  assert.equal(written.status, 0, written.stderr.toString());
  assert.equal(fs.statSync(path.join(bin, "curl")).mode & 0o111, 0o111, "executable");

  const cases = [
    ["https://nodejs.org/dist/v1.2.3/x.tar.gz", "http://127.0.0.1:4242/dist/v1.2.3/x.tar.gz"],
    ["https://nodejs.org", "http://127.0.0.1:4242"],
    ["https://nodejs.org?q=1", "http://127.0.0.1:4242?q=1"],
    ["https://nodejs.org.example/dist", "https://nodejs.org.example/dist"],
    ["http://nodejs.org/dist", "http://nodejs.org/dist"],
    ["x https://nodejs.org/", "x https://nodejs.org/"],
    ["-fsSL", "-fsSL"],
    ["", ""],
    ["two  spaces\tand tab", "two  spaces\tand tab"],
    ["it's \"quoted\" $HOME *", "it's \"quoted\" $HOME *"],
    ["line\nbreak", "line\nbreak"],
  ];
  const result = spawnSync(path.join(bin, "curl"), cases.map(([given]) => given), { encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(result.stdout.split("\0").slice(0, -1), cases.map(([, expected]) => expected));
});

test("recorded requests can be cleared, and SIGTERM ends the server within a second", async (t) => {
  const service = await startService(t);
  curl([`${service.url}/`]);
  assert.equal((await requests(service)).length, 1);
  const cleared = await fetch(`${service.url}/__requests`, { method: "DELETE" });
  assert.equal(cleared.status, 204);
  assert.deepEqual(await requests(service), [], "the listing itself is not recorded");

  const sent = performance.now();
  service.child.kill("SIGTERM");
  const { code, at } = await service.exited;
  assert.equal(code, 0);
  assert.ok(at - sent < 1000, `ended after ${Math.round(at - sent)} ms`);
});
