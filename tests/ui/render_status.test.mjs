// What the page shows for a status report. The cases run in order on one page, because some
// of them are about what an earlier report left behind.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { open_page, page_under_test, refresh_with, status_report } from './harness.mjs';

const connector = (fields) => ({ state: 'running', pid: null, restarts: 0, last_error: null, log_path: 'C:\\log', ...fields });
const proxy = { proxy_url: 'http://proxy.corp.test:3128', proxy_username: 'anna', proxy_has_password: true };

// Each case: the report's fields that differ from status_report(), and what the page shows of
// the keys named (see shown() below).
const CASES = [
  ['running without pid or restarts', { connector: connector({}) }, { sections: 'status', connector: ['running', 'ok'], setup_wsl: false }],
  ['pid 0 is no pid', { connector: connector({ pid: 0 }) }, { connector: ['running', 'ok'] }],
  [
    'all parts in order, one restart',
    { connector: connector({ state: 'starting', pid: 12, restarts: 1, last_error: 'Verbindung verloren' }) },
    { connector: ['starting, pid 12, 1 restart, Verbindung verloren', ''] },
  ],
  ['two restarts', { connector: connector({ state: 'restarting', restarts: 2 }) }, { connector: ['restarting, 2 restarts', ''] }],
  ['an empty last error is dropped', { connector: connector({ state: 'broken', restarts: 5, last_error: '' }) }, { connector: ['broken, see log, 5 restarts', 'error'] }],
  [
    'WSL missing offers its installation',
    { connector: connector({ state: 'wsl_missing', last_error: 'wsl.exe nicht gefunden (Windows 10 zu alt?)' }), wsl_target: 'unklar (wsl.exe nicht gefunden)' },
    { connector: ['WSL setup needed, wsl.exe nicht gefunden (Windows 10 zu alt?)', 'error'], setup_wsl: true, linux: 'unklar (wsl.exe nicht gefunden)' },
  ],
  ['stopped', { connector: connector({ state: 'stopped' }) }, { connector: ['stopped', ''], setup_wsl: false }],
  ['unpaired', { connector: connector({ state: 'unpaired' }) }, { connector: ['not paired', ''] }],
  ['an unknown state gives no text and no class', { connector: connector({ state: 'sleeping', pid: 3 }) }, { connector: ['pid 3', ''] }],
  ['an unknown state alone gives an empty line', { connector: connector({ state: 'constructor' }) }, { connector: ['', ''] }],
  [
    'the fields of a paired report',
    { box_id: 'box-1', relay_url: 'wss://r.test', config_path: 'C:\\k\\config.json', wsl_target: 'Ubuntu (Benutzer anna)', update_note: 'Suche nach Updates', autostart: true, log_tail: ['eins', 'zwei', ''] },
    { box: 'box-1', relay: 'wss://r.test', config: 'C:\\k\\config.json', linux: 'Ubuntu (Benutzer anna)', update: 'Suche nach Updates', autostart: true, log: 'eins\nzwei\n' },
  ],
  [
    'empty and null texts hide their rows and empty their fields',
    { box_id: null, relay_url: null, wsl_target: '', update_note: null, autostart: false, log_tail: [] },
    { box: '', relay: '', linux: null, update: null, autostart: false, log: '' },
  ],
  ['an empty update note hides its row', { update_note: '' }, { update: null }],
  ['a stored proxy fills the fields and opens the Network box', proxy, { proxy: ['http://proxy.corp.test:3128', 'anna', 'saved (leave empty to keep)'], proxy_box_open: true }],
  ['a removed proxy empties the fields; the box stays open', {}, { proxy: ['', '', 'password'], proxy_box_open: true }],
  [
    'not paired: pairing shows, the status fields keep what they showed, the proxy still follows',
    { paired: false, box_id: null, relay_url: null, connector: connector({ state: 'unpaired' }), log_tail: ['neu'], autostart: true, ...proxy },
    { sections: 'pairing', box: 'box-7f3a', connector: ['running, pid 4242', 'ok'], log: 'connector: started\nconnector: listening on 127.0.0.1:17001', autostart: false, proxy: ['http://proxy.corp.test:3128', 'anna', 'saved (leave empty to keep)'] },
  ],
  ['paired again', {}, { sections: 'status', box: 'box-7f3a' }],
];

function shown() {
  const element = (id) => document.getElementById(id);
  // A label and its value show together or not at all; null when hidden.
  const row = (label, value) =>
    element(label).hidden !== element(value).hidden ? 'label and value disagree' : element(value).hidden ? null : element(value).textContent;
  return {
    sections: ['pairing', 'status'].filter((id) => !element(id).hidden).join(' '),
    connector: [element('connector-state').textContent, element('connector-state').className],
    setup_wsl: !element('setup-wsl').hidden,
    box: element('box-id').textContent,
    relay: element('relay-url').textContent,
    config: element('config-path').textContent,
    linux: row('wsl-target-label', 'wsl-target'),
    update: row('update-label', 'update-note'),
    autostart: element('autostart').checked,
    log: element('log').textContent,
    proxy: [element('proxy-url').value, element('proxy-username').value, element('proxy-password').placeholder],
    proxy_box_open: element('proxy-box').open,
  };
}

const shared = page_under_test();

test('render_status shows each report as the table says', async () => {
  const session = await open_page(shared);
  for (const [index, [name, fields, expected]] of CASES.entries()) {
    await refresh_with(session, status_report({ ...fields, version: `case-${index}` }));
    const page_shows = await session.page.evaluate(shown);
    const compared = Object.fromEntries(Object.keys(expected).map((key) => [key, page_shows[key]]));
    assert.deepEqual(compared, expected, name);
  }
  assert.deepEqual(session.errors, []);
});
