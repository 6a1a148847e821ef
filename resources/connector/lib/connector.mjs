// The korvane connector: the service's local agent inside the WSL distribution.
//
// What the desktop program relies on, and what this file therefore keeps:
// - it reads $HOME/.korvane/config.json (written by the desktop before every start) and ends
//   with exit code 1 when the file is missing, unusable or not paired;
// - it serves a small page on 127.0.0.1 that answers only with its token (a Bearer header or
//   the query key `jwt`);
// - it hands its address, token, box id and an unlock ticket to the desktop through
//   $HOME/.korvane/state/loopback.json, which it replaces atomically;
// - it ends with exit code 0 within a second of SIGTERM or SIGINT;
// - at most one runs per user: a connector that starts while an older one of the same user
//   runs (on WSL the Linux process can outlive the wsl.exe that started it) ends that one and
//   waits until it is gone before it serves. $HOME/.korvane/state/connector.pid names the one
//   that runs.
// Its standard output goes to the desktop's connector.log, so nothing secret is ever logged.
//
// Only Node.js's standard library is used: the bundle is copied as it is and runs on the
// Node.js runtime the manifest names, with nothing to install.

import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const LOOPBACK_HOST = "127.0.0.1";
// The token outlives any sensible run; every start makes a new one with a new key.
const TOKEN_LIFETIME_SECS = 30 * 24 * 60 * 60;
// After SIGTERM the server gets this long to close before the process ends regardless.
const STOP_GRACE_MS = 700;

// The stored configuration's fields, in the order of its array form.
const CONFIG_FIELDS = [
  "relayUrl",
  "boxId",
  "connectorToken",
  "appUrl",
  "webUrl",
  "profile",
  "agentCwd",
  "proxyUrl",
  "proxyUsername",
  "proxyPassword",
  "distro",
  "distroUser",
];
const REQUIRED_FIELDS = ["relayUrl", "boxId", "connectorToken"];

function log(message) {
  process.stdout.write(`[connector] ${message}\n`);
}

function homeFolder() {
  const home = process.env.HOME;
  return home && home.length > 0 ? home : os.homedir();
}

// Reads config.json. Gives { config } or { problem } with a log text that names no value:
// the file holds the connector token, and JSON error messages quote the text they fail on.
function readConfig(file) {
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (error) {
    return error.code === "ENOENT"
      ? { problem: `Konfiguration fehlt: ${file}` }
      : { problem: `Konfiguration nicht lesbar: ${file} (${error.code ?? "Fehler"})` };
  }
  let value;
  try {
    const text = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
    value = JSON.parse(text);
  } catch {
    return { problem: `Konfiguration ist kein gueltiges JSON: ${file}` };
  }
  let entries;
  if (Array.isArray(value)) {
    if (value.length > CONFIG_FIELDS.length) {
      return { problem: `Konfiguration hat zu viele Werte: ${file}` };
    }
    entries = value.map((item, index) => [CONFIG_FIELDS[index], item]);
  } else if (value !== null && typeof value === "object") {
    entries = Object.entries(value).filter(([key]) => CONFIG_FIELDS.includes(key));
  } else {
    return { problem: `Konfiguration ist kein Objekt: ${file}` };
  }
  const config = {};
  for (const [key, item] of entries) {
    if (item === null && !REQUIRED_FIELDS.includes(key) && key !== "profile") {
      continue; // an optional field set to null counts as unset
    }
    if (typeof item !== "string") {
      return { problem: `Konfiguration: "${key}" ist kein Text: ${file}` };
    }
    config[key] = item;
  }
  for (const key of REQUIRED_FIELDS) {
    if (!(key in config)) {
      return { problem: `Konfiguration: "${key}" fehlt: ${file}` };
    }
  }
  if (REQUIRED_FIELDS.some((key) => config[key].length === 0)) {
    return { problem: "nicht gepairt (relayUrl, boxId oder connectorToken leer)" };
  }
  config.profile ??= "local";
  return { config };
}

function base64url(data) {
  return Buffer.from(data).toString("base64url");
}

