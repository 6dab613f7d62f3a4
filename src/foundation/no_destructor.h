// Storage for an object that lives until the process ends and whose
// destructor never runs. Exit-time destructors run on the thread that ends
// the process while other threads (a web server's request threads) may
// still be inside the object; an object that is never destroyed cannot be
// torn down under them.
#pragma once

#include <new>
#include <utility>

namespace marvoy {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;
  ~NoDestructor() = default;  // deliberately leaves the object alone

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace marvoy
