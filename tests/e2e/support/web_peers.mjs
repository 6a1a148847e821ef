// The web peers of the end-to-end tests, on 127.0.0.1 only: a site with the pages a remote
// window shows, and a forwarding HTTP proxy (with CONNECT tunnels for HTTPS) that asks for
// Basic authentication. Both
// record what they get and show it at GET /__requests.
//
//   node web_peers.mjs site PORT_FILE
//   node web_peers.mjs proxy PORT_FILE USER PASSWORD
//
// Once it listens, the port it got is in PORT_FILE (written whole, then renamed into place).
// SIGTERM ends it.

import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';

const HOST = '127.0.0.1';
const [role, portFile, user, password] = process.argv.slice(2);
const recorded = [];

function html(body) {
  return `<!doctype html><html lang="de"><head><meta charset="UTF-8"><title>Fern</title></head><body>${body}</body></html>`;
}

function sitePage(request, url) {
  const port = request.socket.localPort;
  switch (url.pathname) {
    case '/start':
      // A program command from a remote page, a forged call from a frame of another origin,
      // a link to another host and one that asks for a new window.
      return html(`<h1>Fernseite</h1><p id="acl">Aufruf steht aus</p>
<p><a href="http://localhost:${port}/elsewhere">Anderswo</a></p>
<p><a href="http://127.0.0.1:${port}/popup" target="_blank">Neues Fenster</a></p>
<p><a href="/private">Geschuetzt</a></p>
<iframe title="Rahmen" src="http://localhost:${port}/frame"></iframe>
<script>
window.__KORVANE__.invoke('echo', { text: 'fern' }).then(
  () => { document.getElementById('acl').textContent = 'Aufruf erlaubt'; },
  (error) => { document.getElementById('acl').textContent = 'Aufruf abgelehnt: ' + error; });
</script>`);
    case '/frame':
      return html(`<p id="frame">Rahmen wartet</p><script>
const show = (text) => { document.getElementById('frame').textContent = text; };
window.webkit.messageHandlers.korvane
  .postMessage('0000\\n{"command":"echo","args":{"text":"gefaelscht"}}')
  .then(() => show('Rahmen angenommen'), (error) => show('Rahmen abgewiesen: ' + error));
</script>`);
    default:
      return html(`<h1>Seite ${url.pathname}</h1>`);
  }
}

function site(request, response) {
  const url = new URL(request.url, `http://${request.headers.host}`);
  if (url.pathname === '/__requests') {
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(JSON.stringify(recorded));
    return;
  }
  recorded.push({ path: url.pathname, headers: request.headers });
  if (url.pathname === '/private' && !request.headers.authorization) {
    response.writeHead(401, { 'www-authenticate': 'Basic realm="fern"', 'content-type': 'text/html' });
    response.end(html('<p>Anmeldung noetig</p>'));
    return;
  }
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  response.end(sitePage(request, url));
}

function proxy(request, response) {
  if (request.url === '/__requests') {
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(JSON.stringify(recorded));
    return;
  }
  const expected = 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');
  const signedIn = request.headers['proxy-authorization'] === expected;
  recorded.push({ url: request.url, signedIn });
  if (!signedIn) {
    response.writeHead(407, { 'proxy-authenticate': 'Basic realm="probe-proxy"' });
    response.end();
    return;
  }
  const target = new URL(request.url);
  const headers = { ...request.headers };
  delete headers['proxy-authorization'];
  const upstream = http.request(
    { host: target.hostname, port: target.port, path: target.pathname + target.search, method: request.method, headers },
    (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    },
  );
  upstream.on('error', () => {
    response.writeHead(502);
    response.end();
  });
  request.pipe(upstream);
}

// HTTPS goes through the proxy as a tunnel (CONNECT host:port), signed in like the rest.
function tunnel(request, socket, head) {
  const expected = 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');
  const signedIn = request.headers['proxy-authorization'] === expected;
  recorded.push({ url: `CONNECT ${request.url}`, signedIn, headers: request.headers });
  if (!signedIn) {
    socket.end('HTTP/1.1 407 Proxy Authentication Required\r\n' +
      'Proxy-Authenticate: Basic realm="probe-proxy"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    return;
  }
  const [host, port] = request.url.split(':');
  const upstream = net.connect(Number(port), host, () => {
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    upstream.write(head);
    upstream.pipe(socket);
    socket.pipe(upstream);
  });
  upstream.on('error', () => socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n'));
  socket.on('error', () => upstream.destroy());
}

const server = http.createServer(role === 'proxy' ? proxy : site);
if (role === 'proxy') {
  server.on('connect', tunnel);
}
server.listen(0, HOST, () => {
  fs.writeFileSync(`${portFile}.new`, String(server.address().port));
  fs.renameSync(`${portFile}.new`, portFile);
});
process.on('SIGTERM', () => process.exit(0));
