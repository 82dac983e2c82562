#include <nlohmann/json.hpp>

#include "webview/bridge.h"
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

__PAGE_API__  Object.defineProperty(window, '__PELLIX__', { value: makePellixApi(invoke, listen, '/.pellix/asset/') });
})();
)JS";

}  // namespace

std::string loopback_bridge_script(std::string_view token) {
    std::string script(kScript);
    const std::string_view api = "__PAGE_API__";
    script.replace(script.find(api), api.size(), page_api_script());
    const std::string_view marker = "__TOKEN__";
    script.replace(script.find(marker), marker.size(), nlohmann::json(std::string(token)).dump());
    return script;
}

}  // namespace pellix::webview::loopback
