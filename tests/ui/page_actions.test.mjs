// The page's controls and events: the command each sends, with which arguments, what follows
// its success and where its failure is written.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  calls,
  dispatch,
  open_page,
  page_under_test,
  refresh_with,
  set_stand_in,
  status_report,
  text_of,
  until,
} from './harness.mjs';

const PAIRING_LINK = '  korvane://pair?relay=wss%3A%2F%2Fr.test&box=b1&token=t1 \n';
const UNPAIR_QUESTION = 'Unpair this computer? The connector stops and the token is deleted.';

const not_paired = status_report({ paired: false, box_id: null, relay_url: null });
// wsl_missing, so that "Install WSL" shows beside the other buttons.
const paired = status_report({
  connector: { state: 'wsl_missing', pid: null, restarts: 0, last_error: null, log_path: 'C:\\log' },
});

// What a successful call is followed by.
const refresh = async (session, before) => {
  await until(session, (count) => window.__stand_in__.calls.filter((call) => call.command === 'get_status').length > count, 'a refresh', before.get_status);
};
const nothing = async () => {};

// control, the report it shows under, what the test types first, command, arguments, error line,
// and what follows success.
const ACTIONS = [
  ['pair-open-app', not_paired, {}, 'open_web_window', {}, 'pair-error', nothing],
  [
    'pair-btn',
    not_paired,
    { 'pair-input': PAIRING_LINK },
    'pair',
    { input: PAIRING_LINK },
    'pair-error',
    async (session, before) => {
      await refresh(session, before);
      assert.equal(await session.page.inputValue('#pair-input'), '');
    },
  ],
  ['open-web', paired, {}, 'open_web_window', {}, 'status-error', nothing],
  [
    'setup-wsl',
    paired,
    {},
    'setup_wsl',
    {},
    'status-error',
    async (session) => {
      const [message] = await until(session, () => window.__stand_in__.calls.filter((call) => call.command === 'dialog:message').map((call) => call.args), 'the message box');
      assert.deepEqual(message, { message: 'WSL is set up. Restart Windows, then open korvane again.', kind: 'info', buttons: 'ok' });
    },
  ],
  ['restart', paired, {}, 'restart_connector', {}, 'status-error', refresh],
  ['check-update', paired, {}, 'check_update_now', {}, 'status-error', refresh],
  ['open-log', paired, {}, 'open_log', {}, 'status-error', nothing],
  ['unpair', paired, {}, 'unpair', {}, 'status-error', refresh],
  [
    'proxy-save',
    paired,
    { 'proxy-url': ' http://proxy.corp.test:3128 ', 'proxy-username': 'anna', 'proxy-password': 'geheim' },
    'set_proxy',
    { url: 'http://proxy.corp.test:3128', username: 'anna', password: 'geheim' },
    'proxy-error',
    async (session) => {
      await until(session, () => document.getElementById('proxy-error').textContent === 'Saved. korvane restarts now.', 'the saved message');
      assert.equal(await session.page.inputValue('#proxy-password'), '');
    },
  ],
];

const shared = page_under_test();

// Opens the page with the boxes it needs opened, as a user would before typing in them.
async function open_page_for(report, options = {}) {
  const session = await open_page(shared, { report, ...options });
  await until(session, (paired) => !document.getElementById(paired ? 'status' : 'pairing').hidden, 'the first status', report.paired);
  for (const box of [report.paired ? null : '#pairing details', '#proxy-box']) {
    if (box && !(await session.page.evaluate((box) => document.querySelector(box).open, box))) {
      await session.page.click(`${box} summary`);
    }
  }
  return session;
}

async function call_counts(session) {
  return Object.fromEntries(
    await session.page.evaluate(() => {
      const counts = new Map();
      for (const { command } of window.__stand_in__.calls) {
        counts.set(command, (counts.get(command) ?? 0) + 1);
      }
      return [...counts];
    }),
  );
}

