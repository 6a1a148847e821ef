// The connector as the desktop sees it: a real process in a throw-away home folder.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";

import { CONNECTOR, PAIRED, get, handoffPath, makeHome, pidPath, startConnector } from "./helpers.mjs";

function claimsOf(jwt) {
  const parts = jwt.split(".");
  assert.equal(parts.length, 3, "a JWT has three parts");
  const header = JSON.parse(Buffer.from(parts[0], "base64url").toString("utf8"));
  assert.deepEqual(header, { alg: "HS256", typ: "JWT" });
  return JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
}

test("the hand-off holds url, jwt, boxId and unlockTicket, privately, and the url answers", async (t) => {
  const home = makeHome(t, PAIRED);
  const connector = startConnector(t, { home });
  const handoff = await connector.ready();

  assert.deepEqual(Object.keys(handoff).sort(), ["boxId", "jwt", "unlockTicket", "url"]);
  assert.match(handoff.url, /^http:\/\/127\.0\.0\.1:[1-9][0-9]*\/$/);
  assert.equal(handoff.boxId, PAIRED.boxId);
  assert.equal(typeof handoff.unlockTicket, "string");
  // The ticket names its box for the service, beside 24 random bytes that make it unguessable.
  const [named, random, ...rest] = handoff.unlockTicket.split(".");
  assert.deepEqual(rest, []);
  assert.deepEqual(JSON.parse(Buffer.from(named, "base64url").toString("utf8")), {
    boxId: PAIRED.boxId,
  });
  assert.equal(Buffer.from(random, "base64url").length, 24, "the ticket is not guessable");

  const claims = claimsOf(handoff.jwt);
  assert.equal(claims.boxId, PAIRED.boxId);
  const now = Date.now() / 1000;
  assert.ok(Math.abs(claims.iat - now) < 60, `iat ${claims.iat} is now`);
  assert.ok(claims.exp > now + 3600, `exp ${claims.exp} lies ahead`);

  const bytes = fs.readFileSync(handoffPath(home));
  assert.equal(bytes[0], "{".charCodeAt(0), "UTF-8 without byte-order mark, object form");
  const state = path.dirname(handoffPath(home));
  assert.equal(fs.statSync(handoffPath(home)).mode & 0o777, 0o600);
  assert.equal(fs.statSync(state).mode & 0o777, 0o700);
  assert.deepEqual(fs.readdirSync(state).sort(), ["connector.pid", "loopback.json"],
    "no temporary file stays behind");
  assert.equal(fs.readFileSync(pidPath(home), "utf8"), `${connector.child.pid}\n`);

  const page = await get(handoff.url, { Authorization: `Bearer ${handoff.jwt}` });
  assert.equal(page.status, 200);
  assert.match(page.body, new RegExp(PAIRED.boxId));

  const line = await connector.waitForLine(/laeuft auf/);
  assert.ok(line.includes(handoff.url), line);
  for (const secret of [PAIRED.connectorToken, handoff.jwt, handoff.unlockTicket]) {
    assert.ok(!connector.output.stdout.includes(secret), "the log carries no secret");
  }
  for (const l of connector.output.stdout.trimEnd().split("\n")) {
    assert.match(l, /^\[connector\] /);
  }
});

test("every start hands over a new token and ticket, and the old token stops working", async (t) => {
  const home = makeHome(t, PAIRED);
  const first = startConnector(t, { home });
  const old = await first.ready();
  first.child.kill("SIGTERM");
  await first.exited();

  const second = startConnector(t, { home });
  const fresh = await second.ready();
  assert.notEqual(fresh.jwt, old.jwt);
  assert.notEqual(fresh.unlockTicket, old.unlockTicket);
  // Same claims shape and maybe even the same second: only a fresh key tells them apart.
  const stale = await get(fresh.url, { Authorization: `Bearer ${old.jwt}` });
  assert.equal(stale.status, 401);
});

