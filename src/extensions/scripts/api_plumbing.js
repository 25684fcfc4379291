// The start of both scripts the browser injects into extensions: the build joins this file in
// front of background_prelude.js and of page_shim.js (src/extensions/CMakeLists.txt). It opens
// the function scope each of them shares with it and closes, so nothing here reaches the
// extension's own globals, and holds the helpers both use to call the extension APIs and to
// answer their callers.
(function () {
  "use strict";

  // An extension API called in its callback form, as a promise.
  function call(fn, self, args) {
    return new Promise(function (ok, fail) {
      try {
        fn.apply(self, args.concat([function (value) {
          var error = chrome.runtime.lastError;
          if (error) fail(error);
          else ok(value);
        }]));
      } catch (e) {
        fail(e);
      }
    });
  }

  // A value later; a failure gives no value.
  function finish(callback, work) {
    var settled = Promise.resolve(work).catch(function () { return undefined; });
    if (typeof callback === "function") {
      settled.then(function (value) { callback(value); });
      return undefined;
    }
    return settled;
  }

