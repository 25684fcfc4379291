// Browser UI page: receives host messages through kv.recv and reports ready last.
window.kv = { recv: function (message) { window.kvLast = message; } };
window.ipc.postMessage(JSON.stringify({ t: "ready" }));