test("the page refuses requests without its token and answers with it", async (t) => {
  const home = makeHome(t, PAIRED);
  const connector = startConnector(t, { home });
  const { url, jwt } = await connector.ready();
  const [header, payload, signature] = jwt.split(".");
  const otherBox = Buffer.from(
    JSON.stringify({ ...claimsOf(jwt), boxId: "someone-else" }),
  ).toString("base64url");
  const flipped = signature.slice(0, -2) + (signature.at(-2) === "A" ? "B" : "A") + signature.at(-1);

  const cases = [
    { name: "no token", path: "", headers: {}, status: 401 },
    { name: "empty query token", path: "?jwt=", headers: {}, status: 401 },
    { name: "wrong scheme", path: "", headers: { Authorization: `Basic ${jwt}` }, status: 401 },
    { name: "bare token", path: "", headers: { Authorization: jwt }, status: 401 },
    { name: "changed claims", path: `?jwt=${header}.${otherBox}.${signature}`, headers: {}, status: 401 },
    { name: "changed signature", path: `?jwt=${header}.${payload}.${flipped}`, headers: {}, status: 401 },
    { name: "unsigned", path: `?jwt=${header}.${payload}.`, headers: {}, status: 401 },
    { name: "status without token", path: "status", headers: {}, status: 401 },
    { name: "bearer header", path: "", headers: { Authorization: `Bearer ${jwt}` }, status: 200 },
    { name: "query key", path: `?jwt=${encodeURIComponent(jwt)}`, headers: {}, status: 200 },
    { name: "status with token", path: `status?jwt=${jwt}`, headers: {}, status: 200 },
    { name: "unknown path with token", path: `nothing?jwt=${jwt}`, headers: {}, status: 404 },
  ];
  for (const c of cases) {
    const response = await get(url + c.path, c.headers);
    assert.equal(response.status, c.status, c.name);
    if (c.status === 401) {
      assert.ok(!response.body.includes(PAIRED.boxId), `${c.name}: nothing shown`);
      assert.match(response.headers.get("www-authenticate") ?? "", /^Bearer/, c.name);
    }
  }
});

test("status shows box, profile, working folder and uptime, escaped, and no secrets", async (t) => {
  const cases = [
    {
      name: "environment of the start script",
      config: { ...PAIRED, profile: "stored" },
      env: { KORVANE_PROFILE: "local", AGENT_CWD: "/srv/agent <work>" },
      profile: "local",
      agentCwd: "/srv/agent <work>",
    },
    {
      name: "no KORVANE_PROFILE: the stored profile",
      config: { ...PAIRED, profile: "stored" },
      env: { KORVANE_PROFILE: undefined },
      profile: "stored",
    },
    {
      name: "neither: the default profile",
      config: PAIRED,
      env: { KORVANE_PROFILE: undefined },
      profile: "local",
    },
    {
      name: "no AGENT_CWD: the working folder it runs in",
      config: PAIRED,
      env: { AGENT_CWD: undefined },
      profile: "local",
      agentCwd: "<cwd>",
    },
  ];
  for (const c of cases) {
    const home = makeHome(t, c.config);
    const cwd = fs.mkdtempSync(path.join(home, "cwd-"));
    const connector = startConnector(t, { home, cwd, env: c.env });
    const { url, jwt } = await connector.ready();
    const agentCwd = c.agentCwd === "<cwd>" || c.agentCwd === undefined ? cwd : c.agentCwd;

    const status = await get(`${url}status`, { Authorization: `Bearer ${jwt}` });
    assert.equal(status.status, 200, c.name);
    const body = JSON.parse(status.body);
    assert.equal(body.boxId, PAIRED.boxId, c.name);
    assert.equal(body.profile, c.profile, c.name);
    assert.equal(body.agentCwd, agentCwd, c.name);
    assert.ok(Number.isInteger(body.uptimeSeconds) && body.uptimeSeconds >= 0, c.name);

    const page = await get(url, { Authorization: `Bearer ${jwt}` });
    assert.match(page.headers.get("content-type"), /^text\/html/, c.name);
    const escaped = agentCwd.replaceAll("<", "&lt;").replaceAll(">", "&gt;");
    assert.ok(page.body.includes(escaped), `${c.name}: ${page.body}`);
    assert.ok(page.body.includes(`<td>${c.profile}</td>`), c.name);
    for (const secret of [PAIRED.connectorToken, PAIRED.relayUrl, jwt]) {
      assert.ok(!page.body.includes(secret) && !status.body.includes(secret), c.name);
    }
    connector.child.kill("SIGTERM");
    await connector.exited();
  }
});

test("without a usable, paired config.json it logs why and exits with code 1", async (t) => {
  const cases = [
    { name: "no file", config: undefined },
    { name: "not JSON", config: '{"relayUrl": "wss://r", "boxId": ' },
    { name: "byte-order mark", config: `\uFEFF${JSON.stringify(PAIRED)}` },
    { name: "a number", config: "42" },
    { name: "null", config: "null" },
    { name: "no connectorToken", config: { relayUrl: PAIRED.relayUrl, boxId: PAIRED.boxId } },
    { name: "unpaired: empty boxId", config: { ...PAIRED, boxId: "" } },
    { name: "unpaired: all empty", config: { relayUrl: "", boxId: "", connectorToken: "" } },
    { name: "relayUrl a number", config: { ...PAIRED, relayUrl: 7 } },
    { name: "profile null", config: { ...PAIRED, profile: null } },
    { name: "agentCwd an object", config: { ...PAIRED, agentCwd: {} } },
    { name: "array of thirteen", config: [...Object.values(PAIRED), ...Array(10).fill(null)] },
  ];
  for (const c of cases) {
    const home = makeHome(t, c.config);
    const connector = startConnector(t, { home });
    const { code } = await connector.exited();
    assert.equal(code, 1, c.name);
    const lines = connector.output.stdout.trimEnd().split("\n");
    assert.ok(lines.length >= 1 && lines.every((l) => /^\[connector\] \S/.test(l)), c.name);
    assert.ok(!connector.output.stdout.includes(PAIRED.connectorToken), `${c.name}: token logged`);
    assert.ok(!fs.existsSync(handoffPath(home)), `${c.name}: no hand-off`);
  }
});

