// A stand-in for the korvane service in tests: its web pages, the unpair notification, the
// root-file-system download, the update endpoint and its package, and a double of the Node.js
// release site. It listens on 127.0.0.1 only, records every request it gets, and shows them at
// GET /__requests.
//
//   node server.mjs [--port N] [--rootfs FILE] [--node-dist DIR] [--fail-rootfs] [--fail-unpair]
//                   [--update-version V --update-package FILE --update-signature FILE]
//                   [--update-manifest FILE] [--tls-cert FILE --tls-key FILE] [--chime]
//
// --port N        port to listen on; 0 (the default) lets the system choose
// --rootfs FILE   the archive that GET /api/desktop/rootfs/{version} leads to (else 404)
// --node-dist DIR serves DIR/v{V}/{file} as /dist/v{V}/{file} (make-node-release.sh fills it)
// --fail-rootfs   GET /api/desktop/rootfs/{version} answers 500
// --fail-unpair   POST /api/boxes/unpair answers 500 (the request is still recorded)
// --update-version V       GET /api/desktop/update/{target}/{arch}/{current} answers 200 with
//                          a manifest offering V, whatever the current version (the desktop
//                          decides what is newer); without it that route answers 204
// --update-package FILE    the package the manifest names, served at
//                          /files/update/{target}-{arch}/{V}/package.tar
// --update-signature FILE  the package's .minisig file, put Base64-encoded into the manifest
// --update-manifest FILE   the update route answers 200 with this file as it is instead
// --tls-cert FILE --tls-key FILE   serves HTTPS with this PEM certificate and key
// --chime         the unlock page plays a short tone (GET /chime.wav), so that the web view
//                 plays sound as the service's pages may
//
// Routes for the tests of the HTTP client itself, recorded like the others:
//   GET /http/bytes?count=N[&chunked]  200 with N bytes "x", with a Content-Length unless chunked
//   GET /http/redirect?to=URL          302 to URL
//   GET /http/silent                   takes the request and never answers
//   GET /http/drip                     200, then one byte every 100 ms without end
//
// The first line on standard output is "listening 127.0.0.1:PORT"; nothing else goes there,
// so a test that reads only that line never stalls the server on a full pipe. SIGTERM and
// SIGINT end it with exit code 0.

import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import path from "node:path";
import { parseArgs } from "node:util";

const HOST = "127.0.0.1";
const MAX_BODY_BYTES = 1024 * 1024;
const ROOTFS_PREFIX = "/api/desktop/rootfs/";
const ROOTFS_FILE_PREFIX = "/files/rootfs/";
const UPDATE_ROUTE = /^\/api\/desktop\/update\/([^/]+)\/([^/]+)\/([^/]+)$/;
const UPDATE_FILE_ROUTE = /^\/files\/update\/([^/]+)\/([^/]+)\/package\.tar$/;

function escapeHtml(text) {
  return String(text).replace(
    /[&<>"']/g,
    (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c],
  );
}

// The box an unlock ticket signs in to: the connector's ticket is the base64url JSON
// {"boxId": ...}, a dot, and random bytes. Null for anything else.
function ticketBox(ticket) {
  try {
    const named = JSON.parse(Buffer.from(ticket.split(".")[0], "base64url").toString("utf8"));
    return typeof named.boxId === "string" && named.boxId !== "" ? named.boxId : null;
  } catch {
    return null;
  }
}

function signedIn({ query }) {
  const ticket = query.get("ticket");
  const box = ticket === null ? null : ticketBox(ticket);
  const state =
    box === null
      ? `<p id="signed-in">Nicht angemeldet: ${ticket === null ? "kein Ticket" : "Ticket unlesbar"}</p>`
      : `<p id="signed-in">Angemeldet fuer Box ${escapeHtml(box)}</p>`;
  const chime = options.chime ? '\n<audio src="/chime.wav" autoplay></audio>' : "";
  return `${state}\n<p><a href="/app">Weiter</a></p>${chime}`;
}

// Half a second of a 660 Hz tone that fades out: 16-bit mono PCM at 22050 Hz in a WAV file.
function chimeWav() {
  const rate = 22050;
  const samples = rate / 2;
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write("RIFF", 0, "latin1");
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write("WAVEfmt ", 8, "latin1");
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20); // PCM
  wav.writeUInt16LE(1, 22); // mono
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36, "latin1");
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) {
    const level = 0.3 * (1 - i / samples) * Math.sin((2 * Math.PI * 660 * i) / rate);
    wav.writeInt16LE(Math.round(level * 32767), 44 + i * 2);
  }
  return wav;
}

