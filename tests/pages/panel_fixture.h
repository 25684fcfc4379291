// The UI page with a host state built by the host's own state builder, for the tests of the
// drawer panels, the settings page and the onboarding.
#pragma once

#include <string>
#include <vector>

#include "main/app/app_state.h"
#include "main/ui/ui_state.h"
#include "page_harness.h"

namespace kv::pages_test {

// Page-side helpers: clicks on the first match, the texts of a selection, the page's dialogs
// answered as the test says and recorded.
inline constexpr const char* kPanelHelpers = R"JS(
window.__p = {
  node(sel) { const n = document.querySelector(sel); if (!n) throw new Error('no ' + sel); return n; },
  click(sel, init) {
    const n = this.node(sel);
    n.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true }, init)));
    return true;
  },
  // The button of that command in the drawer's row number i (from 0).
  rowButton(i, cmd) {
    const row = document.querySelectorAll('#drawer-body .row')[i];
    const n = row && row.querySelector('[data-row-cmd=' + cmd + ']');
    if (!n) throw new Error('no ' + cmd + ' in row ' + i);
    return n;
  },
  rowClick(i, cmd) { this.rowButton(i, cmd).click(); return true; },
  texts(sel) { return [...document.querySelectorAll(sel)].map((n) => n.textContent); },
  count(sel) { return document.querySelectorAll(sel).length; },
  type(sel, text) {
    const n = this.node(sel);
    n.focus();
    n.value = text;
    n.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  },
  // Answers the page's open question as a user would, and records it: false cancels, true
  // confirms, a text is typed into the field first.
  dialogs: [],
  reply(answer) {
    const ask = this.node('#ask');
    if (!ask.open) throw new Error('no question is open');
    const field = this.node('#ask-input');
    const text = this.node('#ask-text').textContent;
    this.dialogs.push(field.hidden ? ['confirm', text] : ['prompt', text, field.value]);
    if (answer === false) {
      this.node('#ask-cancel').click();
      return true;
    }
    if (typeof answer === 'string') field.value = answer;
    this.node('#ask-ok').click();
    return true;
  }
};
// The engine's own dialogs are drawn behind the tab's page: the interface never uses them.
window.confirm = window.prompt = window.alert = () => { throw new Error("the engine's dialog was used"); };
true
)JS";

// Sends the history message with 400 visits, every three hours back from now (so over many
// days); the expression's value is the list of visits sent.
inline constexpr const char* kSendLongHistory = R"JS((() => {
  const now = Math.floor(Date.now() / 1000);
  const items = [];
  for (let i = 0; i < 400; ++i) {
    items.push({ url: 'https://h' + i + '.test/', title: 'Visit ' + i, host: 'h' + i + '.test',
                 last: now - i * 3 * 3600, count: 1 });
  }
  kv.recv({ t: 'history', items });
  return items;
})())JS";

class PanelPageTest : public PageHarness {
 protected:
  void SetUp() override {
    PageHarness::SetUp();
    if (HasFatalFailure()) return;
    app_.settings.ui_lang = "en";
    app_.settings.favicons = false;
    app_.settings.onboarded = true;
  }

  void open_chrome() {
    open("chrome.html");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(eval(kPanelHelpers), true);
  }

  // A fresh page, loop records and settings, for the next case of a table.
  void restart() {
    TearDown();
    posted_.clear();
    taken_ = 0;
    app_.settings = Settings{};
    app_.restart_needed = false;
    SetUp();
  }

  // The host's state for `app_` with one site tab (or none) put in.
  json state(const std::string& url = "", bool is_private = false) {
    json s = build_ui_state(app_);
    s["tabs"] = json::array();
    s["active"] = nullptr;
    if (!url.empty()) {
      s["tabs"].push_back({{"back", false}, {"bookmarked", false}, {"forward", false},
                           {"host", "site.test"}, {"id", 1}, {"loading", false}, {"newtab", false},
                           {"private", is_private}, {"secure", url.rfind("https://", 0) == 0},
                           {"title", "Site"}, {"url", url}, {"zoom", 1.0}});
      s["active"] = 1;
    }
    return s;
  }

  // The messages the page posted since the last call whose "t" is `type`.
  std::vector<json> sent(const std::string& type) {
    std::vector<json> out;
    for (const json& m : settle()) {
      if (m.is_object() && m.value("t", "") == type) out.push_back(m);
    }
    return out;
  }

  json js(const std::string& expression) { return eval(expression); }

  AppState app_;
};

}  // namespace kv::pages_test
