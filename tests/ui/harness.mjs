// What the browser tests of the local page share: an HTTP server on 127.0.0.1 that serves the
// built page the way the program does (same security policy), headless Chromium, and a page
// whose program side is a stand-in behind the real page scripts of the framework.
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const SOURCE_DIR = fileURLToPath(new URL('../..', import.meta.url));
const PAGE_SCRIPTS = ['bridge.js', 'dialog.js', 'opener.js'].map((name) =>
  join(SOURCE_DIR, 'src/framework/page', name),
);
const CONTENT_SECURITY_POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'";
const CONTENT_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

function dist_dir() {
  const dir = process.env.KORVANE_DIST_UI_DIR;
  if (!dir) {
    throw new Error('KORVANE_DIST_UI_DIR must name the built page (build/default/dist-ui)');
  }
  return dir;
}

// The policy the program sends with every HTML document of the page: the configured policy
// plus the hash of the one built script.
export function page_policy(dir) {
  const scripts = readdirSync(join(dir, 'assets')).filter((name) => name.endsWith('.js'));
  if (scripts.length !== 1) {
    throw new Error(`expected one built script in ${dir}/assets, found ${scripts.length}`);
  }
  const digest = createHash('sha256').update(readFileSync(join(dir, 'assets', scripts[0]))).digest('base64');
  return `${CONTENT_SECURITY_POLICY}; script-src 'self' 'sha256-${digest}'`;
}

export async function start_page_server(dir) {
  const policy = page_policy(dir);
  const server = createServer((request, response) => {
    const path = normalize(new URL(request.url, 'http://host').pathname);
    const file = join(dir, path === '/' ? 'index.html' : path);
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const type = CONTENT_TYPES[extname(file)] ?? 'application/octet-stream';
    const headers = { 'Content-Type': `${type}; charset=utf-8` };
    if (type === 'text/html') {
      headers['Content-Security-Policy'] = policy;
    }
    response.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    policy,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function launch_browser() {
  const profile = mkdtempSync(join(tmpdir(), 'korvane-page-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Starts the page's server and the browser before a test file's tests and stops them after.
export function page_under_test() {
  const shared = {};
  before(async () => {
    shared.server = await start_page_server(dist_dir());
    shared.browser = await launch_browser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

export function status_report(overrides = {}) {
  return {
    paired: true,
    box_id: 'box-7f3a',
    relay_url: 'wss://relay.example.test',
    web_url: 'https://app.example.test/',
    config_path: 'C:\\Users\\anna\\.korvane\\config.json',
    proxy_url: null,
    proxy_username: null,
    proxy_has_password: false,
    update_note: null,
    autostart: false,
    wsl_target: 'korvane (Benutzer korvane)',
    connector: {
      state: 'running',
      pid: 4242,
      restarts: 0,
      last_error: null,
      log_path: 'C:\\Users\\anna\\.korvane\\state\\connector.log',
    },
    log_tail: ['connector: started', 'connector: listening on 127.0.0.1:17001'],
    version: '0.1.45',
    ...overrides,
  };
}

// The program side of the bridge. It answers each command from the table (answers[command]),
// fails it with failures[command] when that is set, and records every call with its arguments.
// "dialog:message" is answered from the table too: true stands for OK. An event in kept[event]
// is one the program kept for the page before it listened: it is sent as the listen call is
// answered, as the program sends it.
function install_stand_in({ answers, failures, kept }) {
  const stand_in = { answers, failures, calls: [], violations: [] };
  window.__stand_in__ = stand_in;
  window.__KORVANE_IPC__ = async (text) => {
    const { command, args } = JSON.parse(text);
    stand_in.calls.push({ command, args });
    if (Object.hasOwn(stand_in.failures, command)) {
      return JSON.stringify({ error: stand_in.failures[command] });
    }
    if (command === 'event:listen') {
      if (Object.hasOwn(kept, args.event)) {
        window.__KORVANE_DISPATCH__(args.event, kept[args.event]);
      }
      return JSON.stringify({ value: null });
    }
    if (!Object.hasOwn(stand_in.answers, command)) {
      return JSON.stringify({ error: `unknown command: ${command}` });
    }
    return JSON.stringify({ value: stand_in.answers[command] });
  };
  document.addEventListener('securitypolicyviolation', (event) => {
    stand_in.violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
}

export function default_answers(report = status_report()) {
  return {
    get_status: report,
    pair: 'C:\\Users\\anna\\.korvane\\config.json',
    unpair: null,
    open_log: null,
    setup_wsl: null,
    set_proxy: null,
    set_autostart: null,
    open_web_window: null,
    check_update_now: null,
    restart_connector: null,
    open_pairing_page: null,
    'dialog:message': true,
  };
}

// Opens the page with the stand-in; its timers run only when the test moves the clock
// (page.clock.runFor), so refreshes come when a test asks for them.
export async function open_page({ server, browser }, { report, answers = {}, failures = {}, kept = {}, colorScheme } = {}) {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(5000);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (colorScheme) {
    await page.emulateMedia({ colorScheme });
  }
  // The page's clock runs from the install until the pause. The pause lies a minute ahead, so
  // that a slow machine never passes it first (a pause in the past is refused); the blank page
  // has no timers for the jump to fire.
  const installed = Date.now();
  await page.clock.install({ time: installed });
  await page.clock.pauseAt(installed + 60_000);
  await page.addInitScript(install_stand_in, {
    answers: { ...default_answers(report), ...answers },
    failures,
    kept,
  });
  for (const path of PAGE_SCRIPTS) {
    await page.addInitScript({ path });
  }
  await page.goto(server.url);
  const session = { page, errors };
  await until(session, () => window.__stand_in__.calls.some((call) => call.command === 'get_status'), 'the first refresh');
  return session;
}

// Waits for a condition inside the page by asking again every few milliseconds.
export async function until({ page }, condition, what, arg) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const value = await page.evaluate(condition, arg);
    if (value) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

export function calls({ page }, command) {
  return page.evaluate(
    (name) => window.__stand_in__.calls.filter((call) => call.command === name).map((call) => call.args),
    command,
  );
}

export function set_stand_in({ page }, { answers = {}, failures }) {
  return page.evaluate(
    ({ answers, failures }) => {
      Object.assign(window.__stand_in__.answers, answers);
      if (failures) {
        window.__stand_in__.failures = failures;
      }
    },
    { answers, failures },
  );
}

export function dispatch({ page }, event, payload) {
  return page.evaluate(([event, payload]) => window.__KORVANE_DISPATCH__(event, payload), [event, payload]);
}

// Asks the page for a refresh through the event the program sends after a pairing, and waits
// until a report carrying this version has been drawn.
export async function refresh_with(session, report) {
  await set_stand_in(session, { answers: { get_status: report } });
  await dispatch(session, 'korvane://paired', report.box_id);
  await until(session, (text) => document.getElementById('version').textContent === text, `v${report.version}`, `v${report.version}`);
}

export function text_of({ page }, id) {
  return page.evaluate((id) => document.getElementById(id).textContent, id);
}
