// The page side of the command bridge, given to the top document of every page before the
// page's own scripts run.
//
//   window.__KORVANE__.invoke(command, args = {}) -> Promise
//     Calls a command of the program (a bare name such as "get_status") or an operation of the
//     framework or a plugin ("window:hide", "dialog:message", ...). Resolves with the JSON
//     answer; rejects with the error text (a string).
//   window.__KORVANE__.listen(event, handler) -> Promise<unlisten>
//     Registers handler(payload) for an event the program emits; the promise rejects with the
//     error text when the page may not listen. unlisten() removes the handler again.
//
// Underneath, the backend provides window.__KORVANE_IPC__(text) -> Promise<text>: the request
// is {"command": name, "args": object}, the reply {"value": answer} or {"error": text}. The
// program delivers events by calling window.__KORVANE_DISPATCH__(event, payload).
(() => {
  'use strict';
  if (window.__KORVANE__ || typeof window.__KORVANE_IPC__ !== 'function') {
    return;
  }
  const transport = window.__KORVANE_IPC__;
  // Per event name: its handlers, and the program's answer to the page's listen call.
  const listeners = new Map();

  function invoke(command, args = {}) {
    let request;
    try {
      request = JSON.stringify({ command: String(command), args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return Promise.resolve(transport(request)).then((text) => {
      const reply = JSON.parse(text);
      if (Object.prototype.hasOwnProperty.call(reply, 'error')) {
        throw String(reply.error);
      }
      return reply.value;
    });
  }

  async function listen(event, handler) {
    const name = String(event);
    if (typeof handler !== 'function') {
      throw 'listen: handler is not a function';
    }
    // The handler is in place before the program hears of the listener: an event it sends
    // together with its answer (one it kept for a page that was not loaded yet) finds it.
    let entry = listeners.get(name);
    if (!entry) {
      entry = { handlers: new Set([handler]), registered: null };
      listeners.set(name, entry);
      entry.registered = invoke('event:listen', { event: name });
    } else {
      entry.handlers.add(handler);
    }
    try {
      await entry.registered;
    } catch (error) {
      // A listener the program refused hears nothing.
      if (listeners.get(name) === entry) {
        listeners.delete(name);
      }
      throw error;
    }
    return async () => {
      if (listeners.get(name) !== entry || !entry.handlers.delete(handler) || entry.handlers.size > 0) {
        return;
      }
      listeners.delete(name);
      await invoke('event:unlisten', { event: name });
    };
  }

  function dispatch(event, payload) {
    for (const handler of [...(listeners.get(String(event))?.handlers ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  const fixed = { configurable: false, enumerable: false, writable: false };
  Object.defineProperty(window, '__KORVANE__', { ...fixed, value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, '__KORVANE_DISPATCH__', { ...fixed, value: dispatch });
})();
