  // ---- Site panel -----------------------------------------------------------------------------

  // The site panel's data: requested for the active site tab, answered by the host's "siteInfo".
  // Only https addresses have a certificate to wait for.
  function requestSiteInfo() {
    const tab = activeTab();
    if (!isSiteTab(tab)) {
      siteInfo = null;
      closePanel();
      return;
    }
    const loading = tab.url.startsWith('https:');
    siteInfo = { url: tab.url, loading: loading };
    if (loading) send({ t: 'siteInfo', url: tab.url });
    if (panel === 'site') drawPanel();
  }

  // Host "siteInfo": kept only for the address the panel asked about.
  function receiveSiteInfo(msg) {
    if (!siteInfo || msg.url !== siteInfo.url) return;
    siteInfo = Object.assign({}, msg, { url: siteInfo.url, loading: false });
    delete siteInfo.t;
    if (panel === 'site') drawPanel();
  }
