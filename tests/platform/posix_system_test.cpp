// The real backend's System: folders follow the XDG variables, the packaged-app test, the
// arguments and the executable path. Needs no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/gtk/gtk_system.h"

namespace kv::platform::gtk {
namespace {

// Sets or clears an environment variable for one test and restores it after.
class ScopedEnv {
 public:
  // A null `value` clears the variable, while "" sets it to an empty string; the XDG cases need
  // both. The old value is copied into a string because later changes to the environment may
  // invalidate the pointer from getenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty optional means the variable did not exist before, so it is removed again rather
    // than left behind as an empty string.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The argument strings and the array are static, so they stay valid after the returned GtkSystem
// leaves this function. The count of 3 leaves out the closing null pointer.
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
    // Both variables are in place before the system is made and stay so until its folders are
    // read; they are restored at the end of each round, before the next case.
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
  // The expected path is that of the running test binary, not the "/usr/bin/korvel-browser" that
  // make_system passes as argv[0].
  EXPECT_EQ(system.executable_path(), std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(system.process_id(), static_cast<uint32_t>(getpid()));
  EXPECT_GT(system.unix_time_seconds(), 1700000000);
}

TEST(PosixSystem, ExitWritesEverythingFirst) {
  // The block runs in a child process, so exit_process does not end the test run. The pattern is
  // matched against the child's stderr and spans both writes, so losing either one or swapping
  // them fails the test.
  EXPECT_EXIT(
      {
        GtkSystem system = make_system();
        system.write_stderr("Korvel Browser: ");
        system.write_stderr("last words\n");
        system.exit_process(7);
      },
      ::testing::ExitedWithCode(7), "Korvel Browser: last words");
}

// The child half of SpawnSelfPassesArgumentsWithoutAShell: records its own command line.
TEST(PosixSystem, SpawnedChildRecordsItsArguments) {
  // The variable is set only by the spawning test, so an ordinary run of the whole suite skips
  // this one.
  const char* marker = std::getenv("KV_SPAWN_MARKER");
  if (!marker) GTEST_SKIP() << "runs only as the child of the spawn test";
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream cmdline;
  cmdline << in.rdbuf();
  // The parent polls for the marker's existence, so the text goes to another name first and is
  // renamed when complete. The temporary stream closes at the end of its statement, before the
  // rename.
  const std::string partial = std::string(marker) + ".part";
  std::ofstream(partial, std::ios::binary) << cmdline.str();
  std::filesystem::rename(partial, marker);
}

TEST(PosixSystem, SpawnSelfPassesArgumentsWithoutAShell) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv-spawn-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string marker = (dir / "cmdline").string();
  // Set before the spawn so that the child inherits it.
  ScopedEnv env("KV_SPAWN_MARKER", marker.c_str());
  GtkSystem system = make_system();
  // Without the filter the child would run the whole suite, this test included, and spawn again.
  const std::string filter = "--gtest_filter=PosixSystem.SpawnedChildRecordsItsArguments";
  // A shell would split the blank and run the substitution.
  const std::string tricky = "a b;$(touch " + (dir / "pwned").string() + ")";
  ASSERT_TRUE(system.spawn_self({filter, tricky}).ok());
  // If the child never writes the marker, the loop ends at the deadline and the comparison below
  // fails on an empty string instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(marker, std::ios::binary);
  std::stringstream recorded;
  recorded << in.rdbuf();
  // The kernel ends each argument with a NUL, the last one too, so "a b" stays one entry and a
  // split at the blank would show up as an extra NUL.
  const std::string expected = system.executable_path() + '\0' + filter + '\0' + tricky + '\0';
  EXPECT_EQ(recorded.str(), expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::filesystem::remove_all(dir);
}

// The tag the engine makes of the character-type locale for pages' languages.
TEST(PosixSystem, TheLocaleLanguageIsTheLocalesTag) {
  const std::pair<const char*, const char*> cases[] = {
      {"ar_EG.UTF-8", "ar-EG"}, {"pt_BR.UTF-8@euro", "pt-BR"}, {"sr_RS@latin", "sr-RS"},
      {"fr", "fr"},             {"C", ""},                     {"C.UTF-8", ""},
      {"POSIX", ""},            {"", ""},                      {".UTF-8", ""},
  };
  for (const auto& [name, tag] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(locale_language_tag(name), tag);
  }
  // The process's own locale, read when the System is made.
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(make_system().locale_language(), "");
  setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace kv::platform::gtk
