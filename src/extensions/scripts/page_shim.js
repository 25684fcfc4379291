// Runs in the top frame of an extension page shown in the browser's side panel, before the
// page's scripts. The panel is not a window of its own: opening a window asks the browser to
// show the extension's page in the panel or a web address in a tab, and closing the current
// window (or the page itself) closes the panel. It continues the scope api_plumbing.js opens
// (call, finish) and closes it.
  if (location.protocol !== "chrome-extension:" || window.top !== window) return;
  if (!window.chrome || !chrome.windows || !window.ipc) return;

  var windows = chrome.windows;
  var base = chrome.runtime.getURL("");
  var ownRemove = windows.remove;
  var ownGetCurrent = windows.getCurrent;
  var post = function (message) { window.ipc.postMessage(JSON.stringify(message)); };

  function resolve(url) {
    try {
      return new URL(url, base).href;
    } catch (e) {
      return "";
    }
  }

  function currentWindow() {
    return call(ownGetCurrent, windows, []).catch(function () { return undefined; });
  }

  windows.update = function (id, properties, callback) {
    return finish(callback, currentWindow());
  };

  windows.remove = function (id, callback) {
    var work = currentWindow().then(function (current) {
      if (current && current.id === id) post({ t: "extPopoutClose" });
      else return call(ownRemove, windows, [id]);
    }).catch(function () {}).then(function () { return undefined; });
    return finish(callback, work);
  };

  windows.create = function (options, callback) {
    if (typeof options === "function") {
      callback = options;
      options = undefined;
    }
    var url = options && options.url;
    if (Array.isArray(url)) url = url[0];
    var resolved = resolve(typeof url === "string" ? url : "");
    if (resolved.indexOf(base) === 0) post({ t: "extPopout", url: resolved });
    else if (/^https?:/.test(resolved)) post({ t: "extTab", url: resolved });
    return finish(callback, currentWindow());
  };

  window.close = function () { post({ t: "extPopoutClose" }); };
})();
