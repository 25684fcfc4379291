/*
 * Turns a GDK key press into chord text such as "cs:t", or none. The event's key value is first
 * looked up among fixed names, then the function-key range, then the character it types; the held
 * modifiers are put in front as letters. Nothing is kept between calls.
 */
#include "platform/gtk/key_chord.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>

namespace kv::platform::gtk {
namespace {

// Keys without a character of their own, by the names a page reads in KeyboardEvent.key.
const char* named_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    // Shift+Tab commonly arrives as this separate key value; sharing the name makes it "s:tab".
    case GDK_KEY_KP_Tab:
      return "tab";
    case GDK_KEY_Escape:
      return "escape";
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return "enter";
    case GDK_KEY_BackSpace:
      return "backspace";
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return "delete";
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return "insert";
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return "home";
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return "end";
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return "pageup";
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return "pagedown";
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return "arrowleft";
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return "arrowright";
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return "arrowup";
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return "arrowdown";
    default:
      return nullptr;
  }
}

std::optional<std::string> key_name(guint keyval) {
  if (const char* name = named_key(keyval)) return name;
  // The F-key values are consecutive, so F5 gives 4 + 1, "f5".
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return "f" + std::to_string(keyval - GDK_KEY_F1 + 1);
  const gunichar c = gdk_keyval_to_unicode(keyval);
  // A key value with no character converts to 0, which the first test rejects along with the
  // control characters.
  if (c < 0x20 || c == 0x7f || !g_unichar_validate(c)) return std::nullopt;
  char utf8[8] = {};
  const int length = g_unichar_to_utf8(c, utf8);
  // Lower-casing keeps Shift out of the key name: Ctrl+Shift+T, typed as "T", becomes "cs:t".
  char* lower = g_utf8_strdown(utf8, length);
  std::string text(lower);
  g_free(lower);
  return text;
}

}  // namespace

std::optional<std::string> key_chord(const GdkEventKey& event) {
  if (event.is_modifier) return std::nullopt;
  std::optional<std::string> key = key_name(event.keyval);
  if (!key) return std::nullopt;
  std::string modifiers;
  // Control and Meta share one letter, so holding both still adds a single "c".
  if (event.state & (GDK_CONTROL_MASK | GDK_META_MASK)) modifiers += 'c';
  if (event.state & GDK_SHIFT_MASK) modifiers += 's';
  if (event.state & GDK_MOD1_MASK) modifiers += 'a';
  // Letters always come in the order c, s, a; without modifiers there is no colon either.
  return modifiers.empty() ? *key : modifiers + ":" + *key;
}

}  // namespace kv::platform::gtk