test("config.json in the forms the desktop stores is accepted", async (t) => {
  const cases = [
    { name: "the three required keys", config: PAIRED },
    {
      name: "as the desktop writes it, with unknown and null-valued keys",
      config: `{\n  "relayUrl": "${PAIRED.relayUrl}",\n  "boxId": "${PAIRED.boxId}",\n  "connectorToken": "${PAIRED.connectorToken}",\n  "profile": "local",\n  "webUrl": null,\n  "future": {"nested": [1, 2]}\n}\n`,
    },
    { name: "array form", config: [PAIRED.relayUrl, PAIRED.boxId, PAIRED.connectorToken] },
    { name: "white space as required values", config: { relayUrl: " ", boxId: PAIRED.boxId, connectorToken: " " } },
  ];
  for (const c of cases) {
    const home = makeHome(t, c.config);
    const connector = startConnector(t, { home });
    const handoff = await connector.ready();
    assert.equal(handoff.boxId, PAIRED.boxId, c.name);
    connector.child.kill("SIGTERM");
    assert.equal((await connector.exited()).code, 0, c.name);
  }
});

// A client that holds a keep-alive connection open must not delay the end.
function holdConnection(url, jwt) {
  return new Promise((resolve, reject) => {
    const agent = new http.Agent({ keepAlive: true });
    const request = http.get(`${url}status`, { agent, headers: { Authorization: `Bearer ${jwt}` } });
    request.on("response", (response) => {
      response.resume();
      response.on("end", () => resolve(agent));
    });
    request.on("error", reject);
  });
}

test("SIGTERM and SIGINT end it within a second with code 0 and remove the hand-off", async (t) => {
  for (const signal of ["SIGTERM", "SIGINT"]) {
    const home = makeHome(t, PAIRED);
    const connector = startConnector(t, { home });
    const { url, jwt } = await connector.ready();
    const agent = await holdConnection(url, jwt);
    t.after(() => agent.destroy());

    const sent = performance.now();
    connector.child.kill(signal);
    const { code, signal: killedBy, at } = await connector.exited();
    assert.equal(killedBy, null, signal);
    assert.equal(code, 0, signal);
    assert.ok(at - sent < 1000, `${signal}: ended after ${Math.round(at - sent)} ms`);
    assert.ok(!fs.existsSync(handoffPath(home)), `${signal}: hand-off removed`);
    assert.ok(!fs.existsSync(pidPath(home)), `${signal}: pid file removed`);
    await assert.rejects(get(url), `${signal}: the address is closed`);
  }
});

test("on its way out it leaves a hand-off alone that is no longer its own", async (t) => {
  const home = makeHome(t, PAIRED);
  const connector = startConnector(t, { home });
  const handoff = await connector.ready();
  // A successor's file, written while this connector still runs.
  const successor = JSON.stringify({ ...handoff, jwt: "successor.jwt.value" });
  fs.writeFileSync(handoffPath(home), successor);
  connector.child.kill("SIGTERM");
  assert.equal((await connector.exited()).code, 0);
  assert.equal(fs.readFileSync(handoffPath(home), "utf8"), successor);
});

test("a connector that starts while an older one runs ends it first and then serves alone", async (t) => {
  const home = makeHome(t, PAIRED);
  const older = startConnector(t, { home });
  const old = await older.ready();

  const newer = startConnector(t, { home });
  const { code } = await older.exited();
  assert.equal(code, 0, "the older one ended as by a stop");
  const fresh = await newer.ready();
  assert.ok(newer.output.stdout.includes(`beende aelteren Connector (PID ${older.child.pid})`));
  assert.notEqual(fresh.url, old.url);
  assert.equal(fs.readFileSync(pidPath(home), "utf8"), `${newer.child.pid}\n`);
  await assert.rejects(get(old.url), "the older address is closed");
});

