// Threads that run the engine's picture work (decoding, framing, encoding)
// beside the thread that adds the jobs; the file steps never come here.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace convert {

class WorkerPool {
 public:
  // Starts up to `threads` workers; fewer when the system gives no more
  // (size() says how many run; with none, Run must not be called).
  explicit WorkerPool(unsigned threads);
  // Runs what is queued, then joins every worker.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }
  // Queues a task; tasks start in the order queued. The task gets the
  // number of the worker that runs it (0 .. size() - 1), for buffers kept
  // per worker. It must not throw.
  void Run(std::function<void(unsigned worker)> task);

 private:
  void Work(unsigned worker);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(unsigned)>> tasks_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace convert