// On every page: what the desktop program gave it, as the page's own script sees it (the init
// script's globals and cookies), and whether the connector answers at the loopback address of
// __KORVANE_LOCAL. The page asks the service to look (/local-check): WebKitGTK keeps an https
// page from a plain-http address, even on 127.0.0.1.
const DESKTOP_VIEW = `<ul id="desktop">
<li id="desktop-flag">__KORVANE_DESKTOP: nicht gesetzt</li>
<li id="device-name">Geraetename: nicht gesetzt</li>
<li id="cookies">Cookies: keine</li>
<li id="local">Connector: kein __KORVANE_LOCAL</li>
</ul>
<script>
(() => {
  const show = (id, text) => { document.getElementById(id).textContent = text; };
  if (window.__KORVANE_DESKTOP !== undefined) {
    show("desktop-flag", "__KORVANE_DESKTOP: " + String(window.__KORVANE_DESKTOP));
  }
  if (typeof window.__KORVANE_DEVICE_NAME === "string") {
    show("device-name", "Geraetename: " + window.__KORVANE_DEVICE_NAME);
  }
  if (document.cookie !== "") {
    show("cookies", "Cookies: " + document.cookie);
  }
  const local = window.__KORVANE_LOCAL;
  if (local && typeof local.url === "string") {
    const where = "Connector " + local.url + " (Box " + local.boxId + ")";
    show("local", where + ": wird gefragt");
    fetch("/local-check?url=" + encodeURIComponent(local.url), { cache: "no-store" })
      .then((response) => response.json())
      .then((seen) => show("local", where + (seen.answered
                 ? ": antwortet (HTTP " + seen.status + ")"
                 : ": keine Antwort (" + seen.error + ")")),
            (error) => show("local", where + ": nicht geprueft (" + error.message + ")"));
  }
})();
</script>`;

// The pages by path: their title, and what else a person finds on them. The unlock page says
// for which box its ticket signs in and leads into the application; the application page asks
// the desktop for a program command (which a remote page is refused) and links to another host
// and to a scheme that nothing may open. Every page shows what the desktop gave it.
const PAGES = new Map([
  ["/", { title: "korvane" }],
  ["/onboarding/local", { title: "Diesen Computer verbinden" }],
  ["/desktop-unlock", { title: "Anmelden", body: signedIn }],
  [
    "/app",
    {
      title: "Anwendung",
      body: ({ port }) => `<p id="bridge">Aufruf steht aus</p>
<p><a href="//localhost:${port}/elsewhere">Anderswo</a></p>
<p><a href="smb://fileserver/share">Freigabe</a></p>
<p><a href="/private">Geschuetzt</a></p>
<script>
const shown = (text) => { document.getElementById("bridge").textContent = text; };
if (window.__KORVANE__) {
  window.__KORVANE__.invoke("get_status").then(
    () => shown("Aufruf erlaubt"), (error) => shown("Aufruf abgelehnt: " + error));
} else {
  shown("Keine Desktop-Bruecke");
}
</script>`,
    },
  ],
  ["/network-blocked", { title: "Netzwerk blockiert" }],
]);

function readOptions() {
  try {
    return parseArgs({
      options: {
        port: { type: "string", default: "0" },
        rootfs: { type: "string" },
        "node-dist": { type: "string" },
        "fail-rootfs": { type: "boolean", default: false },
        "fail-unpair": { type: "boolean", default: false },
        "update-version": { type: "string" },
        "update-package": { type: "string" },
        "update-signature": { type: "string" },
        "update-manifest": { type: "string" },
        "tls-cert": { type: "string" },
        "tls-key": { type: "string" },
        chime: { type: "boolean", default: false },
      },
      strict: true,
    }).values;
  } catch (error) {
    process.stderr.write(`mock service: ${error.message}\n`);
    process.exit(2);
  }
}

