// The built page as the program serves it: its security policy, its fixed layout and texts,
// start-up, the refresh timer and the light and dark colours.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { test } from 'node:test';
import {
  calls,
  open_page,
  page_under_test,
  refresh_with,
  set_stand_in,
  status_report,
  text_of,
  until,
} from './harness.mjs';

const shared = page_under_test();

test('is served with the policy that holds the hash of its script, and runs without a violation', async () => {
  const response = await fetch(shared.server.url);
  const html = await response.text();
  const script = html.match(/<script type="module" crossorigin src="(\/assets\/index-[^"]+\.js)"><\/script>/)[1];
  const bytes = Buffer.from(await (await fetch(new URL(script, shared.server.url))).arrayBuffer());
  const digest = createHash('sha256').update(bytes).digest('base64');
  assert.equal(digest.length, 44);
  assert.equal(
    response.headers.get('content-security-policy'),
    `default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-${digest}'`,
  );

  const session = await open_page(shared);
  assert.equal(await text_of(session, 'version'), 'v0.1.45');
  assert.deepEqual(await session.page.evaluate(() => window.__stand_in__.violations), []);

  // The policy is in force: an inline script other than the hashed one is refused and seen.
  const ran = await session.page.evaluate(() => {
    const inline = document.createElement('script');
    inline.textContent = 'window.__inline_ran__ = true;';
    document.body.append(inline);
    return window.__inline_ran__ === true;
  });
  assert.equal(ran, false);
  await until(session, () => window.__stand_in__.violations.length === 1, 'the refused inline script');
  assert.deepEqual(session.errors, []);
  await session.page.close();
});

// In document order: id, tag, classes, hidden in the markup, and the fixed text where it has one.
const LAYOUT = [
  ['app', 'MAIN', '', false],
  ['version', 'SPAN', 'muted', false, ''],
  ['pairing', 'SECTION', '', true],
  ['pair-open-app', 'BUTTON', '', false, 'Open korvane'],
  ['open-web-pair', 'A', '', false, 'pairing page'],
  ['pair-input', 'TEXTAREA', '', false, ''],
  ['pair-btn', 'BUTTON', '', false, 'Pair'],
  ['pair-error', 'SPAN', 'error', false],
  ['status', 'SECTION', '', true],
  ['box-id', 'DD', '', false, ''],
  ['relay-url', 'DD', '', false, ''],
  ['connector-state', 'DD', '', false, ''],
  ['wsl-target-label', 'DT', '', true, 'Linux'],
  ['wsl-target', 'DD', 'muted', true, ''],
  ['config-path', 'DD', 'muted', false, ''],
  ['update-label', 'DT', '', true, 'Update'],
  ['update-note', 'DD', '', true, ''],
  ['open-web', 'BUTTON', '', false, 'Open korvane'],
  ['setup-wsl', 'BUTTON', '', true, 'Install WSL'],
  ['restart', 'BUTTON', '', false, 'Restart connector'],
  ['check-update', 'BUTTON', 'secondary', false, 'Check for updates'],
  ['open-log', 'BUTTON', 'secondary', false, 'Open log'],
  ['unpair', 'BUTTON', 'secondary danger', false, 'Unpair'],
  ['status-error', 'SPAN', 'error', false, ''],
  ['autostart', 'INPUT', '', false],
  ['log', 'PRE', 'log', false, ''],
  ['network', 'SECTION', '', false],
  ['proxy-box', 'DETAILS', '', false],
  ['proxy-url', 'INPUT', '', false],
  ['proxy-username', 'INPUT', '', false],
  ['proxy-password', 'INPUT', '', false],
  ['proxy-save', 'BUTTON', '', false, 'Save'],
  ['proxy-error', 'SPAN', 'error', false, ''],
];

// Texts without an id of their own, with white space folded to single blanks.
const TEXTS = [
  ['title', 'korvane'],
  ['h1', 'korvane'],
  ['#pairing h2', 'Pair this computer'],
  ['#pairing > p', 'Open korvane, sign in, and this computer pairs itself.'],
  ['#pairing summary', 'Pair with a code instead'],
  [
    '#pairing details p.muted',
    'Open the pairing page in a browser, click "Create my workspace", then "Open the korvane app". ' +
      'If nothing happens, copy the pairing code there and paste it here.',
  ],
  ['#pairing > p.muted', 'Behind a company network rule? Set the proxy under Network below first.'],
  ['#status h2', 'Status'],
  ['#status dl', 'Box Relay Connector Linux Config Update'],
  ['label.row', 'Start at login'],
  ['#proxy-box summary', 'Network'],
  [
    '#proxy-box p.muted',
    'If your team only allows certain networks, give the app window the same proxy you use in your ' +
      'browser. The connector does not need it. Saving restarts korvane; the setting only takes effect at start.',
  ],
];

