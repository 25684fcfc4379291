/*
 * Runs profile saves on one background thread in the order they were queued.
 * write_profile_file_later adds a job, the loop takes it out and runs it with the mutex released,
 * and finish_profile_writes blocks until the pending count is zero. Queue, count and stop flag are
 * shared under that mutex, and one condition variable wakes both the loop and the waiters.
 */
#include "store/profile_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "store/profile_file.h"

namespace kv {
namespace {

struct Job {
  std::string folder;
  std::string name;
  std::function<Result<std::string>()> make_text;
};

thread_local bool on_writer_thread = false;

// Saved as every profile file is: a failure, or a text that could not be built, writes its line
// to standard error.
void run(Job& job) { (void)save_profile_file(job.folder, job.name, job.make_text()); }

class Writer {
 public:
  // Jobs still queued are written first, since the loop returns only on an empty queue; the join
  // lasts as long as they take.
  ~Writer() {
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void add(Job job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      ++pending_;
      // Started by the first job, under the mutex, so two callers cannot both start it.
      if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
    changed_.notify_all();
  }

  void finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void loop() {
    on_writer_thread = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, with nothing left to write
      Job job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run(job);
      lock.lock();
      // Lowered only after the save has returned: while the last job is being written the queue is
      // empty but the count is 1, and finish must still wait.
      --pending_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  std::size_t pending_ = 0;  // queued or being written
  bool stopping_ = false;
  std::thread thread_;
};

Writer& writer() {
  static Writer instance;
  return instance;
}

}  // namespace

void write_profile_file_later(std::string folder, std::string name, std::function<Result<std::string>()> make_text) {
  writer().add(Job{std::move(folder), std::move(name), std::move(make_text)});
}

void finish_profile_writes() {
  // A save on the writer thread gets here through write_profile_file. Its own job still counts as
  // pending, so waiting would never end.
  if (on_writer_thread) return;
  writer().finish();
}

}  // namespace kv
