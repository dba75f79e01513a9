#pragma once
// Holds one reference to a counted object.

#include <utility>

#include "com/unknown.h"

namespace com {

template <class T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(std::nullptr_t) {}
  // Takes a new reference.
  explicit Ptr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ptr(const Ptr& o) : Ptr(o.p_) {}
  Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.get())) {}
  ~Ptr() { reset(); }

  Ptr& operator=(Ptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Adopts a pointer whose reference the caller already owns (as QueryInterface returns it).
  static Ptr Adopt(T* p) {
    Ptr r;
    r.p_ = p;
    return r;
  }

  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ptr& o) const { return p_ == o.p_; }

  // Hands the raw pointer out and gives up the reference.
  T* Detach() { return std::exchange(p_, nullptr); }

  // QueryInterface for I; an empty Ptr when the object lacks it.
  template <class I>
  Ptr<I> As() const {
    void* out = nullptr;
    if (!p_ || Failed(p_->QueryInterface(I::kIid, &out))) return {};
    return Ptr<I>::Adopt(static_cast<I*>(out));
  }

 private:
  T* p_ = nullptr;
};

}  // namespace com
