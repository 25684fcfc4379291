/*
 * Answers the program's questions about its surroundings from the process environment, the user
 * database, GLib and the kernel, and starts other programs. The constructor captures the
 * executable path, arguments and locale language once; folders, packaging and time are looked up
 * afresh on each call. Lookups that find nothing usable give an empty optional or string, while
 * the two launching methods return an error with a message. Text output bypasses the stream
 * buffers and goes straight to the descriptors.
 */
#include "platform/gtk/gtk_system.h"

#include <gio/gio.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "platform/gtk/gobject_ref.h"

extern char** environ;

namespace kv::platform::gtk {
namespace {

std::string read_executable_path() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts a long path without an error, so a result that fills the
  // buffer counts as a failure: 4095 bytes is the longest path accepted. The empty string then
  // makes spawn_self return an error.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

std::optional<std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home);
  // The passwd record lives in storage that a later lookup may overwrite, so the path is copied
  // out at once.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return std::string(pw->pw_dir);
  }
  return std::nullopt;
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid
// by the XDG rules and ignored), else the home folder joined with the default.
std::optional<std::string> xdg_dir(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return std::string(value);
  std::optional<std::string> home = home_dir();
  if (!home) return std::nullopt;
  return *home + "/" + home_relative;
}

// write may take only part of the text: if it accepts 4 of 10 bytes, the next turn sends the
// remaining 6. An interrupted call is repeated; another error ends the loop with the rest unsent.
void write_all(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

// Drops the encoding and modifier, then turns underscores into hyphens: "de_DE.UTF-8" gives
// "de-DE". "C.UTF-8" is cut to "C" and so gives an empty tag, meaning no language.
std::string locale_language_tag(std::string_view locale_name) {
  const std::string_view name = locale_name.substr(0, locale_name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return {};
  std::string tag(name);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

GtkSystem::GtkSystem(int argc, char** argv) : executable_path_(read_executable_path()) {
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  // The platform makes this after gtk_init, which sets the locale from the environment.
  const char* locale = setlocale(LC_CTYPE, nullptr);
  locale_language_ = locale_language_tag(locale ? locale : "");
}

std::optional<std::string> GtkSystem::local_data_dir() const {
  return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string> GtkSystem::roaming_data_dir() const {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::string> GtkSystem::downloads_dir() const {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (!dir || dir[0] != '/') return std::nullopt;
  return std::string(dir);
}

std::string GtkSystem::temp_dir() const {
  if (const char* dir = std::getenv("TMPDIR"); dir && dir[0] != '\0') return dir;
  return "/tmp";
}

uint32_t GtkSystem::process_id() const { return static_cast<uint32_t>(getpid()); }

bool GtkSystem::is_packaged_app() const {
  struct stat info {};
  if (stat("/.flatpak-info", &info) == 0) return true;
  const char* snap = std::getenv("SNAP");
  return snap != nullptr && snap[0] != '\0';
}

int64_t GtkSystem::unix_time_seconds() const { return static_cast<int64_t>(std::time(nullptr)); }

Result<void> GtkSystem::spawn_self(const std::vector<std::string>& args) {
  if (executable_path_.empty()) return make_error("the executable path is unknown");
  std::vector<char*> argv;
  argv.push_back(executable_path_.data());
  // posix_spawn wants mutable strings, hence the copies. The vector must be complete before
  // pointers into it are taken, as growing it could move them.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, executable_path_.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns the error number itself and does not report through errno.
  if (rc != 0) return make_error(std::strerror(rc));
  return ok_result();
}

Result<void> GtkSystem::open_with_default(const std::string& path) {
  GErrorPtr error;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, ErrorSlot(error)));
  if (!uri) return make_error(error ? error->message : "not an absolute path");
  // The ErrorSlot temporary hands over its error when the condition has been evaluated, so the
  // message is ready inside the branch.
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, ErrorSlot(error))) {
    return make_error(error ? error->message : "no program opens this file");
  }
  return ok_result();
}

void GtkSystem::write_stdout(const std::string& text) {
  // Text already buffered goes out first, else this direct write would overtake it.
  std::cout.flush();
  std::fflush(stdout);
  write_all(STDOUT_FILENO, text);
}

void GtkSystem::write_stderr(const std::string& text) {
  std::cerr.flush();
  std::fflush(stderr);
  write_all(STDERR_FILENO, text);
}

void GtkSystem::exit_process(int code) {
  // Output written through either stream reaches its descriptor first; then the process ends
  // without running destructors of the engine's threads' objects.
  std::cout.flush();
  std::cerr.flush();
  // Null flushes all open C output streams, whose buffers _exit would discard.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace kv::platform::gtk
