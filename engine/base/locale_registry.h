// A process-wide, replaceable per-locale object whose earlier instances stay valid.
//
// The user's collator and formats are read on every comparison and
// conversion, so reading must be a single atomic load. A replacement is kept
// beside the old one (never freed before the process ends) so that a thread
// still holding the old one is never left with a dangling reference.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/user_locale.h"

namespace vev {

template <typename T>
class TLocaleRegistry {
 public:
  const T& Current() {
    if (const T* Found = Active.load(std::memory_order_acquire)) return *Found;
    std::lock_guard<std::mutex> Guard(Lock);
    if (!Active.load(std::memory_order_relaxed)) Active.store(AddLocked(UserLocaleName()), std::memory_order_release);
    return *Active.load(std::memory_order_relaxed);
  }

  void Replace(const std::string& LocaleName) {
    std::lock_guard<std::mutex> Guard(Lock);
    Active.store(AddLocked(LocaleName), std::memory_order_release);
  }

 private:
  const T* AddLocked(const std::string& LocaleName) {
    Instances.push_back(std::make_unique<T>(LocaleName));
    return Instances.back().get();
  }

  std::mutex Lock;
  std::vector<std::unique_ptr<T>> Instances;
  std::atomic<const T*> Active{nullptr};
};

}  // namespace vev
