  // ---- Onboarding ---------------------------------------------------------------------------

  const SHORTCUTS_ON_DONE = 9;
  const PRIVACY_SWITCHES = [
    ['settings.https', 'settings.httpsHint', 'https_upgrade'], ['settings.restore', '', 'restore_session'],
    ['settings.bookmarksBar', '', 'bookmarks_bar'], ['settings.favicons', '', 'favicons'],
    ['settings.clearOnExit', 'settings.clearOnExitHint', 'clear_on_exit']
  ];

  // The working settings show the language the page picks from the system while `ui_lang` is
  // empty; `systemLang` remembers that pick so finishing can keep the setting empty (following
  // the system) unless the user chose another language.
  function startOnboarding() {
    // A home page address still in its field belongs to the settings the onboarding starts from.
    if (settingsShown()) saveHomepageField();
    const settings = Object.assign({}, state.settings);
    const langs = Array.isArray(state.langs) && state.langs.length ? state.langs : undefined;
    const systemLang = settings.ui_lang ? '' : KV.pickLang('', langs);
    if (!settings.ui_lang) settings.ui_lang = systemLang;
    const steps = ['welcome', 'import', 'look', 'search', 'languages', 'privacy'];
    if (exts.supported === true) steps.push('extensions');
    steps.push('done');
    // Running before the panel and the settings page close, so the overlay stays "full" on the
    // way: a "none" between them would give the keyboard to the tab the onboarding then hides.
    onboarding = { step: 0, steps, chosen: [], settings, systemLang };
    closePanel();
    closeSettings();
    setBehindOnboarding(true);
    el.onboardingPage.hidden = false;
    renderOnboarding();
    syncOverlay(true);
    focusOnboardingNext();
  }

  // Everything the onboarding covers is inert while it runs, so Tab never walks the hidden bar.
  // That is what the settings page covers, and the settings page.
  function setBehindOnboarding(inert) {
    setBehindSettings(inert);
    el.settings.inert = inert;
  }

  keepTabWithin(el.onboardingPage);

  // The page is a modal dialog: the keyboard starts, and stays after each step change, on the
  // button that goes on, instead of falling back to the page behind.
  function focusOnboardingNext() {
    const next = el.onboardingPage.querySelector('.ob-actions .btn:last-child');
    if (next) next.focus();
  }

  function onboardingSettings() {
    const settings = Object.assign({}, onboarding.settings, { onboarded: true });
    if (onboarding.systemLang && settings.ui_lang === onboarding.systemLang) settings.ui_lang = '';
    return settings;
  }

  function finishOnboarding() {
    const settings = onboardingSettings();
    const extensions = onboarding.chosen.slice();
    onboarding = null;
    setBehindOnboarding(false);
    el.onboardingPage.hidden = true;
    el.onboardingPage.textContent = '';
    state = Object.assign({}, state, { settings });
    // The host resets its side when it handles "onboarded".
    overlay = 'none';
    el.layer.hidden = true;
    send({ t: 'onboarded', settings, extensions });
    render();
  }

  // The region of a language tag: a row of its language for its country, else one whose code
  // starts with the language, else the first of its language.
  function regionFor(tag) {
    const [base, country] = String(tag).toLowerCase().split('-');
    const rows = REGIONS.filter((row) => row[2] === base);
    const match = (country && rows.find((row) => row[1].toLowerCase() === country)) ||
      rows.find((row) => row[0].startsWith(base + '-')) || rows[0];
    return match ? match[0] : '';
  }

  function workingLang() {
    return onboarding.settings.ui_lang || KV.lang;
  }

  // The welcome grid: the interface languages first, then every other language by its own name.
  function onboardingLanguages() {
    const lang = workingLang();
    const twoLetter = LANGUAGES.filter((tag) => !tag.includes('-'));
    const rows = namedLanguages(twoLetter, lang);
    const langs = Array.isArray(state.langs) ? state.langs : [];
    const first = langs.map((code) => rows.find((row) => row.value === code)).filter(Boolean);
    const compare = compareIn(lang);
    const rest = rows.filter((row) => !langs.includes(row.value))
      .sort((a, b) => compare(a.second, b.second));
    return first.concat(rest);
  }

  function chooseLanguage(code) {
    const s = onboarding.settings;
    const langs = Array.isArray(state.langs) ? state.langs : [];
    if (langs.includes(code)) {
      s.ui_lang = code;
      s.content_lang = '';
    } else {
      s.content_lang = code;
    }
    const region = regionFor(code);
    if (region) s.region = region;
    const grid = el.onboardingPage.querySelector('.lang-grid');
    const filter = el.onboardingPage.querySelector('.lang-filter');
    const scroll = grid ? grid.scrollTop : 0;
    const text = filter ? filter.value : '';
    renderOnboarding(true);
    const again = el.onboardingPage.querySelector('.lang-grid');
    const field = el.onboardingPage.querySelector('.lang-filter');
    if (field) {
      field.value = text;
      filterList(again, text);
    }
    if (again) again.scrollTop = scroll;
  }

  function choiceButton(pressed, click) {
    const button = makeButton('choice');
    button.setAttribute('aria-pressed', String(!!pressed));
    button.addEventListener('click', click);
    return button;
  }

  function heading(key, text) {
    return [make('h1', 'display', KV.t(key)), make('p', 'ob-text', KV.t(text))];
  }

  function welcomeStep() {
    const s = onboarding.settings;
    const title = make('h1', 'display');
    // The heading's markup is escaped text with the product name set off.
    title.innerHTML = KV.escapeHtml(KV.t('onboarding.welcome')).replace('Korvel', '<em>Korvel</em>');
    const current = (s.content_lang || s.ui_lang || '').split('-')[0];
    const filter = make('input', 'field lang-filter');
    filter.type = 'search';
    filter.dir = 'auto';
    filter.placeholder = KV.t('language.search');
    const grid = make('div', 'lang-grid');
    for (const row of onboardingLanguages()) {
      const button = choiceButton(row.value === current, () => chooseLanguage(row.value));
      button.appendChild(make('strong', '', row.second));
      if (row.label.toLowerCase() !== row.second.toLowerCase()) button.appendChild(make('small', '', row.label));
      grid.appendChild(button);
    }
    filter.addEventListener('input', () => filterList(grid, filter.value));
    const langs = Array.isArray(state.langs) ? state.langs.length : 0;
    return [title, make('p', 'ob-text', KV.t('onboarding.welcomeText')),
            make('div', 'slabel', KV.t('onboarding.chooseLang')),
            make('div', 'shint', KV.t('onboarding.allLangsHint', { n: langs })), filter, grid];
  }

  function importStep() {
    const box = make('div', 'import-box');
    drawImportBox(box);
    return heading('onboarding.importTitle', 'onboarding.importText').concat([box]);
  }

  function themePreview(theme) {
    const preview = make('div', 'theme-preview ' + theme);
    preview.append(make('span', 'bar1'), make('span', 'bar2'), make('span', 'pane'));
    return preview;
  }

  function lookStep() {
    const s = onboarding.settings;
    const cards = make('div', 'theme-cards');
    for (const theme of ['dark', 'light', 'system']) {
      const on = (s.theme || 'dark') === theme;
      const button = choiceButton(on, () => { s.theme = theme; renderOnboarding(); });
      const caption = make('span', 'caption');
      caption.appendChild(make('span', '', KV.t('theme.' + theme)));
      if (on) caption.appendChild(iconNode('check'));
      button.append(themePreview(theme), caption);
      cards.appendChild(button);
    }
    return heading('onboarding.lookTitle', 'onboarding.lookText').concat([
      cards, make('div', 'slabel', KV.t('settings.accent')),
      swatches(s.accent, (accent) => { s.accent = accent; renderOnboarding(); })]);
  }

  function obSwitch(labelKey, hintKey, key) {
    const s = onboarding.settings;
    const row = settingRow(labelKey, hintKey, settingSwitch(s[key], (on) => { s[key] = on; }));
    row.classList.add('ob-switch');
    return row;
  }

  function searchStep() {
    const s = onboarding.settings;
    const left = make('div', 'ob-col');
    left.append(make('div', 'slabel', KV.t('settings.region')),
                picker(regionOptions(), s.region || 'wt-wt', 'region.search',
                       (region) => { s.region = region; renderOnboarding(); }));
    const right = make('div', 'ob-col');
    const duck = make('div', 'duck');
    duck.append(iconNode('duck'), make('span', '', KV.t('settings.engine')));
    right.append(duck, make('div', 'slabel', KV.t('settings.safe')),
                 segmented(['strict', 'moderate', 'off'], 'safe.', s.safe_search || 'moderate',
                           (v) => { s.safe_search = v; renderOnboarding(); }),
                 obSwitch('settings.suggestions', 'onboarding.suggestionsHint', 'suggestions'));
    const columns = make('div', 'ob-columns');
    columns.append(left, right);
    return heading('onboarding.searchTitle', 'onboarding.searchText').concat([columns]);
  }

  function languagesStep() {
    const s = onboarding.settings;
    return heading('onboarding.langTitle', 'onboarding.langText').concat([
      picker(contentLanguageOptions(), textOf(s.content_lang), 'language.search',
             (code) => { s.content_lang = code; renderOnboarding(); })]);
  }

  function privacyStep() {
    return heading('onboarding.privacyTitle', 'onboarding.privacyText')
      .concat(PRIVACY_SWITCHES.map(([label, hint, key]) => obSwitch(label, hint, key)));
  }

  function extensionsStep() {
    const catalog = extensionLists().catalog;
    const out = heading('onboarding.extTitle', 'onboarding.extText');
    if (!catalog.length) {
      out.push(extensionStatusState());
    } else {
      const list = make('div', 'ob-exts');
      for (const entry of catalog) {
        const chosen = onboarding.chosen.includes(entry.slug);
        const button = choiceButton(chosen, () => {
          const at = onboarding.chosen.indexOf(entry.slug);
          if (at >= 0) onboarding.chosen.splice(at, 1); else onboarding.chosen.push(entry.slug);
          renderOnboarding();
        });
        const text = make('span', 'choice-text');
        text.append(outsideText('strong', '', textOf(entry.name) || entry.slug),
                    outsideText('small', '', extensionSummary(entry)));
        button.append(extensionIcon(entry), text);
        if (chosen) button.appendChild(iconNode('check'));
        list.appendChild(button);
      }
      out.push(list);
    }
    out.push(make('div', 'shint', KV.t('extensions.note')));
    return out;
  }

  function doneStep() {
    return heading('onboarding.doneTitle', 'onboarding.doneText').concat([shortcutList(SHORTCUTS_ON_DONE)]);
  }

  const ONBOARDING_STEPS = {
    welcome: welcomeStep, import: importStep, look: lookStep, search: searchStep,
    languages: languagesStep, privacy: privacyStep, extensions: extensionsStep, done: doneStep
  };

  function onboardingActions() {
    const last = onboarding.step === onboarding.steps.length - 1;
    const row = make('div', 'ob-actions');
    if (onboarding.step > 0) {
      const back = pillButton('btn ghost', 'back', KV.t('onboarding.back'));
      back.addEventListener('click', () => { onboarding.step -= 1; renderOnboarding(); focusOnboardingNext(); });
      row.appendChild(back);
    }
    row.appendChild(make('span', 'spacer'));
    if (!last) {
      const skip = pillButton('btn ghost', '', KV.t('onboarding.skip'));
      skip.addEventListener('click', finishOnboarding);
      row.appendChild(skip);
    }
    const main = makeButton('btn');
    main.append(make('span', '', KV.t(last ? 'onboarding.finish' : 'onboarding.next')), iconNode('arrow'));
    main.addEventListener('click', () => {
      if (last) finishOnboarding();
      else { onboarding.step += 1; renderOnboarding(); focusOnboardingNext(); }
    });
    row.appendChild(main);
    return row;
  }

  function renderOnboarding(keepScroll) {
    if (!onboarding) return;
    KV.applyLook(onboarding.settings);
    const page = el.onboardingPage;
    const name = onboarding.steps[onboarding.step];
    page.textContent = '';
    page.appendChild(artwork(KV.space()));
    const column = make('div', 'ob-column');
    const top = make('div', 'ob-top');
    const brand = make('div', 'brand');
    const word = make('span', 'logo');
    word.appendChild(artwork(KV.wordmark()));
    brand.append(word, make('span', 'dot-label', 'Browser'));
    const dots = make('div', 'ob-dots');
    onboarding.steps.forEach((step, i) => dots.appendChild(make('span', i <= onboarding.step ? 'on' : '')));
    top.append(brand, dots);
    const cardBox = make('section', 'ob-card');
    cardBox.dataset.step = name;
    cardBox.appendChild(make('div', 'dot-label ob-eyebrow', KV.t('onboarding.step',
      { n: onboarding.step + 1, total: onboarding.steps.length })));
    cardBox.append(...ONBOARDING_STEPS[name]());
    column.append(top, cardBox, onboardingActions());
    page.appendChild(column);
    if (!keepScroll) centreChosen(page);
  }

  // Host messages during the onboarding redraw only the step that shows their data.
  function onboardingStepShown(name) {
    return !!onboarding && onboarding.steps[onboarding.step] === name;
  }
