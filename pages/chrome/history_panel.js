  // ---- History panel ------------------------------------------------------------------------

  const HISTORY_SEARCH_DELAY_MS = 150;
  let historyTools = null;      // the tool row of the open history panel, kept across redraws
  let historyTimer = 0;

  function historySearchText() {
    return historyTools ? historyTools.querySelector('input').value : '';
  }

  function buildHistoryTools() {
    const tools = make('div', 'tools');
    const field = make('input', 'field');
    field.type = 'search';
    field.dir = 'auto';
    field.spellcheck = false;
    field.placeholder = KV.t('history.search');
    field.addEventListener('input', () => {
      clearTimeout(historyTimer);
      historyTimer = setTimeout(() => send({ t: 'history', q: field.value }), HISTORY_SEARCH_DELAY_MS);
    });
    const clear = iconButton('trash', 'history.clear');
    clear.addEventListener('click', () => {
      ask({ text: KV.t('history.confirmClear'), confirmKey: 'history.clear', danger: true })
        .then((yes) => { if (yes) send({ t: 'historyClear' }); });
    });
    tools.append(field, clear);
    return tools;
  }

  // Days compare by local calendar date: today, yesterday, else the long date, with the year
  // only when it is not this year's.
  function dayLabel(seconds, now) {
    const day = new Date(seconds * 1000);
    const midnight = (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
    const today = midnight(now);
    const that = midnight(day);
    if (that === today) return KV.t('history.today');
    const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
    if (that === yesterday) return KV.t('history.yesterday');
    try {
      return dayFormat(day.getFullYear() !== now.getFullYear()).format(day);
    } catch (e) {
      return day.toDateString();
    }
  }

  // One formatter per language and year choice: a list of 400 old visits would build 400.
  const dayFormats = new Map();

  function dayFormat(withYear) {
    const key = KV.lang + (withYear ? '|year' : '');
    let format = dayFormats.get(key);
    if (!format) {
      const options = { weekday: 'long', day: 'numeric', month: 'long' };
      if (withYear) options.year = 'numeric';
      format = new Intl.DateTimeFormat(KV.lang, options);
      dayFormats.set(key, format);
    }
    return format;
  }

  function historyRow(item) {
    const url = textOf(item.url);
    const host = textOf(item.host);
    const row = panelRow(siteIcon(host, 'globe', true), textOf(item.title) || host, url, url);
    const when = new Date(Number(item.last) * 1000);
    const time = Number.isFinite(when.getTime())
      ? twoDigits(when.getHours()) + ':' + twoDigits(when.getMinutes()) : '';
    row.append(make('span', 'rmeta', time), make('span', 'ractions'));
    row.lastChild.appendChild(rowButton('historyRemove', url, 'close', 'history.remove'));
    return row;
  }

  // The list as entries: a day label each time the day changes, then the visits of that day.
  function historyEntries(items) {
    const kinds = [];
    const entries = [];
    const now = new Date();
    let label = null;
    for (const item of items) {
      const text = dayLabel(Number(item.last), now);
      if (text !== label) {
        label = text;
        kinds.push('label');
        entries.push(text);
      }
      kinds.push('row');
      entries.push(item);
    }
    return { kinds: kinds, entries: entries };
  }

  function drawHistory(body) {
    if (!historyTools || historyTools.parentNode !== body) {
      body.textContent = '';
      historyTools = buildHistoryTools();
      body.appendChild(historyTools);
    }
    const scroll = body.scrollTop;
    while (historyTools.nextSibling) historyTools.nextSibling.remove();
    const items = history.filter((item) => item && typeof item === 'object');
    if (!items.length) {
      body.appendChild(emptyState('history', 'history.empty'));
      return;
    }
    const { kinds, entries } = historyEntries(items);
    const list = windowedList(kinds, (i) => kinds[i] === 'label'
      ? make('div', 'dot-label group', entries[i]) : historyRow(entries[i]));
    body.appendChild(list.node);
    body.scrollTop = scroll;
    list.update();
  }

  PANEL_VIEWS.history = drawHistory;
  ROW_COMMANDS.historyRemove = (url) => send({ t: 'historyRemove', url: url });
