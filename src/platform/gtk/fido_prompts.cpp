/*
 * Lets a worker thread ask the user something through GTK dialogs that live on the loop thread.
 * Prompts are posted to the default main context, where the Shared state of a FidoPrompts holds
 * the dialog on screen and the callback for its end. For a question, that callback fills an Answer
 * shared with the worker, which sleeps until it is filled or the PromptLimit runs out. Questions
 * must come from a thread other than the loop's, which would otherwise block the very dialog it
 * waits for.
 */
#include "platform/gtk/fido_prompts.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>

#include "platform/gtk/gtk_window.h"

namespace kv::platform::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// The task moves to the heap because the caller may return before the loop runs it; the destroy
// notify frees it. When the calling thread already owns the default context, GLib runs the task at
// once instead of queueing it.
void run_on_loop(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GtkWindow* parent_of(Window* window) {
  auto* main = dynamic_cast<GtkMainWindow*>(window);
  return main ? main->gtk_window() : nullptr;
}

// One blocking question's answer, filled on the loop thread.
struct Answer {
  std::mutex mutex;
  std::condition_variable ready;
  bool done = false;
  std::optional<std::string> text;
  std::optional<std::size_t> index;

  // The user's answer, unless the question already ended.
  void finish(std::optional<std::string> given_text = {}, std::optional<std::size_t> given_index = {}) {
    std::lock_guard lock(mutex);
    // The first end wins: once the limit has marked the question done, the Dismissed callback that
    // close() causes changes nothing here. So the worker can read the result without the lock
    // after it has seen `done`.
    if (done) return;
    text = std::move(given_text);
    index = given_index;
    done = true;
    ready.notify_all();
  }
  bool ended() {
    std::lock_guard lock(mutex);
    return done;
  }
  // Whether the answer came before the limit ended the question.
  bool wait(const PromptLimit& limit) {
    std::unique_lock lock(mutex);
    // An answer already given counts even past the deadline. A round sleeps at most 50 ms, or 30
    // ms when only 30 are left, and an answer wakes it sooner.
    while (!done) {
      const auto now = Clock::now();
      // `cancelled` runs with this mutex held and, for the table, takes the table's mutex; code
      // holding that one must not call into an Answer, or the two could deadlock.
      if (now >= limit.deadline || (limit.cancelled && limit.cancelled())) return false;
      // The cancellation is polled: it is set under the table's lock, not this one.
      ready.wait_until(lock, std::min(limit.deadline, now + std::chrono::milliseconds(50)));
    }
    return true;
  }
};

}  // namespace

// The text of the dialog shown last by any table (loop thread).
std::string& shown_text() {
  static std::string text;
  return text;
}

// Loop-thread state: the dialog shown and what its end means.
struct FidoPrompts::Shared {
  GtkWidget* dialog = nullptr;
  std::string text;
  // Called once when the dialog ends.
  enum class End { Accepted, Refused, Dismissed };
  std::function<void(End)> finish;

  void dismiss() {
    if (!dialog) return;
    // Cleared before the widget is destroyed, so that a late response from it fails the handler's
    // check and the end is reported once.
    GtkWidget* shown = std::exchange(dialog, nullptr);
    // The text is shared by all tables; another table's newer prompt keeps its own.
    if (shown_text() == text) shown_text().clear();
    auto end = std::exchange(finish, nullptr);
    gtk_widget_destroy(shown);
    // The widgets are gone by now, so a callback may read them only on Accepted.
    if (end) end(End::Dismissed);
  }

  // Shows `dialog`; `finish` hears whether the user accepted (OK), refused (Cancel, closed) or
  // the table dismissed it (closed, or replaced by another prompt).
  void present(GtkWidget* shown, std::string shown_as, std::function<void(End)> end) {
    // A question still open in the replaced dialog ends here without an answer, which releases its
    // worker.
    dismiss();
    dialog = shown;
    text = std::move(shown_as);
    shown_text() = text;
    finish = std::move(end);
    // The handler keeps a bare pointer to this state, which must outlive the dialog.
    g_signal_connect(shown, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer self) {
                       auto* shared = static_cast<Shared*>(self);
                       if (shared->dialog != GTK_WIDGET(d)) return;
                       shared->dialog = nullptr;
                       if (shown_text() == shared->text) shown_text().clear();
                       auto end = std::exchange(shared->finish, nullptr);
                       // Runs before the dialog is destroyed, because the callbacks read the PIN
                       // entry or the selected row.
                       if (end) end(response == GTK_RESPONSE_OK ? End::Accepted : End::Refused);
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     this);
    gtk_widget_show_all(shown);
  }
};

