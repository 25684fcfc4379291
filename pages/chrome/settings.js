  // ---- Settings page ------------------------------------------------------------------------

  const SETTINGS_SECTIONS = [
    ['general', 'sliders'], ['import', 'folder'], ['appearance', 'palette'], ['search', 'search'],
    ['languages', 'language'], ['privacy', 'shield'], ['shortcuts', 'keyboard'], ['about', 'info']
  ];
  const UPDATE_ERROR_CHARS = 80;
  let settingsSection = 'general';
  // The clear-data choices are not settings: they live as long as the page.
  const clearChoices = { history: true, site: false, downloads: true };

  function settingsShown() {
    return !el.settings.hidden;
  }

  // The page covers the whole window: what it covers is inert while it shows, and Tab stays in it.
  function setBehindSettings(inert) {
    for (const node of [el.bar, el.layer, el.context]) node.inert = inert;
  }
  keepTabWithin(el.settings);

  function openSettings(section) {
    if (section && SETTINGS_SECTIONS.some(([name]) => name === section)) settingsSection = section;
    // Shown before the drawer closes, so the overlay goes straight to "full": a "none" on the way
    // would give the keyboard to the tab the page then hides.
    el.settings.hidden = false;
    setBehindSettings(true);
    closePanel();
    closeSuggest();
    if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
    renderSettings();
    syncOverlay(true);
    const current = el.settings.querySelector('.snav [aria-current="page"]');
    if (current) current.focus();
  }

  function closeSettings() {
    if (el.settings.hidden) return false;
    hideSettings();
    syncOverlay(false);
    return true;
  }

  // Hides the page for what shows instead; that caller then sets the overlay once.
  function hideSettings() {
    saveHomepageField();
    el.settings.hidden = true;
    setBehindSettings(false);
  }

  // Merges the patch into the page's copy, shows the look at once and sends the whole record.
  function saveSettings(patch) {
    const merged = Object.assign({}, state.settings, patch);
    state = Object.assign({}, state, { settings: merged });
    KV.applyLook(merged);
    send({ t: 'settings', settings: merged });
  }

  // The home page is saved when the field commits, loses the focus or the page closes, so an
  // address typed and left with Escape is not lost; an unchanged text sends nothing.
  function saveHomepageField() {
    const field = el.settings.querySelector('#set-homepage');
    if (!field) return;
    const text = field.value.trim();
    if (text !== textOf(state.settings.homepage)) saveSettings({ homepage: text });
  }

  function settingRow(labelKey, hintKey, control) {
    const row = make('div', 'srow-setting');
    const text = make('div', 'stext');
    text.appendChild(make('div', 'slabel', KV.t(labelKey)));
    if (hintKey) text.appendChild(make('div', 'shint', KV.t(hintKey)));
    row.append(text, control);
    return row;
  }

  function switchRow(labelKey, hintKey, key) {
    return settingRow(labelKey, hintKey,
                      settingSwitch(state.settings[key], (on) => saveSettings({ [key]: on })));
  }

  function card(headingKey, ...rows) {
    const box = make('section', 'card');
    if (headingKey) box.appendChild(make('h3', 'card-head', KV.t(headingKey)));
    box.append(...rows);
    return box;
  }

  function redrawAfter(patch) {
    saveSettings(patch);
    renderSettings();
  }

  function generalSection() {
    const home = make('input', 'field');
    home.id = 'set-homepage';
    home.type = 'url';
    home.dir = 'ltr';
    home.spellcheck = false;
    home.placeholder = 'https://';
    home.value = textOf(state.settings.homepage);
    home.addEventListener('change', saveHomepageField);
    home.addEventListener('blur', saveHomepageField);
    const zoom = make('select', 'field select');
    const stored = Number.isFinite(state.settings.default_zoom) ? state.settings.default_zoom : 1;
    for (const value of ZOOM_CHOICES) {
      const option = make('option', '', Math.round(value * 100) + '%');
      option.value = String(value);
      option.selected = Math.abs(value - stored) < 0.001;
      zoom.appendChild(option);
    }
    if (!ZOOM_CHOICES.some((v) => Math.abs(v - stored) < 0.001)) zoom.selectedIndex = -1;
    zoom.addEventListener('change', () => saveSettings({ default_zoom: Number(zoom.value) }));
    return [card('', settingRow('settings.homepage', 'settings.homepageHint', home),
                 switchRow('settings.restore', '', 'restore_session'),
                 switchRow('settings.bookmarksBar', '', 'bookmarks_bar'),
                 settingRow('settings.zoom', '', zoom))];
  }

  function importSection() {
    const box = make('div', 'import-box');
    drawImportBox(box);
    return [card('', box)];
  }

  function appearanceSection() {
    const s = state.settings;
    return [card('',
      settingRow('settings.theme', '', segmented(['dark', 'light', 'system'], 'theme.', s.theme || 'dark',
                                                 (theme) => redrawAfter({ theme }))),
      settingRow('settings.accent', '', swatches(s.accent, (accent) => redrawAfter({ accent }))),
      switchRow('settings.favicons', '', 'favicons'))];
  }

  function searchSection() {
    const s = state.settings;
    const engine = make('div', 'duck');
    engine.append(iconNode('duck'), make('span', '', KV.t('settings.engine')));
    return [engine,
      card('', settingRow('settings.safe', '', segmented(['strict', 'moderate', 'off'], 'safe.',
                                                          s.safe_search || 'moderate',
                                                          (v) => redrawAfter({ safe_search: v }))),
           switchRow('settings.suggestions', '', 'suggestions')),
      card('settings.region', picker(regionOptions(), s.region || 'wt-wt', 'region.search',
                                     (region) => redrawAfter({ region })))];
  }

  function languagesSection() {
    const s = state.settings;
    return [
      card('settings.uiLang', picker(uiLanguageOptions(), KV.lang, 'language.search',
                                     (ui_lang) => redrawAfter({ ui_lang }))),
      card('settings.contentLang', picker(contentLanguageOptions(), textOf(s.content_lang),
                                          'language.search', (content_lang) => redrawAfter({ content_lang })))];
  }

  function clearSwitchRow(labelKey, hintKey, key) {
    return settingRow(labelKey, hintKey, settingSwitch(clearChoices[key], (on) => { clearChoices[key] = on; }));
  }

  function privacySection() {
    const clear = pillButton('btn danger', 'trash', KV.t('settings.clearButton'));
    clear.dataset.action = 'clearData';
    const actions = make('div', 'card-actions');
    actions.appendChild(clear);
    return [
      card('', switchRow('settings.https', 'settings.httpsHint', 'https_upgrade'),
           switchRow('settings.clearOnExit', 'settings.clearOnExitHint', 'clear_on_exit')),
      card('settings.clearNow', clearSwitchRow('settings.clearHistory', '', 'history'),
           clearSwitchRow('settings.clearSite', 'settings.clearSiteHint', 'site'),
           clearSwitchRow('settings.clearDownloads', '', 'downloads'), actions)];
  }

  // Erasing asks first, as the history panel does.
  function clearData() {
    const chosen = Object.assign({}, clearChoices);
    const onlyHistory = chosen.history && !chosen.site && !chosen.downloads;
    ask({ text: KV.t(onlyHistory ? 'history.confirmClear' : 'settings.clearConfirm'),
          confirmKey: 'settings.clearButton', danger: true })
      .then((yes) => { if (yes) send(Object.assign({ t: 'clearData' }, chosen)); });
  }

  function aboutSection() {
    const head = make('div', 'about');
    const markBox = make('span', 'mark-box');
    markBox.appendChild(artwork(KV.mark()));
    const names = make('div', 'about-names');
    const word = make('span', 'logo');
    word.appendChild(artwork(KV.wordmark()));
    names.append(word, make('span', 'dot-label', 'Browser'),
                 make('div', 'shint', KV.t('settings.version', { v: textOf(state.version) })));
    head.append(markBox, names);
    const again = pillButton('btn ghost small', '', KV.t('settings.onboardingButton'));
    again.dataset.action = 'onboarding';
    return [card('', head, settingRow('settings.onboarding', '', again)), updateCard()];
  }

  function updateState() {
    return state.update && typeof state.update.status === 'string' ? state.update : { status: 'idle' };
  }

  // The status text, the bar while downloading and the action of the update card.
  function updateStatusRow() {
    const u = updateState();
    const row = make('div', 'srow-setting update-status');
    const text = make('div', 'stext');
    let action = null;
    const check = () => {
      const b = pillButton('btn ghost small', 'reload', KV.t('update.check'));
      b.dataset.action = 'updateCheck';
      return b;
    };
    const v = { v: textOf(u.version) };
    const total = Number(u.total);
    const percent = total > 0 ? Math.min(100, Math.floor(Number(u.received) * 100 / total) || 0) : 0;
    let key = 'update.checking';
    let vars = null;
    if (u.status === 'none') {
      key = 'update.none';
      action = check();
    } else if (u.status === 'available') {
      key = u.managed ? 'update.managed' : 'update.available';
      vars = v;
      action = pillButton('btn small', 'download', KV.t(u.managed ? 'update.download' : 'update.install'));
      action.dataset.action = u.managed ? 'updateDownload' : 'updateInstall';
    } else if (u.status === 'downloading') {
      key = 'update.downloading';
      vars = { p: percent };
    } else if (u.status === 'ready') {
      key = 'update.ready';
      vars = v;
      action = pillButton('btn small', '', KV.t('update.restart'));
      action.dataset.action = 'restart';
    } else if (u.status === 'error') {
      key = 'update.error';
      vars = { e: textOf(u.error).slice(0, UPDATE_ERROR_CHARS) };
      action = check();
    }
    text.appendChild(make('div', 'slabel', KV.t(key, vars)));
    if (u.status === 'downloading') {
      const bar = make('div', 'progress');
      const fill = make('div', 'fill');
      fill.style.width = percent + '%';
      bar.appendChild(fill);
      text.appendChild(bar);
    }
    row.appendChild(text);
    if (action) row.appendChild(action);
    return row;
  }

  function updateCard() {
    if (updateState().status === 'store') {
      return card('update.title', make('div', 'srow-setting', KV.t('update.store')));
    }
    return card('update.title', updateStatusRow(),
                switchRow('update.auto', 'update.autoHint', 'auto_update'));
  }

  // Host "updateProgress": only the status row is replaced, so focus elsewhere stays.
  function receiveUpdateProgress(msg) {
    const u = Object.assign({}, updateState(), { received: msg.received, total: msg.total });
    state = Object.assign({}, state, { update: u });
    if (!settingsShown() || settingsSection !== 'about') return;
    const row = el.settings.querySelector('.update-status');
    if (row) row.replaceWith(updateStatusRow());
  }

  // Artwork markup is the page's own constant SVG.
  function artwork(markup) {
    const t = document.createElement('template');
    t.innerHTML = markup;
    return t.content;
  }

  function sectionContent(name) {
    const draw = {
      general: generalSection, import: importSection, appearance: appearanceSection,
      search: searchSection, languages: languagesSection, privacy: privacySection,
      shortcuts: () => [card('', shortcutList())], about: aboutSection
    }[name];
    return draw ? draw() : [];
  }

  function settingsNav() {
    const nav = make('nav', 'snav');
    const brand = make('div', 'brand');
    const word = make('span', 'logo');
    word.appendChild(artwork(KV.wordmark()));
    brand.append(word, make('span', 'dot-label', 'Browser'));
    nav.appendChild(brand);
    for (const [name, icon] of SETTINGS_SECTIONS) {
      const button = makeButton('snav-item');
      button.append(iconNode(icon), make('span', '', KV.t('settings.' + name)));
      if (name === settingsSection) button.setAttribute('aria-current', 'page');
      button.addEventListener('click', () => {
        settingsSection = name;
        const status = state.update && state.update.status;
        if (name === 'about' && (!status || status === 'idle')) send({ t: 'updateCheck' });
        renderSettings();
        const again = el.settings.querySelector('.snav [aria-current="page"]');
        if (again) again.focus();
      });
      nav.appendChild(button);
    }
    return nav;
  }

  function restartBanner() {
    const banner = make('div', 'banner');
    const now = pillButton('btn small', '', KV.t('settings.restartNow'));
    now.dataset.action = 'restart';
    banner.append(iconNode('info'), make('span', '', KV.t('settings.restart')), now);
    return banner;
  }

  function settingsControls() {
    return [...el.settings.querySelectorAll('button, input, select, textarea, [tabindex]')];
  }

  // A redraw gives the keyboard back to the control at the same place, so a state that arrives
  // while the user walks the page with Tab does not drop the focus to the page behind.
  function renderSettings() {
    const page = el.settings;
    const scroll = page.scrollTop;
    const focusAt = page.contains(document.activeElement) ? settingsControls().indexOf(document.activeElement) : -1;
    page.textContent = '';
    page.appendChild(artwork(KV.space()));
    const close = iconButton('close', 'panel.close', 'tool close-page');
    close.dataset.action = 'closeSettings';
    const frame = make('div', 'sframe');
    const content = make('main', 'scontent');
    const heading = make('h1', 'display', KV.t('settings.' + settingsSection));
    content.append(heading, make('p', 'sintro', KV.t('settings.' + settingsSection + 'Text')));
    if (state.restartNeeded === true) content.appendChild(restartBanner());
    content.append(...sectionContent(settingsSection));
    frame.append(settingsNav(), content);
    page.append(close, frame);
    page.scrollTop = scroll;
    centreChosen(page);
    const again = focusAt >= 0 ? settingsControls()[focusAt] : null;
    if (again) again.focus({ preventScroll: true });
  }

  // A state redraws the open page unless a field in it is being edited.
  function settingsOnState() {
    if (!settingsShown()) return;
    const focused = document.activeElement;
    if (focused && el.settings.contains(focused) && focused.matches('input, select')) return;
    renderSettings();
  }
