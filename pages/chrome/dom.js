  // ---- Building blocks of panels and pages --------------------------------------------------

  // An element with a class and a text; the text is always set as text.
  function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  // Text from outside (a page, a certificate, another program's files) in its own direction,
  // isolated from the interface's, so a Latin name in Arabic keeps its punctuation in place and
  // is cut at its own end; its line still keeps to the interface's side (class "own-dir").
  function outsideText(tag, className, text) {
    const node = make(tag, className ? className + ' own-dir' : 'own-dir', text);
    node.dir = 'auto';
    return node;
  }

  // The controls Tab stops at inside `scope`, in order.
  function tabbables(scope) {
    return [...scope.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')].filter(
      (n) => n.tabIndex >= 0 && !n.disabled && n.getClientRects().length > 0);
  }

  // Tab past the last control of a modal page comes back to its first (and Shift+Tab the other
  // way) instead of leaving it for what it covers or for the browser window's other views.
  function keepTabWithin(scope) {
    scope.addEventListener('keydown', (e) => {
      // Shift+Tab arrives as an unnamed key (the toolkit's left tab), known by its code.
      const tab = e.key === 'Tab' || e.code === 'Tab' || e.keyCode === 9;
      if (!tab || e.ctrlKey || e.altKey || e.metaKey) return;
      const stops = tabbables(scope);
      if (!stops.length) return;
      const first = stops[0];
      const last = stops[stops.length - 1];
      if (e.shiftKey ? document.activeElement !== first : document.activeElement !== last) return;
      e.preventDefault();
      (e.shiftKey ? last : first).focus();
    });
  }

  function makeButton(className, text) {
    const button = make('button', className, text);
    button.type = 'button';
    return button;
  }

  // A small icon button; its tooltip and accessible label come from a catalog key.
  function iconButton(icon, titleKey, className) {
    const button = makeButton(className || 'tool small');
    button.appendChild(iconNode(icon));
    if (titleKey) setTitleKey(button, titleKey);
    return button;
  }

  // A pill button with an optional icon before its text.
  function pillButton(className, icon, text) {
    const button = makeButton(className);
    if (icon) button.appendChild(iconNode(icon));
    button.appendChild(make('span', '', text));
    return button;
  }

  function emptyState(icon, key) {
    const box = make('div', 'empty');
    box.append(iconNode(icon), make('div', '', KV.t(key)));
    return box;
  }

  // A panel row: an icon box, a title line and a second line, then optional meta text and
  // buttons. A row given an address opens it when clicked (CLICK_ROUTES).
  function panelRow(icon, title, second, url) {
    const row = make('div', 'row');
    if (url) row.dataset.url = url;
    const box = make('span', 'ricon');
    box.appendChild(icon);
    const text = make('div', 'rtext');
    // A title or file name takes its own direction, so a long one is cut at its own end.
    const titleLine = make('div', 'rtitle', title);
    titleLine.dir = 'auto';
    text.append(titleLine, make('div', 'rsub', second));
    row.append(box, text);
    return row;
  }

  // A button inside a row that runs one of ROW_COMMANDS with the row's key.
  function rowButton(command, key, icon, titleKey) {
    const button = iconButton(icon, titleKey);
    button.dataset.rowCmd = command;
    button.dataset.key = String(key);
    return button;
  }

  function twoDigits(n) {
    return (n < 10 ? '0' : '') + n;
  }

  // A date as day, long month and year in the page language.
  function longDate(seconds) {
    const date = new Date(seconds * 1000);
    if (!Number.isFinite(date.getTime())) return '';
    try {
      return new Intl.DateTimeFormat(KV.lang, { day: 'numeric', month: 'long', year: 'numeric' })
        .format(date);
    } catch (e) {
      return date.toDateString();
    }
  }

  // The name Intl gives a language or region code in the page language, or the code itself.
  function displayName(code, type, lang) {
    try {
      const name = new Intl.DisplayNames([lang || KV.lang], { type: type, fallback: 'none' }).of(code);
      return name || code;
    } catch (e) {
      return code;
    }
  }

  function textOf(value) {
    return typeof value === 'string' ? value : '';
  }
