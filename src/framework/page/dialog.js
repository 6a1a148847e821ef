// The dialog plugin's page script: alert shows a native message box and returns at once;
// confirm shows a native question with OK and Cancel and returns a promise of the answer
// (true for OK), so a page must wait for it before it acts. Given only to pages whose window
// may call the dialog plugin.
(() => {
  'use strict';
  const bridge = window.__KORVANE__;
  if (!bridge) {
    return;
  }
  const text = (message) => (message === undefined ? '' : String(message));
  window.alert = (message) => {
    bridge.invoke('dialog:message', { message: text(message), kind: 'info', buttons: 'ok' })
      .catch((error) => console.error(error));
  };
  window.confirm = (message) =>
    bridge.invoke('dialog:message', { message: text(message), kind: 'warning', buttons: 'ok_cancel' })
      .then((answer) => answer === true);
})();