const options = readOptions();
if (
  options["update-version"] !== undefined &&
  (options["update-package"] === undefined || options["update-signature"] === undefined)
) {
  process.stderr.write(
    "mock service: --update-version needs --update-package and --update-signature\n",
  );
  process.exit(2);
}
const recorded = [];

function record(request, url, body, extra = {}) {
  let json = null;
  if (body.length > 0) {
    try {
      json = JSON.parse(body);
    } catch {
      json = null;
    }
  }
  recorded.push({
    method: request.method,
    path: url.pathname,
    query: url.search.replace(/^\?/, ""),
    headers: { ...request.headers },
    body,
    json,
    ...extra,
  });
}

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    request.on("data", (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new Error("body too large"));
        request.destroy();
        return;
      }
      chunks.push(chunk);
    });
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    request.on("error", reject);
  });
}

function sendText(request, response, status, text, headers = {}) {
  const body = Buffer.from(text, "utf8");
  response.writeHead(status, {
    "Content-Type": headers["Content-Type"] ?? "text/plain; charset=utf-8",
    "Content-Length": body.length,
    ...headers,
  });
  response.end(request.method === "HEAD" ? undefined : body);
}

function page({ title, body }, context = {}) {
  const rest = body === undefined ? "" : body(context);
  return `<!doctype html>\n<html lang="de"><head><meta charset="utf-8"><title>${title}</title></head>\n<body><h1>${title}</h1>${rest}\n${DESKTOP_VIEW}</body></html>\n`;
}

const CONTENT_TYPES = [
  [".tar.gz", "application/gzip"],
  [".gz", "application/gzip"],
  [".tar", "application/x-tar"],
  [".json", "application/json"],
  [".txt", "text/plain; charset=utf-8"],
];

function sendFile(request, response, file) {
  let stat;
  try {
    stat = fs.statSync(file);
  } catch {
    stat = null;
  }
  if (stat === null || !stat.isFile()) {
    sendText(request, response, 404, "not found\n");
    return;
  }
  const type =
    CONTENT_TYPES.find(([ending]) => file.endsWith(ending))?.[1] ?? "application/octet-stream";
  response.writeHead(200, { "Content-Type": type, "Content-Length": stat.size });
  if (request.method === "HEAD") {
    response.end();
    return;
  }
  fs.createReadStream(file).pipe(response);
}

// One path segment, taken literally: no folders, no way up.
function segment(text) {
  let name;
  try {
    name = decodeURIComponent(text);
  } catch {
    return null;
  }
  if (name === "" || name === "." || name === ".." || /[/\\\0]/.test(name)) {
    return null;
  }
  return name;
}

// The manifest the desktop's updater reads, offering --update-version for the platform asked.
function updateManifest(request, target, arch) {
  const platform = `${target}-${arch}`;
  const version = options["update-version"];
  const signature = fs.readFileSync(options["update-signature"]).toString("base64");
  const origin = `http://${request.headers.host}`;
  const packageUrl =
    `${origin}/files/update/${encodeURIComponent(platform)}/` +
    `${encodeURIComponent(version)}/package.tar`;
  return `${JSON.stringify(
    { version, notes: "Testversion", platforms: { [platform]: { url: packageUrl, signature } } },
    null,
    1,
  )}\n`;
}

function handleUpdate(request, response, url, body, match) {
  const [target, arch, current] = match.slice(1).map(segment);
  record(request, url, body, { route: "update", target, arch, current_version: current });
  if (target === null || arch === null || current === null) {
    sendText(request, response, 404, "not found\n");
  } else if (options["update-manifest"] !== undefined) {
    sendFile(request, response, options["update-manifest"]);
  } else if (options["update-version"] === undefined) {
    response.writeHead(204).end();
  } else {
    sendText(request, response, 200, updateManifest(request, target, arch), {
      "Content-Type": "application/json",
    });
  }
}