namespace {

GtkWidget* new_dialog(Window* parent, const WebAuthnPromptTexts& texts, const std::string& text, bool with_ok) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(texts.title.c_str(), parent_of(parent),
                                                  GTK_DIALOG_DESTROY_WITH_PARENT, texts.cancel.c_str(),
                                                  GTK_RESPONSE_CANCEL, nullptr);
  if (with_ok) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 8);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 0);
  return dialog;
}

// Waits for the answer within the limit; a question the limit ended is marked done, so that a
// dialog not shown yet never shows, and one shown is closed.
bool end_question(Answer& answer, const PromptLimit& limit, KeyPrompts& prompts) {
  if (answer.wait(limit)) return true;
  {
    // The answer may arrive between the end of the wait and this lock, so `done` is checked again
    // before the question is given up.
    std::lock_guard lock(answer.mutex);
    if (answer.done) return true;  // answered just now
    answer.done = true;
  }
  // Called after the lock is released: dismissing the dialog leads to Answer::finish, which takes
  // the same mutex.
  prompts.close();
  return false;
}

}  // namespace

std::string current_fido_prompt() { return shown_text(); }

FidoPrompts::FidoPrompts() : shared_(std::make_shared<Shared>()) {}

// The posted task holds its own reference to the shared state, so the dialog can be closed after
// this object is gone.
FidoPrompts::~FidoPrompts() { close(); }

void FidoPrompts::show_message(Window* parent, const WebAuthnPromptTexts& texts, std::string text,
                               std::function<void()> on_cancel) {
  // The texts are copied into the task, but `parent` stays a plain pointer and must still be valid
  // when the loop runs it.
  run_on_loop([shared = shared_, parent, texts, text = std::move(text), on_cancel = std::move(on_cancel)] {
    shared->present(new_dialog(parent, texts, text, false), text, [on_cancel](Shared::End end) {
      // Dismissed is left out on purpose: replacing the insert prompt with the touch prompt must
      // not cancel the operation.
      if (end == Shared::End::Refused && on_cancel) on_cancel();
    });
  });
}

std::optional<std::string> FidoPrompts::ask_pin(Window* parent, const WebAuthnPromptTexts& texts, std::string text,
                                                const PromptLimit& limit) {
  auto answer = std::make_shared<Answer>();
  run_on_loop([shared = shared_, parent, texts, text = std::move(text), answer] {
    if (answer->ended()) return;  // ended before it was shown
    GtkWidget* dialog = new_dialog(parent, texts, text, true);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PIN);
    // Enter in the entry presses OK, the dialog's default response.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry, FALSE, FALSE, 0);
    shared->present(dialog, text, [answer, entry](Shared::End end) {
      if (end != Shared::End::Accepted) return answer->finish();
      answer->finish(std::string(gtk_entry_get_text(GTK_ENTRY(entry))));
    });
  });
  // Declining also counts as answered, but leaves `text` unset; OK on an empty entry gives an
  // empty string, not none.
  return end_question(*answer, limit, *this) ? answer->text : std::nullopt;
}

std::optional<std::size_t> FidoPrompts::choose_account(Window* parent, const WebAuthnPromptTexts& texts,
                                                       std::vector<std::string> accounts, const PromptLimit& limit) {
  auto answer = std::make_shared<Answer>();
  run_on_loop([shared = shared_, parent, texts, accounts = std::move(accounts), answer] {
    if (answer->ended()) return;  // ended before it was shown
    GtkWidget* dialog = new_dialog(parent, texts, texts.account, true);
    GtkWidget* list = gtk_list_box_new();
    for (const std::string& account : accounts) {
      GtkWidget* label = gtk_label_new(account.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      // Position -1 appends, so row numbers match the indexes in `accounts`: picking the second of
      // three returns 1.
      gtk_list_box_insert(GTK_LIST_BOX(list), label, -1);
    }
    // The first account starts selected, so OK without a click returns 0. With no accounts there
    // is no row, and OK gives no answer.
    gtk_list_box_select_row(GTK_LIST_BOX(list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0));
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), list, TRUE, TRUE, 0);
    shared->present(dialog, texts.account, [answer, list](Shared::End end) {
      GtkListBoxRow* row = end == Shared::End::Accepted ? gtk_list_box_get_selected_row(GTK_LIST_BOX(list)) : nullptr;
      if (!row) return answer->finish();
      answer->finish(std::nullopt, static_cast<std::size_t>(gtk_list_box_row_get_index(row)));
    });
  });
  return end_question(*answer, limit, *this) ? answer->index : std::nullopt;
}

void FidoPrompts::close() {
  // From a worker this queues behind prompts posted earlier, so it closes those and not ones
  // posted after it.
  run_on_loop([shared = shared_] { shared->dismiss(); });
}

}  // namespace kv::platform::gtk
