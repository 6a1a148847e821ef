// The local status and pairing page. It talks to the program only through the page bridge
// (window.__KORVANE__), polls the status record and redraws itself from it. It builds no
// elements: it only sets texts, values, placeholders, classes and the hidden and open flags of
// the fixed elements of index.html, so every refresh leaves the page as the report says.

const CONNECTOR_STATE_TEXTS = new Map([
  ['unpaired', 'not paired'],
  ['starting', 'starting'],
  ['running', 'running'],
  ['restarting', 'restarting'],
  ['stopped', 'stopped'],
  ['broken', 'broken, see log'],
  ['wsl_missing', 'WSL setup needed'],
]);
const PAGE_REFRESH_MS = 3000;

const UNPAIR_QUESTION = 'Unpair this computer? The connector stops and the token is deleted.';
const WSL_SET_UP_MESSAGE = 'WSL is set up. Restart Windows, then open korvane again.';
const PROXY_SAVED_MESSAGE = 'Saved. korvane restarts now.';
const PASSWORD_KEPT_PLACEHOLDER = 'saved (leave empty to keep)';
const PASSWORD_PLACEHOLDER = 'password';

const { invoke, listen } = window.__KORVANE__;

// Looked up at each use; a missing element means index.html and this script disagree.
function element_by_id(id) {
  const element = document.getElementById(id);
  if (!element) {
    throw new Error(`#${id} fehlt`);
  }
  return element;
}

function set_text(id, text) {
  element_by_id(id).textContent = text;
}

function show_error(id, error) {
  set_text(id, String(error));
}

async function refresh_page_status() {
  let report;
  try {
    report = await invoke('get_status');
  } catch (error) {
    show_error('pair-error', error);
    return;
  }
  render_status(report);
}

// A field the user is typing in keeps the typed text; the stored value comes back at the
// first refresh after it loses focus.
function fill_unless_focused(id, value) {
  const field = element_by_id(id);
  if (document.activeElement !== field) {
    field.value = value ?? '';
  }
}

// A label and its value that show only when there is something to say.
function show_row(label_id, value_id, text) {
  const shown = text ?? '';
  element_by_id(label_id).hidden = shown === '';
  const value = element_by_id(value_id);
  value.hidden = shown === '';
  value.textContent = shown;
}

function connector_line({ state, pid, restarts, last_error }) {
  const parts = [
    CONNECTOR_STATE_TEXTS.get(state) ?? '',
    pid ? `pid ${pid}` : '',
    restarts ? `${restarts} ${restarts === 1 ? 'restart' : 'restarts'}` : '',
    last_error ?? '',
  ];
  return parts.filter((part) => part !== '').join(', ');
}

function connector_class(state) {
  if (state === 'running') {
    return 'ok';
  }
  return state === 'broken' || state === 'wsl_missing' ? 'error' : '';
}

function render_status(report) {
  set_text('version', `v${report.version}`);
  element_by_id('pairing').hidden = report.paired;
  element_by_id('status').hidden = !report.paired;

  fill_unless_focused('proxy-url', report.proxy_url);
  fill_unless_focused('proxy-username', report.proxy_username);
  // The stored password never comes back: an empty field means "keep the stored one".
  const password = element_by_id('proxy-password');
  if (document.activeElement !== password && password.value === '') {
    password.placeholder = report.proxy_has_password ? PASSWORD_KEPT_PLACEHOLDER : PASSWORD_PLACEHOLDER;
  }
  if (typeof report.proxy_url === 'string' && report.proxy_url !== '') {
    element_by_id('proxy-box').open = true;
  }

  if (!report.paired) {
    return;
  }
  set_text('box-id', report.box_id ?? '');
  set_text('relay-url', report.relay_url ?? '');
  const connector = element_by_id('connector-state');
  connector.textContent = connector_line(report.connector);
  connector.className = connector_class(report.connector.state);
  element_by_id('setup-wsl').hidden = report.connector.state !== 'wsl_missing';
  set_text('config-path', report.config_path);
  show_row('wsl-target-label', 'wsl-target', report.wsl_target);
  show_row('update-label', 'update-note', report.update_note);
  element_by_id('autostart').checked = report.autostart === true;
  set_text('log', report.log_tail.join('\n'));
}

async function submit_pairing() {
  const input = element_by_id('pair-input');
  await invoke('pair', { input: input.value });
  input.value = '';
  await refresh_page_status();
}

async function unpair() {
  // The dialog plugin's confirm answers with a promise of the user's choice.
  if (await window.confirm(UNPAIR_QUESTION)) {
    await invoke('unpair');
    await refresh_page_status();
  }
}

async function save_proxy() {
  const or_null = (text) => (text === '' ? null : text);
  const password = element_by_id('proxy-password');
  await invoke('set_proxy', {
    url: or_null(element_by_id('proxy-url').value.trim()),
    username: or_null(element_by_id('proxy-username').value.trim()),
    password: or_null(password.value),
  });
  set_text('proxy-error', PROXY_SAVED_MESSAGE);
  password.value = '';
}

// A click empties the button's error line first and writes a failure into it.
function on_click(id, error_line, action) {
  element_by_id(id).addEventListener('click', async () => {
    set_text(error_line, '');
    try {
      await action();
    } catch (error) {
      show_error(error_line, error);
    }
  });
}

function command_then_refresh(command) {
  return async () => {
    await invoke(command);
    await refresh_page_status();
  };
}

on_click('pair-open-app', 'pair-error', () => invoke('open_web_window'));
on_click('pair-btn', 'pair-error', submit_pairing);
on_click('open-web', 'status-error', () => invoke('open_web_window'));
on_click('setup-wsl', 'status-error', async () => {
  await invoke('setup_wsl');
  window.alert(WSL_SET_UP_MESSAGE);
});
on_click('restart', 'status-error', command_then_refresh('restart_connector'));
on_click('check-update', 'status-error', command_then_refresh('check_update_now'));
on_click('open-log', 'status-error', () => invoke('open_log'));
on_click('unpair', 'status-error', unpair);
on_click('proxy-save', 'proxy-error', save_proxy);

// These two show no failure: the page has no line for them, and a refused autostart change is
// undone by the next refresh.
element_by_id('open-web-pair').addEventListener('click', (event) => {
  event.preventDefault();
  invoke('open_pairing_page').catch(console.error);
});
element_by_id('autostart').addEventListener('change', (event) => {
  invoke('set_autostart', { enabled: event.target.checked }).then(refresh_page_status, console.error);
});

try {
  await Promise.all([
    listen('korvane://paired', () => refresh_page_status()),
    listen('korvane://pair-error', (message) => show_error('pair-error', message)),
  ]);
} catch (error) {
  show_error('pair-error', error);
}
// Each status read asks WSL: a page that nobody sees (its window is hidden) lets the timer's
// calls pass, and refreshes at once when it is shown again.
function refresh_if_shown() {
  if (document.visibilityState !== 'hidden') {
    refresh_page_status();
  }
}
document.addEventListener('visibilitychange', refresh_if_shown);
refresh_page_status();
setInterval(refresh_if_shown, PAGE_REFRESH_MS);