// Whether something answers HTTP at a loopback address (the connector's, as a page was given
// it). Only http on 127.0.0.1, ::1 or localhost is asked: the check reaches nothing else.
function checkLoopback(text) {
  let address;
  try {
    address = new URL(text ?? "");
  } catch {
    return Promise.resolve({ answered: false, error: "keine Adresse" });
  }
  if (address.protocol !== "http:" || !["127.0.0.1", "[::1]", "localhost"].includes(address.hostname)) {
    return Promise.resolve({ answered: false, error: "keine Loopback-Adresse" });
  }
  return new Promise((resolve) => {
    const asked = http.get(address, { timeout: 3000 }, (answer) => {
      answer.resume();
      resolve({ answered: true, status: answer.statusCode });
    });
    asked.on("timeout", () => asked.destroy(new Error("Zeitlimit")));
    asked.on("error", (error) => resolve({ answered: false, error: error.message }));
  });
}

function handle(request, response, url, body) {
  const method = request.method;
  const pathname = url.pathname;
  const readOnly = method === "GET" || method === "HEAD";

  if (pathname === "/api/boxes/unpair") {
    record(request, url, body, { route: "unpair" });
    if (method !== "POST") {
      sendText(request, response, 405, "method not allowed\n", { Allow: "POST" });
    } else if (options["fail-unpair"]) {
      sendText(request, response, 500, "unpair failed\n");
    } else {
      sendText(request, response, 200, '{"ok":true}\n', { "Content-Type": "application/json" });
    }
    return;
  }

  if (readOnly && pathname.startsWith(ROOTFS_PREFIX)) {
    const version = segment(pathname.slice(ROOTFS_PREFIX.length));
    record(request, url, body, { route: "rootfs", version });
    if (version === null) {
      sendText(request, response, 404, "not found\n");
    } else if (options["fail-rootfs"]) {
      sendText(request, response, 500, "rootfs unavailable\n");
    } else if (options.rootfs === undefined) {
      sendText(request, response, 404, "no rootfs for this version\n");
    } else {
      const location = `${ROOTFS_FILE_PREFIX}${encodeURIComponent(version)}/rootfs.tar.gz`;
      sendText(request, response, 302, `see ${location}\n`, { Location: location });
    }
    return;
  }

  if (readOnly && pathname.startsWith(ROOTFS_FILE_PREFIX)) {
    record(request, url, body, { route: "rootfs-file" });
    if (options.rootfs === undefined) {
      sendText(request, response, 404, "not found\n");
    } else {
      sendFile(request, response, options.rootfs);
    }
    return;
  }

  const update = UPDATE_ROUTE.exec(pathname);
  if (readOnly && update) {
    handleUpdate(request, response, url, body, update);
    return;
  }

  const updateFile = UPDATE_FILE_ROUTE.exec(pathname);
  if (readOnly && updateFile) {
    record(request, url, body, { route: "update-file" });
    if (options["update-package"] === undefined) {
      sendText(request, response, 404, "not found\n");
    } else {
      sendFile(request, response, options["update-package"]);
    }
    return;
  }

  const dist = /^\/dist\/(v[^/]+)\/([^/]+)$/.exec(pathname);
  if (readOnly && dist) {
    record(request, url, body, { route: "node-dist" });
    const folder = segment(dist[1]);
    const name = segment(dist[2]);
    if (options["node-dist"] === undefined || folder === null || name === null) {
      sendText(request, response, 404, "not found\n");
    } else {
      sendFile(request, response, path.join(options["node-dist"], folder, name));
    }
    return;
  }

  // A page of the service behind its own Basic authentication (any user name and password).
  if (readOnly && pathname === "/private") {
    record(request, url, body, { route: "page" });
    if (request.headers.authorization === undefined) {
      sendText(request, response, 401, page({ title: "Anmeldung noetig" }), {
        "Content-Type": "text/html; charset=utf-8",
        "WWW-Authenticate": 'Basic realm="korvane"',
      });
    } else {
      sendText(request, response, 200, page({ title: "Geschuetzte Seite" }), {
        "Content-Type": "text/html; charset=utf-8",
      });
    }
    return;
  }

  if (readOnly && pathname === "/local-check") {
    record(request, url, body, { route: "local-check" });
    checkLoopback(url.searchParams.get("url")).then((seen) =>
      sendText(request, response, 200, `${JSON.stringify(seen)}\n`, {
        "Content-Type": "application/json",
      }),
    );
    return;
  }

  if (readOnly && pathname === "/chime.wav" && options.chime) {
    record(request, url, body, { route: "chime" });
    const wav = chimeWav();
    response.writeHead(200, { "Content-Type": "audio/wav", "Content-Length": wav.length });
    response.end(request.method === "HEAD" ? undefined : wav);
    return;
  }

  if (readOnly && PAGES.has(pathname)) {
    record(request, url, body, { route: "page" });
    const context = { port: request.socket.localPort, query: url.searchParams };
    sendText(request, response, 200, page(PAGES.get(pathname), context), {
      "Content-Type": "text/html; charset=utf-8",
    });
    return;
  }

  if (readOnly && pathname.startsWith("/http/")) {
    record(request, url, body, { route: "http" });
    serveHttpTest(response, pathname, url.searchParams);
    return;
  }

  record(request, url, body, { route: "unknown" });
  sendText(request, response, 404, "not found\n");
}