// A signed HS256 token for the web application; the key lives only in this process, so a
// token from an earlier start is worthless.
function makeTokenIssuer(boxId) {
  const key = randomBytes(32);
  const header = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const sign = (input) => createHmac("sha256", key).update(input).digest();

  const issue = () => {
    const iat = Math.floor(Date.now() / 1000);
    const payload = base64url(JSON.stringify({ boxId, iat, exp: iat + TOKEN_LIFETIME_SECS }));
    return `${header}.${payload}.${sign(`${header}.${payload}`).toString("base64url")}`;
  };

  const verify = (token) => {
    if (typeof token !== "string") {
      return false;
    }
    const parts = token.split(".");
    if (parts.length !== 3 || parts[0] !== header) {
      return false;
    }
    const given = Buffer.from(parts[2], "base64url");
    const expected = sign(`${parts[0]}.${parts[1]}`);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
      return false;
    }
    try {
      const claims = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
      return claims.boxId === boxId && claims.exp > Date.now() / 1000;
    } catch {
      return false;
    }
  };

  return { issue, verify };
}

// The unlock ticket names the box it signs a page in to, so that the service knows which box
// the page asks for, and holds 24 random bytes, so that it cannot be guessed.
function unlockTicket(boxId) {
  return `${base64url(JSON.stringify({ boxId }))}.${randomBytes(24).toString("base64url")}`;
}

function tokenOf(request, url) {
  const header = request.headers.authorization;
  if (typeof header === "string") {
    const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
    if (match) {
      return match[1];
    }
  }
  return url.searchParams.get("jwt");
}

