// The bridge the host injects into the page at document start (see host/bridge.hpp for the
// message shapes). The host puts the asset server's address, as a JSON string, in place of the
// one marker below; tests/bridge runs this very file against a stand-in message channel.
(function () {
  "use strict";
  if (window.__MORVALE__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.morvale;
  var assetBase = @ASSET_BASE@;
  var pending = new Map();
  var listeners = new Map();
  var nextId = 1;

  function settle(answer) {
    var call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value); else call.reject(answer.error);
  }

  function dispatchEvent(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (cb) {
      try { cb({ event: event, payload: payload }); } catch (e) { console.error(e); }
    });
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      if (!channel) { reject("The Morvale window bridge is not available"); return; }
      var id = nextId++;
      var bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        // The arguments travel as JSON text of their own, so the host can always read the id
        // and answer, even when it cannot read the arguments.
        var message = bytes ? { id: id, cmd: cmd, bytes: true }
                            : { id: id, cmd: cmd, args: JSON.stringify(args === undefined ? {} : args) };
        channel.postMessage(JSON.stringify(message));
      } catch (e) { pending.delete(id); reject(String(e)); }
    });
  }

  function listen(event, cb) {
    var set = listeners.get(event);
    if (!set) { set = new Set(); listeners.set(event, set); }
    set.add(cb);
    return function () { set.delete(cb); };
  }

  function convertFileSrc(path) { return assetBase + encodeURIComponent(path); }

  function fixed(name, value) {
    Object.defineProperty(window, name, { value: value, writable: false, configurable: false });
  }
  fixed("__morvale_receive", settle);
  fixed("__morvale_event", dispatchEvent);
  fixed("__MORVALE__", Object.freeze({ invoke: invoke, listen: listen, convertFileSrc: convertFileSrc }));
})();
