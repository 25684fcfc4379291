// The real backend's System: folders follow the XDG variables, the packaged-app test, the
// arguments and the executable path. Needs no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gtk/gtk_system.h"

namespace kv::platform::gtk {
namespace {

// Sets or clears an environment variable for one test and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

GtkSystem make_system() {
  static char name[] = "/usr/bin/korvel-browser";
  static char first[] = "--smoke-test";
  static char second[] = "https://example.com/ a";
  static char* argv[] = {name, first, second, nullptr};
  return GtkSystem(3, argv);
}

TEST(PosixSystem, ArgumentsLeaveOutTheProgramName) {
  EXPECT_EQ(make_system().args(), (std::vector<std::string>{"--smoke-test", "https://example.com/ a"}));
}

TEST(PosixSystem, DataFoldersFollowTheXdgVariables) {
  ScopedEnv home("HOME", "/home/tester");
  struct Case {
    const char* data_home;
    const char* config_home;
    const char* local;
    const char* roaming;
  };
  const Case cases[] = {
      {"/data/x", "/config/y", "/data/x", "/config/y"},
      {nullptr, nullptr, "/home/tester/.local/share", "/home/tester/.config"},
      {"", "", "/home/tester/.local/share", "/home/tester/.config"},
      // Relative values are invalid by the XDG rules and fall back to the defaults.
      {"relative/data", "cfg", "/home/tester/.local/share", "/home/tester/.config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    ScopedEnv data("XDG_DATA_HOME", c.data_home);
    ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
    GtkSystem system = make_system();
    EXPECT_EQ(system.local_data_dir(), c.local);
    EXPECT_EQ(system.roaming_data_dir(), c.roaming);
  }
}

TEST(PosixSystem, TempFolderIsTmpdirOrTmp) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp/kv");
    EXPECT_EQ(make_system().temp_dir(), "/var/tmp/kv");
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(make_system().temp_dir(), "/tmp");
  }
}

TEST(PosixSystem, PackagedAppInsideSnap) {
  if (std::filesystem::exists("/.flatpak-info")) GTEST_SKIP() << "running inside Flatpak";
  {
    ScopedEnv snap("SNAP", nullptr);
    EXPECT_FALSE(make_system().is_packaged_app());
  }
  {
    ScopedEnv snap("SNAP", "/snap/korvel/1");
    EXPECT_TRUE(make_system().is_packaged_app());
  }
}

TEST(PosixSystem, ProcessFacts) {
  GtkSystem system = make_system();
  EXPECT_EQ(system.executable_path(), std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(system.process_id(), static_cast<uint32_t>(getpid()));
  EXPECT_GT(system.unix_time_seconds(), 1700000000);
}

}  // namespace
}  // namespace kv::platform::gtk
