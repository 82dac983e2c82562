#include <nlohmann/json.hpp>

#include "webview/loopback/loopback_host.h"

namespace pellix::webview::loopback {

namespace {

// The same `window.__PELLIX__` as the desktop window's bridge (see webview/bridge.h), over HTTP:
// calls are POSTs to /invoke/<command>, events arrive through one EventSource on /events.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.__PELLIX__) return;
  const token = __TOKEN__;
  const listeners = new Map();
  let nextListener = 1;
  let source = null;
  const subscribed = new Set();

  function deliver(name, text) {
    const list = listeners.get(name);
    if (!list) return;
    const payload = JSON.parse(text);
    for (const entry of [...list]) {
      try { entry.handler({ event: name, id: entry.id, payload }); } catch (error) { console.error(error); }
    }
  }

  function subscribe(name) {
    if (!source) source = new EventSource('/events?token=' + encodeURIComponent(token));
    if (subscribed.has(name)) return;
    subscribed.add(name);
    source.addEventListener(name, (event) => deliver(name, event.data));
  }

  async function invoke(cmd, args) {
    const binary = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    let response;
    try {
      response = await fetch('/invoke/' + encodeURIComponent(String(cmd)), {
        method: 'POST',
        headers: { 'X-Pellix-Token': token, 'Content-Type': binary ? 'application/octet-stream' : 'application/json' },
        body: binary ? args : JSON.stringify(args === undefined ? {} : args),
      });
    } catch (error) {
      throw String(error);
    }
    if (!response.ok) throw 'test host refused the call: ' + response.status;
    const answer = await response.json();
    if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
    throw answer.error;
  }

  function listen(name, handler) {
    const id = nextListener++;
    const list = listeners.get(name) || [];
    list.push({ id, handler });
    listeners.set(name, list);
    subscribe(name);
    return () => {
      const current = listeners.get(name);
      if (!current) return;
      const index = current.findIndex((entry) => entry.id === id);
      if (index >= 0) current.splice(index, 1);
    };
  }

  const win = (op) => (args) => invoke('window:' + op, args || {});
  Object.defineProperty(window, '__PELLIX__', { value: Object.freeze({
    isShell: true,
    invoke,
    listen,
    convertFileSrc(path) { return '/.pellix/asset/' + encodeURIComponent(String(path)); },
    openUrl(url) { return invoke('opener:open_url', { url: String(url) }); },
    window: Object.freeze({
      minimize: win('minimize'),
      maximize: win('maximize'),
      unmaximize: win('unmaximize'),
      toggleMaximize: win('toggle_maximize'),
      close: win('close'),
      startDragging: win('start_dragging'),
      setFullscreen: (fullscreen) => invoke('window:set_fullscreen', { fullscreen: !!fullscreen }),
      setSize: (width, height) => invoke('window:set_size', { width, height }),
      setPosition: (x, y) => invoke('window:set_position', { x, y }),
      innerSize: win('inner_size'),
      outerPosition: win('outer_position'),
      isMaximized: win('is_maximized'),
      isFullscreen: win('is_fullscreen'),
      isVisible: win('is_visible'),
      isMinimized: win('is_minimized'),
    }),
  }) });
})();
)JS";

}  // namespace

std::string loopback_bridge_script(std::string_view token) {
    std::string script(kScript);
    const std::string_view marker = "__TOKEN__";
    script.replace(script.find(marker), marker.size(), nlohmann::json(std::string(token)).dump());
    return script;
}

}  // namespace pellix::webview::loopback