const FIELDS = {
  'pair-input': { rows: 3, placeholder: 'korvane://pair?relay=...&box=...&token=...' },
  'proxy-url': { type: 'text', placeholder: 'http://127.0.0.1:18080' },
  'proxy-username': { type: 'text', placeholder: 'username (optional)', autocomplete: 'off' },
  'proxy-password': { type: 'password', placeholder: 'password', autocomplete: 'off' },
  autostart: { type: 'checkbox' },
};

test('before the first status only the header and Network show; a failed refresh says why, and the timer tries again', async () => {
  const session = await open_page(shared, {
    report: status_report({ paired: false, version: 'after-timer' }),
    failures: { get_status: 'Status nicht lesbar' },
  });
  const { page } = session;
  const { elements, ...head } = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    charset: document.characterSet,
    viewport: document.querySelector('meta[name=viewport]').content,
    link: document.querySelector('#open-web-pair').getAttribute('href'),
    proxy_box_open: document.getElementById('proxy-box').open,
    elements: [...document.querySelectorAll('[id]')].map((element) => [
      element.id,
      element.tagName,
      element.className,
      element.hasAttribute('hidden'),
      element.textContent,
    ]),
  }));
  assert.deepEqual(head, {
    lang: 'en',
    charset: 'UTF-8',
    viewport: 'width=device-width, initial-scale=1.0',
    link: '#',
    proxy_box_open: false,
  });
  // Rows of LAYOUT without a text leave the element's text unchecked.
  assert.deepEqual(
    elements.map((element, index) => element.slice(0, LAYOUT[index]?.length ?? 5)),
    LAYOUT,
  );
  const texts = await page.evaluate(
    (selectors) => selectors.map((selector) => document.querySelector(selector).textContent.replace(/\s+/g, ' ').trim()),
    TEXTS.map(([selector]) => selector),
  );
  assert.deepEqual(texts, TEXTS.map(([, text]) => text));
  for (const [id, attributes] of Object.entries(FIELDS)) {
    const actual = await page.evaluate(
      ([id, names]) => Object.fromEntries(names.map((name) => [name, document.getElementById(id)[name]])),
      [id, Object.keys(attributes)],
    );
    assert.deepEqual(actual, attributes, id);
  }

  assert.equal(await text_of(session, 'pair-error'), 'Status nicht lesbar');
  assert.deepEqual(
    await page.evaluate(() => ['pairing', 'status', 'network'].map((id) => document.getElementById(id).checkVisibility())),
    [false, false, true],
  );

  await set_stand_in(session, { failures: {} });
  await page.clock.runFor(2999);
  assert.equal((await calls(session, 'get_status')).length, 1);
  await page.clock.runFor(1);
  await until(session, () => !document.getElementById('pairing').hidden, 'the pairing section');
  assert.equal(await text_of(session, 'version'), 'vafter-timer');
  await page.clock.runFor(3000);
  assert.equal((await calls(session, 'get_status')).length, 3);
  assert.deepEqual(session.errors, []);
  await page.close();
});

test('while its window is hidden the page asks for no status, and asks at once when shown again', async () => {
  const session = await open_page(shared, { report: status_report({ paired: true }) });
  const { page } = session;
  const shown = (state) =>
    page.evaluate((state) => {
      Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
  await shown('hidden');
  await page.clock.runFor(3 * 3000);
  assert.equal((await calls(session, 'get_status')).length, 1, 'only the first one');
  await shown('visible');
  await until(session, () => window.__stand_in__.calls.filter((call) => call.command === 'get_status').length === 2, 'a refresh on showing');
  await page.clock.runFor(3000);
  assert.equal((await calls(session, 'get_status')).length, 3, 'the timer goes on');
  assert.deepEqual(session.errors, []);
  await page.close();
});

test('an element the script needs but the document lacks is reported by its id', async () => {
  const session = await open_page(shared);
  await session.page.evaluate(() => document.getElementById('log').remove());
  const error = session.page.waitForEvent('pageerror');
  await refresh_with(session, status_report({ version: 'without-log' }));
  assert.equal((await error).message, '#log fehlt');
  await session.page.close();
});

const COLOURS = [
  { scheme: 'light', body: ['rgb(28, 28, 30)', 'rgb(255, 255, 255)'], button: 'rgb(24, 64, 160)', log: 'rgb(244, 245, 247)', ok: 'rgb(21, 115, 71)' },
  { scheme: 'dark', body: ['rgb(243, 244, 246)', 'rgb(17, 18, 20)'], button: 'rgb(122, 162, 255)', log: 'rgb(28, 30, 34)', ok: 'rgb(74, 222, 128)' },
];

test('follows the system colour scheme', async () => {
  for (const { scheme, ...expected } of COLOURS) {
    const session = await open_page(shared, { colorScheme: scheme });
    const colours = await session.page.evaluate(() => {
      const style = (id) => getComputedStyle(id ? document.getElementById(id) : document.body);
      return {
        body: [style().color, style().backgroundColor],
        button: style('open-web').backgroundColor,
        log: style('log').backgroundColor,
        ok: style('connector-state').color,
      };
    });
    assert.deepEqual(colours, expected, scheme);
    await session.page.close();
  }
});
