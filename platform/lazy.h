// A value computed on first use and only read after that, by any number of
// threads: the caches that a workspace builds from its image and tables.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

// T may be only declared where the Lazy is held: the layer that owns the
// type computes it (with get) where it is complete, so a lower layer can
// hold the caches of the higher ones.
template <typename T>
class Lazy {
 public:
  Lazy() = default;
  // A copy is made again on its first use, as what it is made from may
  // change in the copy.
  Lazy(const Lazy&) : Lazy() {}
  Lazy& operator=(const Lazy&) {
    reset();
    return *this;
  }
  Lazy(Lazy&&) noexcept = default;
  Lazy& operator=(Lazy&&) noexcept = default;

  // The value, made by make() on the first call. make returns a
  // std::shared_ptr<const T> (or to T); a thread that asks while another
  // makes it waits, so no reader ever sees half of one.
  template <typename Make>
  const T& get(Make&& make) const {
    // Once made, one load: call_once costs a call and more at every use,
    // and some of these are asked for once per line of a file.
    if (const T* value = state_->ready.load(std::memory_order_acquire)) return *value;
    std::call_once(state_->once, [&] {
      state_->value = make();
      state_->ready.store(state_->value.get(), std::memory_order_release);
    });
    return *state_->value;
  }

  // Forgets the value; only while no thread reads it.
  void reset() { state_ = std::make_unique<State>(); }

 private:
  struct State {
    std::once_flag once;
    std::shared_ptr<const T> value;
    std::atomic<const T*> ready{nullptr};
  };
  std::unique_ptr<State> state_ = std::make_unique<State>();
};