for (const [control, report, typed, command, args, error_line, after_success] of ACTIONS) {
  test(`${control} sends ${command} and writes its failure into ${error_line}`, async () => {
    const session = await open_page_for(report);
    const { page } = session;
    const type = async () => {
      for (const [id, text] of Object.entries(typed)) {
        await page.fill(`#${id}`, text);
      }
    };

    await type();
    await set_stand_in(session, { failures: { [command]: `${command} ging schief: Zugriff verweigert` } });
    await page.click(`#${control}`);
    await until(session, ([id, text]) => document.getElementById(id).textContent === text, 'the error text', [error_line, `${command} ging schief: Zugriff verweigert`]);
    assert.deepEqual(await calls(session, command), [args]);

    await type();
    await set_stand_in(session, { failures: {} });
    const before = await call_counts(session);
    await page.click(`#${control}`);
    await until(session, (name) => window.__stand_in__.calls.filter((call) => call.command === name).length === 2, command, command);
    assert.deepEqual((await calls(session, command))[1], args);
    await after_success(session, before);
    if (error_line !== 'proxy-error') {
      assert.equal(await text_of(session, error_line), '', 'the click emptied the error line');
    }
    assert.deepEqual(session.errors, []);
    await page.close();
  });
}

test('Unpair asks first and sends nothing on Cancel', async () => {
  const session = await open_page_for(paired, { answers: { 'dialog:message': false } });
  await session.page.click('#unpair');
  await session.page.click('#open-log');
  await until(session, () => window.__stand_in__.calls.some((call) => call.command === 'open_log'), 'open_log');
  assert.deepEqual(await calls(session, 'dialog:message'), [{ message: UNPAIR_QUESTION, kind: 'warning', buttons: 'ok_cancel' }]);
  assert.deepEqual(await calls(session, 'unpair'), []);
  await session.page.close();
});

// What is typed into url, user name and password, and what set_proxy receives.
const PROXY_SAVES = [
  [['', '', ''], { url: null, username: null, password: null }],
  [['  ', ' \t', ' '], { url: null, username: null, password: ' ' }],
  [['\u00a0socks5://10.0.0.1:1080\u2003', ' anna ', ' geheim '], { url: 'socks5://10.0.0.1:1080', username: 'anna', password: ' geheim ' }],
];

test('Save trims url and user name, keeps the password as typed, and sends empty fields as null', async () => {
  const session = await open_page_for(paired);
  for (const [index, [[url, username, password], expected]] of PROXY_SAVES.entries()) {
    await session.page.fill('#proxy-url', url);
    await session.page.fill('#proxy-username', username);
    await session.page.fill('#proxy-password', password);
    await session.page.click('#proxy-save');
    await until(session, (count) => window.__stand_in__.calls.filter((call) => call.command === 'set_proxy').length === count, 'set_proxy', index + 1);
    assert.deepEqual((await calls(session, 'set_proxy'))[index], expected, JSON.stringify([url, username, password]));
  }
  await session.page.close();
});

test('refreshes leave the proxy field being typed in alone, and never fill the password', async () => {
  const stored = { proxy_url: 'http://stored.test:8080', proxy_username: 'stored-user', proxy_has_password: true };
  const session = await open_page_for(status_report({ ...stored, version: 'stored' }));
  const { page } = session;
  const fields = () => page.evaluate(() => ['proxy-url', 'proxy-username', 'proxy-password'].map((id) => document.getElementById(id)).map((field) => [field.value, field.placeholder]));
  assert.deepEqual((await fields())[2], ['', 'saved (leave empty to keep)']);

  const values = async () => (await fields()).map(([value]) => value);
  await page.fill('#proxy-url', 'http://typed.test:1');
  await refresh_with(session, status_report({ ...stored, version: 'while-typing-url' }));
  assert.deepEqual(await values(), ['http://typed.test:1', 'stored-user', '']);
  // Moving on to the user name gives the address back to the refresh.
  await page.fill('#proxy-username', 'typed-user');
  await refresh_with(session, status_report({ ...stored, version: 'while-typing-user' }));
  assert.deepEqual(await values(), ['http://stored.test:8080', 'typed-user', '']);

  // Focused and empty: the placeholder waits too.
  await page.focus('#proxy-password');
  await refresh_with(session, status_report({ ...stored, proxy_has_password: false, version: 'password-focused' }));
  assert.deepEqual((await fields())[2], ['', 'saved (leave empty to keep)']);
  await page.fill('#proxy-password', 'neu');
  await page.focus('#proxy-save');
  await refresh_with(session, status_report({ ...stored, proxy_has_password: false, version: 'after-typing' }));
  assert.deepEqual(await fields(), [
    ['http://stored.test:8080', 'http://127.0.0.1:18080'],
    ['stored-user', 'username (optional)'],
    ['neu', 'saved (leave empty to keep)'],
  ]);
  await page.fill('#proxy-password', '');
  await page.focus('#proxy-save');
  await refresh_with(session, status_report({ ...stored, proxy_has_password: false, version: 'emptied' }));
  assert.deepEqual((await fields())[2], ['', 'password']);
  await page.close();
});

