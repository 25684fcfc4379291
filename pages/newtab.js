// New-tab page: keeps the data it was served with and takes refreshes from the host.
window.__korvelRefresh = function (data) { window.NEWTAB = data; };
