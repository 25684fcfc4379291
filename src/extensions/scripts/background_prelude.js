// Runs first in an extension's background worker, before the extension's own script. The
// browser has no extension windows or tabs of its own: a window or tab the worker opens is
// shown by the browser instead (the extension's pages in the side panel, web addresses in a
// tab), and closing the extension's window closes the side panel. Only this worker's `chrome`
// object is changed. It continues the scope api_plumbing.js opens (call, finish) and closes it.
  if (typeof chrome === "undefined" || !chrome.runtime || typeof chrome.runtime.getURL !== "function") return;

  var UI_PAGE = "https://korvel.localhost/chrome.html";
  var base = chrome.runtime.getURL("");

  function resolve(url) {
    try {
      return new URL(url, base).href;
    } catch (e) {
      return url == null ? "" : String(url);
    }
  }

  // The first address of a window's options (a text or a list); undefined for none.
  function firstUrl(options) {
    var url = options && options.url;
    if (Array.isArray(url)) url = url[0];
    return url == null ? undefined : url;
  }

  // Posts the message in every tab of the browser's own UI page, which hands it to the browser.
  function tell(message) {
    var text = JSON.stringify(message);
    Promise.resolve().then(function () {
      return call(chrome.tabs.query, chrome.tabs, [{ url: UI_PAGE }]);
    }).then(function (tabs) {
      (tabs || []).forEach(function (tab) {
        call(chrome.scripting.executeScript, chrome.scripting, [{
          target: { tabId: tab.id },
          world: "MAIN",
          func: function (body) {
            if (window.ipc) window.ipc.postMessage(body);
          },
          args: [text],
        }]).catch(function () {});
      });
    }).catch(function () {});
  }

  function show(url) {
    var resolved = resolve(url);
    if (resolved.indexOf(base) === 0) tell({ t: "extPopout", url: resolved });
    else if (/^https?:/.test(resolved)) tell({ t: "extTab", url: resolved });
  }

  function substituteTab(url) {
    var tab = { id: -1, windowId: -1, index: 0, active: true };
    if (url !== undefined) tab.url = url;
    return tab;
  }

  function substituteWindow(options) {
    var url = options ? resolve(firstUrl(options) === undefined ? "" : firstUrl(options)) : undefined;
    return {
      id: -1, focused: true, top: 0, left: 0,
      width: (options && options.width) || 380,
      height: (options && options.height) || 630,
      incognito: false, type: "popup", state: "normal", alwaysOnTop: false,
      tabs: [substituteTab(url)],
    };
  }

  // A value now: to the callback when there is one, else as a promise.
  function complete(callback, value) {
    if (typeof callback === "function") {
      callback(value);
      return undefined;
    }
    return Promise.resolve(value);
  }

  var windows = chrome.windows;
  if (windows && typeof windows.create === "function") {
    var ownRemove = windows.remove;
    var ownUpdate = windows.update;
    var ownGet = windows.get;

    // Whether one of the window's tabs shows a page of this extension.
    var showsExtension = function (id) {
      return call(ownGet, windows, [id, { populate: true }]).then(function (window) {
        return !!(window && Array.isArray(window.tabs) && window.tabs.some(function (tab) {
          return typeof tab.url === "string" && tab.url.indexOf(base) === 0;
        }));
      });
    };

    windows.create = function (options, callback) {
      if (typeof options === "function") {
        callback = options;
        options = undefined;
      }
      var url = firstUrl(options);
      if (url !== undefined) show(url);
      return complete(callback, substituteWindow(options));
    };

    windows.remove = function (id, callback) {
      var work = id === -1
        ? Promise.resolve(tell({ t: "extPopoutClose" }))
        : showsExtension(id).then(function (own) {
          if (own) tell({ t: "extPopoutClose" });
          else return call(ownRemove, windows, [id]);
        });
      return finish(callback, work.then(function () { return undefined; }));
    };

    windows.update = function (id, properties, callback) {
      var work = id === -1
        ? Promise.resolve(substituteWindow())
        : showsExtension(id).then(function (own) {
          return own ? call(ownGet, windows, [id]) : call(ownUpdate, windows, [id, properties]);
        });
      return finish(callback, work);
    };
  }

  if (chrome.tabs && typeof chrome.tabs.create === "function") {
    chrome.tabs.create = function (properties, callback) {
      var url = properties && properties.url != null ? properties.url : undefined;
      if (url !== undefined) show(url);
      return complete(callback, substituteTab(url === undefined ? undefined : resolve(url)));
    };
  }
})();
