// The URL opener's page script: a primary-button click that no page handler cancelled, without
// Meta or Alt, on a link that opens a new tab (target _blank, or Ctrl or Shift held) to an
// http, https, mailto or tel address is cancelled and the address goes to the system's
// default handler. Given only to pages whose window may call the opener.
(() => {
  'use strict';
  const bridge = window.__KORVANE__;
  if (!bridge) {
    return;
  }
  const SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link || !(link.target === '_blank' || event.ctrlKey || event.shiftKey)) {
      return;
    }
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch {
      return;
    }
    if (!SCHEMES.has(url.protocol)) {
      return;
    }
    event.preventDefault();
    bridge.invoke('opener:open_url', { url: url.href }).catch((error) => console.error(error));
  });
})();
