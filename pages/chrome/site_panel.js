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

  const SITE_NAMES_SHOWN = 6;

  function siteStatusBlock(kind, icon, headingKey, host, textKey) {
    const block = make('div', 'site-status ' + kind);
    const box = make('span', 'site-icon');
    box.appendChild(iconNode(icon));
    const text = make('div', 'site-text');
    text.appendChild(make('div', 'site-heading', KV.t(headingKey)));
    if (host) text.appendChild(make('div', 'site-host', host));
    text.appendChild(make('div', 'site-note', KV.t(textKey)));
    block.append(box, text);
    return block;
  }

  // One fact of the certificate section: a label and one or two values, set as text.
  function siteFact(labelKey, value, options) {
    const opts = options || {};
    const fact = make('div', 'fact' + (opts.warn ? ' warn' : ''));
    fact.appendChild(make('div', 'fact-label', KV.t(labelKey)));
    fact.appendChild(opts.code ? make('code', 'fact-value', value) : outsideText('div', 'fact-value', value));
    if (opts.below) fact.appendChild(outsideText('div', 'fact-below', opts.below));
    return fact;
  }

  function siteNames(list) {
    const names = Array.isArray(list) ? list.filter((n) => typeof n === 'string') : [];
    if (!names.length) return '';
    const shown = names.slice(0, SITE_NAMES_SHOWN).join(', ');
    return names.length > SITE_NAMES_SHOWN ? shown + ' +' + (names.length - SITE_NAMES_SHOWN) : shown;
  }

  function certificateFacts(info, host, invalid) {
    const facts = [];
    if (typeof info.error === 'string') {
      facts.push(siteFact('site.error', info.error, { warn: true, code: true }));
      return facts;
    }
    const problem = textOf(info.problem);
    if (invalid && problem) facts.push(siteFact('site.problem', problem, { warn: true }));
    facts.push(siteFact('site.issuedTo', textOf(info.subject) || host,
                        { below: textOf(info.subjectOrg) }));
    const issuerOrg = textOf(info.issuerOrg);
    const issuer = textOf(info.issuer);
    facts.push(siteFact('site.issuedBy', issuerOrg || issuer,
                        { below: issuerOrg && issuer ? issuer : '' }));
    facts.push(siteFact('site.validity', KV.t('site.validRange', {
      from: longDate(Number(info.notBefore)), to: longDate(Number(info.notAfter)) })));
    const names = siteNames(info.sans);
    if (names) facts.push(siteFact('site.names', names));
    facts.push(siteFact('site.fingerprint', textOf(info.fingerprint), { code: true }));
    const connection = [textOf(info.protocol), textOf(info.cipher)].filter(Boolean).join(' · ');
    facts.push(siteFact('site.connection', connection));
    return facts;
  }

  function drawSite(body) {
    body.textContent = '';
    const tab = activeTab();
    if (!isSiteTab(tab)) return;
    const url = tab.url;
    const host = hostOf(url) || url;
    const https = url.startsWith('https:');
    const info = siteInfo && siteInfo.url === url ? siteInfo : { url: url, loading: https };
    // Secure only for a certificate the check passed on a page the engine loaded over TLS it
    // accepted; a probe that failed proved nothing. No verdict is shown while it runs.
    const checked = https && !info.loading;
    const secure = checked && info.valid === true && tab.secure === true;
    const invalid = checked && !secure;
    const kind = invalid ? 'invalid' : secure ? 'secure' : 'insecure';
    if (!https || checked) {
      body.appendChild(siteStatusBlock(kind, secure ? 'lock' : 'unlock',
                                       { invalid: 'site.invalid', secure: 'omnibox.secure',
                                         insecure: 'omnibox.insecure' }[kind],
                                       host, 'site.' + kind + 'Text'));
    }
    if (tab.private) {
      body.appendChild(siteStatusBlock('private', 'mask', 'site.private', '', 'site.privateText'));
    }
    if (!https) return;
    const section = make('section', 'certificate');
    section.appendChild(make('h3', '', KV.t('site.certificate')));
    if (info.loading) section.appendChild(make('div', 'fact', KV.t('site.loading')));
    else section.append(...certificateFacts(info, host, invalid));
    body.appendChild(section);
  }

  PANEL_VIEWS.site = drawSite;