test('the pairing page link opens the service page in the browser and shows no failure', async () => {
  const session = await open_page_for(not_paired, { failures: { open_pairing_page: 'kein Browser' } });
  await session.page.click('#open-web-pair');
  await until(session, () => window.__stand_in__.calls.some((call) => call.command === 'open_pairing_page'), 'open_pairing_page');
  assert.deepEqual(await calls(session, 'open_pairing_page'), [{}]);
  assert.equal(await session.page.evaluate(() => location.hash), '', "the link's own navigation did not happen");
  assert.equal(await text_of(session, 'pair-error'), '');
  assert.deepEqual(session.errors, []);
  await session.page.close();
});

test('Start at login sends the new state; a refused change shows nothing and the next refresh undoes it', async () => {
  const session = await open_page_for(status_report({ autostart: true, version: 'on' }), { failures: { set_autostart: 'Autostart-Eintrag nicht schreibbar' } });
  const { page } = session;
  const checked = () => page.isChecked('#autostart');
  await page.click('#autostart');
  await until(session, () => window.__stand_in__.calls.some((call) => call.command === 'set_autostart'), 'set_autostart');
  assert.deepEqual(await calls(session, 'set_autostart'), [{ enabled: false }]);
  assert.equal(await checked(), false);
  assert.equal(await text_of(session, 'status-error'), '');
  await page.clock.runFor(3000);
  await until(session, () => document.getElementById('autostart').checked, 'the reported state');

  await set_stand_in(session, { failures: {}, answers: { get_status: status_report({ autostart: false, version: 'off' }) } });
  await page.click('#autostart');
  await until(session, () => document.getElementById('version').textContent === 'voff', 'the refresh after the change');
  assert.deepEqual((await calls(session, 'set_autostart'))[1], { enabled: false });
  assert.equal(await checked(), false);
  assert.deepEqual(session.errors, []);
  await page.close();
});

test('a pair-error the program kept until the page listened shows as soon as it listens', async () => {
  // Sent with the answer to the page's listen call, before the page's own await goes on.
  const session = await open_page_for(not_paired, { kept: { 'korvane://pair-error': 'Pairing unvollständig' } });
  await until(session, () => document.getElementById('pair-error').textContent !== '', 'the kept refusal');
  assert.equal(await text_of(session, 'pair-error'), 'Pairing unvollständig');
  assert.deepEqual(session.errors, []);
  await session.page.close();
});

test('korvane://pair-error writes its text into pair-error; korvane://paired refreshes', async () => {
  const session = await open_page_for(not_paired);
  await dispatch(session, 'korvane://pair-error', 'Pairing-Link ungültig: token fehlt');
  assert.equal(await text_of(session, 'pair-error'), 'Pairing-Link ungültig: token fehlt');

  await set_stand_in(session, { answers: { get_status: status_report({ version: 'now-paired' }) } });
  await dispatch(session, 'korvane://paired', 'box-7f3a');
  await until(session, () => !document.getElementById('status').hidden, 'the status section');
  assert.equal(await text_of(session, 'version'), 'vnow-paired');
  assert.equal((await calls(session, 'get_status')).length, 2);
  await session.page.close();
});
