  // ---- Host messages --------------------------------------------------------------------------

  const RECEIVERS = {
    state(msg) {
      state = normaliseState(msg);
      if (onboarding) {
        KV.applyLook(onboarding.settings);
        return;
      }
      render();
      settingsOnState();
    },
    action: (msg) => handleAction(msg.a),
    toast: (msg) => toast(msg.key),
    onboarding: () => startOnboarding(),
    snapshot(msg) {
      if (overlay !== 'float') return;
      if (typeof msg.src === 'string' && msg.src.startsWith('data:image/')) {
        el.shot.src = msg.src;
        const width = Number(msg.width);
        el.shot.style.width = Number.isFinite(width) && width > 0 ? width + 'px' : '';
        el.shot.hidden = false;
      }
      root.classList.remove('floating');
    },
    downloads(msg) {
      downloads = Array.isArray(msg.items) ? msg.items : [];
      renderDownloadsDot();
      if (panel === 'downloads') drawPanel();
    },
    history(msg) {
      history = Array.isArray(msg.items) ? msg.items : [];
      if (panel === 'history') drawPanel();
    },
    historyChanged() {
      if (panel !== 'history') return;
      const field = el.drawerBody.querySelector('input');
      send({ t: 'history', q: field ? field.value : '' });
    },
    extensions(msg) {
      exts = msg;
      // Installed extensions stay reachable (to be removed) on an engine that cannot run them.
      el.openExtensions.hidden = !msg.supported && !(Array.isArray(msg.installed) && msg.installed.length);
      if (panel === 'extensions') drawPanel();
      if (onboardingStepShown('extensions')) renderOnboarding(true);
    },
    importSources: (msg) => receiveImportSources(msg),
    importBusy: () => receiveImportBusy(),
    importDone: (msg) => receiveImportDone(msg),
    updateProgress: (msg) => receiveUpdateProgress(msg),
    suggest: (msg) => receiveSuggestions(msg),
    found: (msg) => receiveFound(msg),
    siteInfo: (msg) => receiveSiteInfo(msg),
    extPopout: (msg) => openPanel('ext:' + msg.slug, msg.url),
    extPopoutClose() {
      if (isExtensionPanel(panel)) closePanel();
    }
  };

  window.kv = {
    recv(msg) {
      if (!msg || typeof msg !== 'object') return;
      if (Object.prototype.hasOwnProperty.call(RECEIVERS, msg.t)) RECEIVERS[msg.t](msg);
    }
  };

  window.addEventListener('resize', () => renderTabs());
  if (window.matchMedia) {
    window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
      if (onboarding) KV.applyLook(onboarding.settings);
      else render();
    });
  }

  hydrateIcons();
  KV.translate();
  send({ t: 'ready' });
})();
