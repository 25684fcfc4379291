// The process-wide colour scheme of the real backend: GTK's dark preference is set once per turn
// of the loop, to the last value asked, since each set reloads GTK's whole theme.
#include <gtk/gtk.h>

#include "gtk_test_support.h"
#include "platform/gtk/desktop_theme.h"

namespace kv::platform::testing {
namespace {

bool gtk_prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark == TRUE;
}

class GtkThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_platform();  // GTK started
    handler_ = g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                                G_CALLBACK(+[](GObject*, GParamSpec*, gpointer sets) {
                                  ++*static_cast<int*>(sets);
                                }),
                                &sets_);
  }
  void TearDown() override { g_signal_handler_disconnect(gtk_settings_get_default(), handler_); }

  // Runs the loop until GTK's preference is `dark`.
  bool settles_at(bool dark) {
    return pump_until(gtk_platform(), [dark] { return gtk_prefers_dark() == dark; },
                      std::chrono::seconds(10));
  }

  int sets_ = 0;
  gulong handler_ = 0;
};

TEST_F(GtkThemeTest, RequestsWithinOneTurnSetGtkOnceToTheLastOne) {
  gtk::DesktopTheme theme;
  ASSERT_FALSE(gtk_prefers_dark()) << "GTK starts light here";

  // What start-up does: the window, the interface page and the first tab each ask.
  theme.apply(ThemePreference::Dark);
  theme.apply(ThemePreference::Light);
  theme.apply(ThemePreference::Dark);
  EXPECT_EQ(theme.applied(), ThemePreference::Dark);
  EXPECT_EQ(theme.resolve(theme.applied()), Theme::Dark) << "known at once, before GTK follows";
  EXPECT_FALSE(gtk_prefers_dark()) << "GTK follows at the next turn, not during the calls";
  ASSERT_TRUE(settles_at(true));
  EXPECT_EQ(sets_, 1);

  // Asking again for what GTK already has reloads nothing.
  theme.apply(ThemePreference::Dark);
  pump_until(gtk_platform(), [] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(sets_, 1);

  theme.apply(ThemePreference::Light);
  ASSERT_TRUE(settles_at(false));
  EXPECT_EQ(sets_, 2);
}

TEST_F(GtkThemeTest, AThemeDestroyedBeforeItsTurnLeavesGtkAlone) {
  {
    gtk::DesktopTheme theme;
    theme.apply(ThemePreference::Dark);
  }
  pump_until(gtk_platform(), [] { return false; }, std::chrono::seconds(1));
  EXPECT_FALSE(gtk_prefers_dark());
  EXPECT_EQ(sets_, 0);
}

}  // namespace
}  // namespace kv::platform::testing