function escapeHtml(text) {
  return String(text).replace(
    /[&<>"']/g,
    (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c],
  );
}

function statusPage(status) {
  const rows = [
    ["Box", status.boxId],
    ["Profil", status.profile],
    ["Arbeitsordner", status.agentCwd],
    ["Laufzeit", `${status.uptimeSeconds} s`],
  ]
    .map(([name, value]) => `<tr><th>${name}</th><td>${escapeHtml(value)}</td></tr>`)
    .join("\n");
  return `<!doctype html>
<html lang="de">
<head><meta charset="utf-8"><title>korvane connector</title></head>
<body>
<h1>korvane connector</h1>
<table>
${rows}
</table>
</body>
</html>
`;
}

function makeServer({ verify, status }) {
  return http.createServer((request, response) => {
    const url = new URL(request.url ?? "/", `http://${LOOPBACK_HOST}`);
    const send = (code, type, body, extra = {}) => {
      response.writeHead(code, {
        "Content-Type": type,
        "Cache-Control": "no-store",
        "X-Content-Type-Options": "nosniff",
        ...extra,
      });
      response.end(request.method === "HEAD" ? undefined : body);
    };
    if (!verify(tokenOf(request, url))) {
      send(401, "text/plain; charset=utf-8", "Nicht angemeldet\n", {
        "WWW-Authenticate": 'Bearer realm="korvane-connector"',
      });
      return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
      send(405, "text/plain; charset=utf-8", "Methode nicht erlaubt\n", { Allow: "GET, HEAD" });
      return;
    }
    if (url.pathname === "/") {
      send(200, "text/html; charset=utf-8", statusPage(status()));
    } else if (url.pathname === "/status") {
      send(200, "application/json; charset=utf-8", `${JSON.stringify(status())}\n`);
    } else {
      send(404, "text/plain; charset=utf-8", "Nicht gefunden\n");
    }
  });
}

// Replaces `file` so that a reader sees the old content, no file, or the whole new content,
// never a part: the text goes to a private temporary file in the same folder (same file system,
// so the rename is atomic) and is renamed over the target once it is on disk.
function writeFileAtomically(file, text) {
  const folder = path.dirname(file);
  if (fs.mkdirSync(folder, { recursive: true, mode: 0o700 }) !== undefined) {
    fs.chmodSync(folder, 0o700);
  }
  const temporary = path.join(
    folder,
    `.${path.basename(file)}.${process.pid}.${randomBytes(6).toString("hex")}.tmp`,
  );
  try {
    const fd = fs.openSync(temporary, "wx", 0o600);
    try {
      fs.fchmodSync(fd, 0o600);
      fs.writeSync(fd, text);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temporary, file);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
}

// How long an older connector gets to end after SIGTERM before it is killed, and how often
// this one looks whether it is gone.
const OLDER_STOP_WAIT_MS = 3000;
const OLDER_POLL_MS = 50;

// True while `pid` is a live (not a zombie) connector process: the pid file may be stale and
// its number reused by an unrelated process, which must never be signalled.
function isConnectorProcess(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const state = stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3);
    if (state === "Z" || state === "X") {
      return false;
    }
    const command = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    return command.some((arg) => path.basename(arg) === "connector.mjs");
  } catch {
    return false;
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Ends the connector the pid file names, if it still runs: SIGTERM, then SIGKILL once it has
// had OLDER_STOP_WAIT_MS. Resolves once it is gone.
async function endOlderConnector(pidFile) {
  let pid;
  try {
    pid = Number.parseInt(fs.readFileSync(pidFile, "utf8"), 10);
  } catch {
    return;
  }
  if (!Number.isSafeInteger(pid) || pid <= 1 || pid === process.pid || !isConnectorProcess(pid)) {
    return;
  }
  log(`beende aelteren Connector (PID ${pid})`);
  const signal = (name) => {
    try {
      process.kill(pid, name);
    } catch {
      // already gone, or not ours to signal
    }
  };
  signal("SIGTERM");
  for (let waited = 0; isConnectorProcess(pid); waited += OLDER_POLL_MS) {
    if (waited >= OLDER_STOP_WAIT_MS) {
      signal("SIGKILL");
    }
    await pause(OLDER_POLL_MS);
  }
}

// Removes the pid file while it still names this process.
function removeOwnPidFile(pidFile) {
  try {
    if (Number.parseInt(fs.readFileSync(pidFile, "utf8"), 10) === process.pid) {
      fs.rmSync(pidFile, { force: true });
    }
  } catch {
    // missing: nothing of ours to remove
  }
}

// Removes the hand-off only while it is still this process's own: a connector started after
// this one may already have written its file, and that one must stay.
function removeOwnHandoff(file, jwt) {
  try {
    const current = JSON.parse(fs.readFileSync(file, "utf8"));
    if (current?.jwt === jwt) {
      fs.rmSync(file, { force: true });
    }
  } catch {
    // missing or unreadable: nothing of ours to remove
  }
}

async function main() {
  const startedAt = Date.now();
  const home = homeFolder();
  const configFile = path.join(home, ".korvane", "config.json");
  const handoffFile = path.join(home, ".korvane", "state", "loopback.json");
  const pidFile = path.join(home, ".korvane", "state", "connector.pid");

  let server = null;
  let handoffJwt = null;
  let stopping = false;
  const stop = (signal) => {
    if (stopping) {
      return;
    }
    stopping = true;
    log(`beende (${signal})`);
    // The hand-off names this process's address and token; both die with it. A stale file
    // would send the desktop's next window to a dead port, so it goes before the server does.
    if (handoffJwt !== null) {
      removeOwnHandoff(handoffFile, handoffJwt);
    }
    removeOwnPidFile(pidFile);
    const finish = () => {
      log("beendet");
      process.exit(0);
    };
    setTimeout(finish, STOP_GRACE_MS).unref();
    if (server !== null && server.listening) {
      server.close(finish);
      server.closeAllConnections();
    } else {
      finish();
    }
  };
  process.on("SIGTERM", () => stop("SIGTERM"));
  process.on("SIGINT", () => stop("SIGINT"));

  const { config, problem } = readConfig(configFile);
  if (problem !== undefined) {
    log(problem);
    process.exit(1);
  }

  await endOlderConnector(pidFile);
  try {
    writeFileAtomically(pidFile, `${process.pid}\n`);
  } catch (error) {
    log(`PID-Datei ${pidFile} nicht geschrieben: ${error.code ?? error.message}`);
    process.exit(1);
  }

  const profile = process.env.KORVANE_PROFILE || config.profile;
  const agentCwd = process.env.AGENT_CWD || process.cwd();
  const tokens = makeTokenIssuer(config.boxId);
  const status = () => ({
    boxId: config.boxId,
    profile,
    agentCwd,
    uptimeSeconds: Math.floor((Date.now() - startedAt) / 1000),
  });

  server = makeServer({ verify: tokens.verify, status });
  server.on("error", (error) => {
    log(`Loopback-Server: ${error.message}`);
    process.exit(1);
  });
  server.listen(0, LOOPBACK_HOST, () => {
    if (stopping) {
      return;
    }
    const url = `http://${LOOPBACK_HOST}:${server.address().port}/`;
    const jwt = tokens.issue();
    const handoff = {
      url,
      jwt,
      boxId: config.boxId,
      unlockTicket: unlockTicket(config.boxId),
    };
    try {
      writeFileAtomically(handoffFile, `${JSON.stringify(handoff)}\n`);
    } catch (error) {
      log(`Uebergabe ${handoffFile} nicht geschrieben: ${error.code ?? error.message}`);
      process.exit(1);
    }
    handoffJwt = jwt;
    log(`laeuft auf ${url} (Box ${config.boxId}, Profil ${profile}, Ordner ${agentCwd})`);
  });
}

await main();