test("an older connector that ignores SIGTERM is killed before the new one serves", async (t) => {
  const home = makeHome(t, PAIRED);
  // A connector process that hangs on its way out (its command line names connector.mjs).
  const stuck = spawn(
    process.execPath,
    ["-e", "process.on('SIGTERM', () => {}); setInterval(() => {}, 1000); console.log('ok')", CONNECTOR],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  t.after(() => stuck.kill("SIGKILL"));
  await new Promise((resolve) => stuck.stdout.once("data", resolve));
  const gone = new Promise((resolve) => stuck.on("exit", (code, signal) => resolve(signal)));
  fs.mkdirSync(path.dirname(pidPath(home)), { recursive: true });
  fs.writeFileSync(pidPath(home), `${stuck.pid}\n`);

  const connector = startConnector(t, { home });
  await connector.ready(10000);
  assert.equal(await gone, "SIGKILL");
});

test("a pid file that names no connector is replaced and nothing is signalled", async (t) => {
  const bystander = spawn("sleep", ["60"], { stdio: "ignore" });
  t.after(() => bystander.kill("SIGKILL"));
  for (const content of [`${bystander.pid}\n`, `${process.pid}\n`, "1\n", "keine Zahl\n", "-5\n", ""]) {
    const home = makeHome(t, PAIRED);
    fs.mkdirSync(path.dirname(pidPath(home)), { recursive: true });
    fs.writeFileSync(pidPath(home), content);
    const connector = startConnector(t, { home });
    await connector.ready();
    assert.ok(!connector.output.stdout.includes("aelteren"), `${JSON.stringify(content)}: ${connector.output.stdout}`);
    assert.equal(fs.readFileSync(pidPath(home), "utf8"), `${connector.child.pid}\n`);
    connector.child.kill("SIGTERM");
    await connector.exited();
  }
  assert.equal(bystander.exitCode, null, "the unrelated process still runs");
  assert.equal(bystander.signalCode, null);
});

// A separate process reads the file as fast as it can and counts what it sees.
const POLLER = `
const fs = require("node:fs");
const [file, stop] = process.argv.slice(1);
const seen = { missing: 0, complete: 0, partial: [] };
while (!fs.existsSync(stop)) {
  let text;
  try { text = fs.readFileSync(file, "utf8"); } catch { seen.missing++; continue; }
  try {
    const h = JSON.parse(text);
    if (["url", "jwt", "boxId", "unlockTicket"].every((k) => typeof h[k] === "string")) { seen.complete++; continue; }
  } catch {}
  if (seen.partial.length < 5) seen.partial.push(text);
}
process.stdout.write(JSON.stringify(seen));
`;

test("a reader polling during starts and stops sees no file or the complete hand-off", async (t) => {
  const home = makeHome(t, PAIRED);
  const stop = path.join(home, "stop-polling");
  const poller = spawn(process.execPath, ["-e", POLLER, handoffPath(home), stop], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let report = "";
  poller.stdout.on("data", (chunk) => (report += chunk));
  const polled = new Promise((resolve) => poller.on("exit", resolve));
  t.after(() => poller.kill("SIGKILL"));

  for (let round = 0; round < 6; round++) {
    const connector = startConnector(t, { home });
    await connector.ready();
    connector.child.kill("SIGTERM");
    await connector.exited();
  }
  fs.writeFileSync(stop, "");
  await polled;
  const seen = JSON.parse(report);
  assert.deepEqual(seen.partial, [], "never a part of the file");
  assert.ok(seen.complete > 0, "the poller saw the hand-off at all");
});

test("loopback.json itself is never written in place, only renamed into place", async (t) => {
  const home = makeHome(t, PAIRED);
  const state = path.dirname(handoffPath(home));
  fs.mkdirSync(state, { recursive: true, mode: 0o700 });
  const events = [];
  const watcher = fs.watch(state, (type, name) => events.push(`${type}:${name}`));
  t.after(() => watcher.close());

  const connector = startConnector(t, { home });
  await connector.ready();
  // Events arrive in order: once the marker's is here, every earlier one is too.
  const marker = new Promise((resolve) => {
    watcher.on("change", (type, name) => name === "marker" && resolve());
  });
  fs.writeFileSync(path.join(state, "marker"), "x");
  await marker;

  const handoffEvents = events.filter((e) => e.endsWith(":loopback.json"));
  assert.ok(handoffEvents.includes("rename:loopback.json"), events.join(" "));
  assert.ok(!handoffEvents.includes("change:loopback.json"), `written in place: ${events.join(" ")}`);
  assert.ok(
    events.some((e) => /^rename:\..*\.tmp$/.test(e)),
    `a temporary file beside it: ${events.join(" ")}`,
  );
});
