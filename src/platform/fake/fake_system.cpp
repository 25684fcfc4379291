/*
 * Each call takes one mutex, and the readers return copies, so a result stays stable while another
 * thread goes on recording. A failure text set for spawning or opening ends that call before it is
 * recorded, so those lists hold successful calls only.
 */
#include "platform/fake/fake_system.h"

namespace kv::platform::fake {

Result<void> FakeSystem::spawn_self(const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  if (spawn_failure) return make_error(*spawn_failure);
  spawned_.push_back(args);
  return ok_result();
}

Result<void> FakeSystem::open_with_default(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (open_failure) return make_error(*open_failure);
  opened_.push_back(path);
  return ok_result();
}

void FakeSystem::write_stdout(const std::string& text) {
  std::lock_guard lock(mutex_);
  out_ += text;
}

void FakeSystem::write_stderr(const std::string& text) {
  std::lock_guard lock(mutex_);
  err_ += text;
}

void FakeSystem::exit_process(int code) {
  // The hook is copied under the lock but called after its release: the mutex is not recursive, so
  // a hook that read exit_codes() with it held would deadlock.
  std::function<void(int)> hook;
  {
    std::lock_guard lock(mutex_);
    exits_.push_back(code);
    hook = on_exit;
  }
  if (hook) hook(code);
}

std::string FakeSystem::stdout_text() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string FakeSystem::stderr_text() const {
  std::lock_guard lock(mutex_);
  return err_;
}

std::vector<int> FakeSystem::exit_codes() const {
  std::lock_guard lock(mutex_);
  return exits_;
}

std::vector<std::vector<std::string>> FakeSystem::spawned() const {
  std::lock_guard lock(mutex_);
  return spawned_;
}

std::vector<std::string> FakeSystem::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace kv::platform::fake
