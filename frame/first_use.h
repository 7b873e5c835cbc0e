// Process-wide objects built on first use. Loading the library runs none of the plug-in's code
// that calls the host: an object whose constructor calls into the host (a host string, a cache of
// them) is built by the first call that needs it, and destroyed at unload only when it was built.
#pragma once

#include <new>
#include <utility>

namespace Halvo::TolvStandard {

// Constant-initialised: the compiler builds no initialiser that runs at load. Not thread-safe, as
// nothing of the plug-in is: the host calls it from one thread at a time.
template <class T>
class FirstUse {
 public:
  constexpr FirstUse() noexcept : unbuilt_() {}
  ~FirstUse() { Reset(); }
  FirstUse(const FirstUse&) = delete;
  FirstUse& operator=(const FirstUse&) = delete;

  // The object, built from the arguments on the first call; later calls ignore them.
  template <class... Args>
  T& Get(Args&&... args) {
    if (!built_) {
      new (&object_) T(std::forward<Args>(args)...);
      built_ = true;
    }
    return object_;
  }
  bool Built() const noexcept { return built_; }
  // Destroys the object when it was built; the next Get builds it again.
  void Reset() noexcept {
    if (built_) {
      built_ = false;
      object_.~T();
    }
  }

 private:
  union {
    char unbuilt_;
    T object_;
  };
  bool built_ = false;
};

}  // namespace Halvo::TolvStandard
