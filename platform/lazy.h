// A value computed on first use and only read after that, by any number of
// threads: the caches that a workspace builds from its image and tables.
#pragma once

#include <memory>
#include <mutex>

// T may be only declared where the Lazy is held: the layer that owns the
// type computes it (with get) where it is complete, so a lower layer can
// hold the caches of the higher ones.
template <typename T>
class Lazy {
 public:
  // The value, made by make() on the first call. make returns a
  // std::shared_ptr<const T> (or to T); a thread that asks while another
  // makes it waits, so no reader ever sees half of one.
  template <typename Make>
  const T& get(Make&& make) const {
    std::call_once(state_->once, [&] { state_->value = make(); });
    return *state_->value;
  }

  // Forgets the value; only while no thread reads it.
  void reset() { state_ = std::make_unique<State>(); }

 private:
  struct State {
    std::once_flag once;
    std::shared_ptr<const T> value;
  };
  std::unique_ptr<State> state_ = std::make_unique<State>();
};
