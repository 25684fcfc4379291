// The new-tab page: clock, greeting, search field and the site tiles. The host writes its data
// into window.NEWTAB when the page is served and calls window.__korvelRefresh with fresh data
// whenever bookmarks, history or the look change.
(function () {
  'use strict';

  var data = window.NEWTAB || {};
  var $ = function (id) { return document.getElementById(id); };

  // Tile addresses come from pages the user visited; an address that would run script in this
  // page when clicked is shown without a link.
  var UNSAFE_SCHEMES = ['javascript:', 'data:', 'vbscript:'];

  function look() {
    KV.applyLook({ theme: data.theme, accent: data.accent, ui_lang: data.lang });
  }

  function greetingKey(hour) {
    if (hour < 5) return 'newtab.night';
    if (hour < 12) return 'newtab.morning';
    if (hour < 18) return 'newtab.afternoon';
    return 'newtab.evening';
  }

  function format(date, options) {
    try {
      return new Intl.DateTimeFormat(KV.lang, options).format(date);
    } catch (e) {
      return new Intl.DateTimeFormat(undefined, options).format(date);
    }
  }

  function tick() {
    var now = new Date();
    $('clock').textContent = format(now, { hour: '2-digit', minute: '2-digit' });
    $('date').textContent = format(now, { weekday: 'long', day: 'numeric', month: 'long' });
    $('greeting').textContent = KV.t(greetingKey(now.getHours()));
  }

  function texts() {
    KV.translate();
    document.title = KV.t('tab.new');
    $('hint').innerHTML = KV.icon('duck') + '<span>' + KV.escapeHtml(KV.t('newtab.hint')) + '</span>';
  }

  function letterOf(host) {
    var first = Array.from(host || '')[0];
    return first ? first.toUpperCase() : '?';
  }

  function safeHref(url) {
    try {
      var scheme = new URL(url).protocol.toLowerCase();
      return UNSAFE_SCHEMES.indexOf(scheme) >= 0 ? '' : url;
    } catch (e) {
      return '';
    }
  }

  function iconBox(host) {
    var box = document.createElement('span');
    box.className = 'fav';
    var src = KV.favicon(host, data.favicons !== false);
    if (!src) {
      box.textContent = letterOf(host);
      return box;
    }
    var img = document.createElement('img');
    img.alt = '';
    img.addEventListener('error', function () { box.textContent = letterOf(host); }, { once: true });
    img.src = src;
    box.appendChild(img);
    return box;
  }

  function tileElement(tile) {
    var url = String(tile.url || '');
    var title = String(tile.title || '');
    var host = String(tile.host || '');
    var link = document.createElement('a');
    link.className = 'tile';
    var href = safeHref(url);
    if (href) link.href = href;
    link.title = title + '\n' + url;
    link.appendChild(iconBox(host));
    var name = document.createElement('span');
    name.className = 'name';
    // A site's title in its own direction, so a long one is cut at its own end.
    name.dir = 'auto';
    name.textContent = title || host;
    link.appendChild(name);
    return link;
  }

  function drawTiles() {
    var list = Array.isArray(data.tiles) ? data.tiles : [];
    var section = $('tiles');
    section.textContent = '';
    if (!list.length) {
      var empty = document.createElement('div');
      empty.className = 'empty-tiles';
      empty.textContent = KV.t('newtab.empty');
      section.appendChild(empty);
      return;
    }
    list.forEach(function (tile) { if (tile) section.appendChild(tileElement(tile)); });
  }

  look();
  texts();
  tick();
  setInterval(tick, 1000);
  $('wordmark').innerHTML = KV.wordmark();
  $('search-icon').innerHTML = KV.icon('search');
  $('go').innerHTML = KV.icon('arrow');
  drawTiles();

  window.__korvelRefresh = function (next) {
    var before = data.lang;
    data = next || {};
    look();
    if (data.lang !== before) {
      texts();
      tick();
    }
    drawTiles();
  };

  $('search').addEventListener('submit', function (event) {
    if (!$('q').value.trim()) event.preventDefault();
  });

  window.addEventListener('load', function () {
    setTimeout(function () { $('q').focus(); }, 50);
  });
})();
