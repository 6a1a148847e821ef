// Starting the real connector in a throw-away home folder and talking to it.

import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const BUNDLE = path.join(REPO, "resources", "connector");
export const CONNECTOR = path.join(BUNDLE, "lib", "connector.mjs");

export const PAIRED = {
  relayUrl: "wss://relay.example.test/connect",
  boxId: "box-4711",
  connectorToken: "secret-connector-token-0815",
};

// A fresh home folder; `config` is written as config.json (a string as it stands, an object
// as JSON), or nothing when it is undefined. Removed when the test ends.
export function makeHome(t, config) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "korvane-connector-"));
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  if (config !== undefined) {
    fs.mkdirSync(path.join(home, ".korvane"), { recursive: true });
    const text = typeof config === "string" ? config : JSON.stringify(config);
    fs.writeFileSync(path.join(home, ".korvane", "config.json"), text);
  }
  return home;
}

export function handoffPath(home) {
  return path.join(home, ".korvane", "state", "loopback.json");
}

export function pidPath(home) {
  return path.join(home, ".korvane", "state", "connector.pid");
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nach ${ms} ms nicht eingetreten`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Starts the connector as the desktop's start script does: no arguments, standard input on
// the null device, HOME pointing at `home`. `env` entries with the value undefined are removed.
export function startConnector(t, { home, env = {}, cwd = home }) {
  const environment = { ...process.env, HOME: home, KORVANE_PROFILE: "local", AGENT_CWD: cwd, ...env };
  for (const key of Object.keys(environment)) {
    if (environment[key] === undefined) {
      delete environment[key];
    }
  }
  const child = spawn(process.execPath, [CONNECTOR], {
    cwd,
    env: environment,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const output = { stdout: "", stderr: "" };
  const lineWaiters = [];
  child.stdout.setEncoding("utf8");
  child.stderr.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    output.stdout += chunk;
    for (const waiter of lineWaiters) {
      waiter();
    }
  });
  child.stderr.on("data", (chunk) => {
    output.stderr += chunk;
  });
  const exited = new Promise((resolve) => {
    child.on("exit", (code, signal) => resolve({ code, signal, at: performance.now() }));
  });
  t.after(() => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill("SIGKILL");
    }
  });

  // Resolves with the first stdout line that matches, fails when the process ends first.
  const waitForLine = (pattern, ms = 5000) =>
    withTimeout(
      new Promise((resolve, reject) => {
        const check = () => {
          const line = output.stdout.split("\n").find((l) => pattern.test(l));
          if (line !== undefined) {
            resolve(line);
          }
        };
        lineWaiters.push(check);
        check();
        exited.then(({ code, signal }) =>
          setImmediate(() =>
            reject(
              new Error(`Connector endete (${code ?? signal}) ohne Zeile ${pattern}:\n${output.stdout}${output.stderr}`),
            ),
          ),
        );
      }),
      ms,
      `Zeile ${pattern}`,
    );

  // The connector logs its address after the hand-off is in place.
  const ready = async (ms) => {
    await waitForLine(/^\[connector\] laeuft auf /, ms);
    return JSON.parse(fs.readFileSync(handoffPath(home), "utf8"));
  };

  return {
    child,
    output,
    exited: (ms = 5000) => withTimeout(exited, ms, "Ende des Connectors"),
    waitForLine,
    ready,
  };
}

// A GET request with Node's own client; gives status, headers and body text.
export async function get(url, headers = {}) {
  const response = await fetch(url, { headers });
  return { status: response.status, headers: response.headers, body: await response.text() };
}