function serveHttpTest(response, pathname, query) {
  if (pathname === "/http/bytes") {
    const bytes = Buffer.alloc(Number(query.get("count") ?? 0), "x");
    if (query.has("chunked")) {
      response.writeHead(200, { "Content-Type": "application/octet-stream" });
      for (let at = 0; at < bytes.length; at += 4096) {
        response.write(bytes.subarray(at, at + 4096));
      }
      response.end();
    } else {
      response.writeHead(200, { "Content-Length": bytes.length }).end(bytes);
    }
  } else if (pathname === "/http/redirect") {
    response.writeHead(302, { Location: query.get("to") ?? "/" }).end();
  } else if (pathname === "/http/silent") {
    // The request stays open until the client gives up or the server stops.
  } else if (pathname === "/http/drip") {
    response.writeHead(200, { "Content-Type": "application/octet-stream" });
    response.write("x");
    const drip = setInterval(() => response.write("x"), 100);
    response.on("close", () => clearInterval(drip));
  } else {
    response.writeHead(404).end();
  }
}

const tls = options["tls-cert"] !== undefined;
if (tls !== (options["tls-key"] !== undefined)) {
  process.stderr.write("mock service: --tls-cert and --tls-key go together\n");
  process.exit(2);
}
const serve = async (request, response) => {
  const url = new URL(request.url ?? "/", `http://${HOST}`);
  if (url.pathname === "/__requests") {
    if (request.method === "DELETE") {
      recorded.length = 0;
      response.writeHead(204).end();
    } else {
      sendText(request, response, 200, `${JSON.stringify(recorded, null, 1)}\n`, {
        "Content-Type": "application/json",
      });
    }
    return;
  }
  let body;
  try {
    body = await readBody(request);
  } catch (error) {
    sendText(request, response, 413, `${error.message}\n`);
    return;
  }
  handle(request, response, url, body);
};
const server = tls
  ? https.createServer(
      { cert: fs.readFileSync(options["tls-cert"]), key: fs.readFileSync(options["tls-key"]) },
      serve,
    )
  : http.createServer(serve);

const stop = () => {
  server.close(() => process.exit(0));
  server.closeAllConnections();
  setTimeout(() => process.exit(0), 500).unref();
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);

const port = Number(options.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  process.stderr.write(`mock service: unusable --port ${options.port}\n`);
  process.exit(2);
}
server.on("error", (error) => {
  process.stderr.write(`mock service: ${error.message}\n`);
  process.exit(1);
});
server.listen(port, HOST, () => {
  process.stdout.write(`listening ${HOST}:${server.address().port}\n`);
});
