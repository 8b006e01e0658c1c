// The `alive` record: how many alive streams are open and when the last one
// ended. The only state the server's threads share with the main thread.
#pragma once
#include <chrono>
#include <cstddef>
#include <mutex>

class Alive {
 public:
  using Clock = std::chrono::steady_clock;

  // A browser gets a minute more to arrive at start.
  explicit Alive(Clock::time_point now = Clock::now())
      : last_(now + std::chrono::seconds(60)) {}

  // One open stream, counted from its making until its end. The server makes one
  // when a stream's first bytes are out and drops it when the page goes; it
  // never blocks a thread.
  class Stream {
   public:
    explicit Stream(Alive& alive) : alive_(alive) { alive_.change(+1); }
    ~Stream() { alive_.change(-1); }
    Stream(Stream const&) = delete;
    Stream& operator=(Stream const&) = delete;

   private:
    Alive& alive_;
  };

  // True once no stream is open and the last one ended more than `quiet` ago.
  bool idle(Clock::duration quiet, Clock::time_point now = Clock::now()) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ == 0 && now - last_ > quiet;
  }

  std::ptrdiff_t open_streams() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }

 private:
  void change(std::ptrdiff_t by) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ += by;
    if (by < 0) last_ = Clock::now();
  }

  mutable std::mutex mutex_;
  std::ptrdiff_t open_ = 0;
  Clock::time_point last_;
};
