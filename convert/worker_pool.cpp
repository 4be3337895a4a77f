#include "convert/worker_pool.h"

#include <system_error>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#endif

namespace convert {

WorkerPool::WorkerPool(unsigned threads) {
#ifndef _WIN32
  // Signals stay with the thread that started the batch: a worker never
  // takes the stop's signal, and nothing it does is cut short by one.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
#endif
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, i] { Work(i); });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started do the work.
  }
#ifndef _WIN32
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Run(std::function<void(unsigned)> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::Work(unsigned worker) {
  for (;;) {
    std::function<void(unsigned)> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task(worker);
  }
}

}  // namespace convert
