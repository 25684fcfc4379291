  // ---- Choice lists shared by the settings page and the onboarding --------------------------

  // Search regions: [code, label, language]. A two-capital-letter label is a country code shown
  // by its localised name; any other label is shown as written.
  const REGIONS = [
    ['wt-wt', '', ''], ['xa-ar', 'Arabia', 'ar'], ['xa-en', 'Arabia', 'en'], ['ar-es', 'AR', 'es'],
    ['au-en', 'AU', 'en'], ['at-de', 'AT', 'de'], ['be-fr', 'BE', 'fr'], ['be-nl', 'BE', 'nl'],
    ['br-pt', 'BR', 'pt'], ['bg-bg', 'BG', 'bg'], ['ca-en', 'CA', 'en'], ['ca-fr', 'CA', 'fr'],
    ['ct-ca', 'Catalunya', 'ca'], ['cl-es', 'CL', 'es'], ['cn-zh', 'CN', 'zh'], ['co-es', 'CO', 'es'],
    ['hr-hr', 'HR', 'hr'], ['cz-cs', 'CZ', 'cs'], ['dk-da', 'DK', 'da'], ['ee-et', 'EE', 'et'],
    ['fi-fi', 'FI', 'fi'], ['fr-fr', 'FR', 'fr'], ['de-de', 'DE', 'de'], ['gr-el', 'GR', 'el'],
    ['hk-tzh', 'HK', 'zh'], ['hu-hu', 'HU', 'hu'], ['in-en', 'IN', 'en'], ['id-id', 'ID', 'id'],
    ['id-en', 'ID', 'en'], ['ie-en', 'IE', 'en'], ['il-he', 'IL', 'he'], ['it-it', 'IT', 'it'],
    ['jp-jp', 'JP', 'ja'], ['kr-kr', 'KR', 'ko'], ['lv-lv', 'LV', 'lv'], ['lt-lt', 'LT', 'lt'],
    ['xl-es', 'Latinoamérica', 'es'], ['my-ms', 'MY', 'ms'], ['my-en', 'MY', 'en'], ['mx-es', 'MX', 'es'],
    ['nl-nl', 'NL', 'nl'], ['nz-en', 'NZ', 'en'], ['no-no', 'NO', 'nb'], ['pe-es', 'PE', 'es'],
    ['ph-en', 'PH', 'en'], ['ph-tl', 'PH', 'tl'], ['pl-pl', 'PL', 'pl'], ['pt-pt', 'PT', 'pt'],
    ['ro-ro', 'RO', 'ro'], ['ru-ru', 'RU', 'ru'], ['sg-en', 'SG', 'en'], ['sk-sk', 'SK', 'sk'],
    ['sl-sl', 'SI', 'sl'], ['za-en', 'ZA', 'en'], ['es-es', 'ES', 'es'], ['se-sv', 'SE', 'sv'],
    ['ch-de', 'CH', 'de'], ['ch-fr', 'CH', 'fr'], ['ch-it', 'CH', 'it'], ['tw-tzh', 'TW', 'zh'],
    ['th-th', 'TH', 'th'], ['tr-tr', 'TR', 'tr'], ['ua-uk', 'UA', 'uk'], ['uk-en', 'GB', 'en'],
    ['us-en', 'US', 'en'], ['ue-es', 'US', 'es'], ['ve-es', 'VE', 'es'], ['vn-vi', 'VN', 'vi']
  ];

  // Languages offered for web content: the two-letter codes, then a few regional tags.
  const LANGUAGES = (
    'aa ab af ak am an ar as av ay az ba be bg bi bm bn bo br bs ca ce ch co cr cs cu cv cy da de dv ' +
    'dz ee el en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha he hi ho hr ht hu hy hz ia id ' +
    'ie ig ii ik io is it iu ja jv ka kg ki kj kk kl km kn ko kr ks ku kv kw ky la lb lg li ln lo lt ' +
    'lu lv mg mh mi mk ml mn mr ms mt my na nb nd ne ng nl nn no nr nv ny oc oj om or os pa pi pl ps ' +
    'pt qu rm rn ro ru rw sa sc sd se sg si sk sl sm sn so sq sr ss st su sv sw ta te tg th ti tk tl ' +
    'tn to tr ts tt tw ty ug uk ur uz ve vi vo wa wo xh yi yo za zh zu ' +
    'en-US en-GB fr-FR fr-CA fr-BE fr-CH de-DE de-AT de-CH es-ES es-MX es-419 pt-BR pt-PT zh-CN zh-TW ' +
    'it-CH nl-BE').split(' ');

  // The shortcuts shown to users (the chords that act are the shortcut table).
  const SHORTCUTS = [
    ['shortcut.newTab', 'Ctrl+T'], ['shortcut.private', 'Ctrl+Shift+N'], ['shortcut.close', 'Ctrl+W'],
    ['shortcut.reopen', 'Ctrl+Shift+T'], ['shortcut.address', 'Ctrl+L'], ['shortcut.switch', 'Ctrl+Tab'],
    ['shortcut.find', 'Ctrl+F'], ['shortcut.bookmark', 'Ctrl+D'], ['shortcut.history', 'Ctrl+H'],
    ['shortcut.downloads', 'Ctrl+J'], ['shortcut.zoom', 'Ctrl + / -'], ['shortcut.fullscreen', 'F11'],
    ['shortcut.settings', 'Ctrl+,']
  ];

  const ACCENT_NAMES = ['korvel', 'indigo', 'emerald', 'amber', 'rose', 'cyan', 'violet'];
  const ZOOM_CHOICES = [0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5];

  function compareIn(lang) {
    let collator = null;
    try {
      collator = new Intl.Collator(lang);
    } catch (e) {
      collator = new Intl.Collator();
    }
    return (a, b) => collator.compare(a, b);
  }

  // Regions as [code, label]: "all regions" first, the rest by label in the page language;
  // labels shared by several rows carry the language's name in parentheses.
  function regionOptions() {
    const named = REGIONS.slice(1).map(([code, label, lang]) => ({
      code, lang, label: /^[A-Z]{2}$/.test(label) ? displayName(label, 'region') : label }));
    const count = {};
    for (const row of named) count[row.label] = (count[row.label] || 0) + 1;
    for (const row of named) {
      if (count[row.label] > 1) row.label += ' (' + displayName(row.lang, 'language') + ')';
    }
    const compare = compareIn(KV.lang);
    named.sort((a, b) => compare(a.label, b.label));
    return [{ value: 'wt-wt', label: KV.t('region.none'), second: '' }]
      .concat(named.map((row) => ({ value: row.code, label: row.label, second: '' })));
  }

  // Tags with a usable display name in `lang`, each name once: [tag, name, own name].
  function namedLanguages(tags, lang) {
    const taken = new Set();
    const out = [];
    for (const tag of tags) {
      const name = displayName(tag, 'language', lang);
      if (!name || name === tag) continue;
      const key = name.toLowerCase();
      if (taken.has(key)) continue;
      taken.add(key);
      out.push({ value: tag, label: name, second: displayName(tag, 'language', tag) });
    }
    return out;
  }

  function contentLanguageOptions() {
    const compare = compareIn(KV.lang);
    const rows = namedLanguages(LANGUAGES, KV.lang).sort((a, b) => compare(a.label, b.label));
    return [{ value: '', label: KV.t('settings.sameAsUi'), second: '' }].concat(rows);
  }

  function uiLanguageOptions() {
    const langs = Array.isArray(state.langs) ? state.langs.filter((c) => typeof c === 'string') : [];
    return langs.map((code) => ({ value: code, label: displayName(code, 'language', code),
                                  second: displayName(code, 'language') }));
  }

  // A filter field above a scrolling list of options; `choose` gets the chosen value.
  function picker(options, current, placeholderKey, choose) {
    const box = make('div', 'picker');
    const field = make('input', 'field');
    field.type = 'search';
    field.dir = 'auto';
    field.spellcheck = false;
    field.placeholder = KV.t(placeholderKey);
    const list = make('div', 'picker-list');
    for (const option of options) {
      const on = option.value === current;
      const button = makeButton('pick');
      button.setAttribute('aria-pressed', String(on));
      button.appendChild(make('span', 'pick-label', option.label));
      if (option.second && option.second.toLowerCase() !== option.label.toLowerCase()) {
        button.appendChild(make('small', '', option.second));
      }
      if (on) button.appendChild(iconNode('check'));
      button.addEventListener('click', () => choose(option.value));
      list.appendChild(button);
    }
    field.addEventListener('input', () => filterList(list, field.value));
    box.append(field, list);
    return box;
  }

  function filterList(list, text) {
    const needle = text.toLowerCase();
    for (const node of list.children) {
      node.hidden = !!needle && !node.textContent.toLowerCase().includes(needle);
    }
  }

  // Centres the chosen row of each list in `scope`, unless it is already in view at the top.
  function centreChosen(scope) {
    for (const list of scope.querySelectorAll('.picker-list, .lang-grid')) {
      const chosen = list.querySelector('[aria-pressed="true"]');
      if (!chosen) continue;
      const top = chosen.offsetTop - list.offsetTop;
      list.scrollTop = top + chosen.offsetHeight <= list.clientHeight
        ? 0 : top - (list.clientHeight - chosen.offsetHeight) / 2;
    }
  }

  // The page is often drawn before the host has grown the view to the whole window, when the
  // lists are still a few pixels high: they are placed again once the window has its size.
  window.addEventListener('resize', () => {
    if (onboarding) centreChosen(el.onboardingPage);
    else if (!el.settings.hidden) centreChosen(el.settings);
  });

  function shortcutList(count) {
    const list = make('div', 'shortcut-list');
    for (const [key, keys] of SHORTCUTS.slice(0, count || SHORTCUTS.length)) {
      const row = make('div', 'shortcut');
      row.append(make('span', '', KV.t(key)), make('kbd', '', keys));
      list.appendChild(row);
    }
    return list;
  }

  function swatches(current, choose) {
    const row = make('div', 'swatches');
    for (const name of ACCENT_NAMES) {
      const button = makeButton('swatch');
      const colour = KV.ACCENTS[name];
      button.style.background = colour === 'ink' ? 'var(--fg)' : colour;
      button.setAttribute('aria-pressed', String(name === (current || 'korvel')));
      setTitleKey(button, 'accent.' + name);
      button.addEventListener('click', () => choose(name));
      row.appendChild(button);
    }
    return row;
  }

  function segmented(values, prefix, current, choose) {
    const group = make('div', 'segmented');
    for (const value of values) {
      const button = makeButton('', KV.t(prefix + value));
      button.setAttribute('aria-pressed', String(value === current));
      button.addEventListener('click', () => choose(value));
      group.appendChild(button);
    }
    return group;
  }

  function settingSwitch(checked, change) {
    const input = make('input', 'switch');
    input.type = 'checkbox';
    input.checked = !!checked;
    input.addEventListener('change', () => change(input.checked));
    return input;
  }
