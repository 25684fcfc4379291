// Owning holders for GLib-family objects, so that the gtk backend never writes unref chains by
// hand: GRef<T> holds one reference to a GObject, GOwned<T> one g_free'd or custom-freed block.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace kv::platform::gtk {

template <class T>
class GRef {
 public:
  GRef() = default;
  ~GRef() { reset(); }
  GRef(const GRef& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes over a reference the caller owns (a "transfer full" return value). A floating
  // reference is sunk, so the holder owns a normal one either way.
  static GRef adopt(T* ptr) {
    GRef ref;
    if (ptr && g_object_is_floating(ptr)) g_object_ref_sink(ptr);
    ref.ptr_ = ptr;
    return ref;
  }
  // Adds a reference of its own to an object owned elsewhere ("transfer none").
  static GRef retain(T* ptr) {
    GRef ref;
    if (ptr) g_object_ref_sink(ptr);
    ref.ptr_ = ptr;
    return ref;
  }

  void reset() {
    if (ptr_) g_object_unref(std::exchange(ptr_, nullptr));
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* ptr) const { g_free(ptr); }
};
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

using GCharPtr = std::unique_ptr<char, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// Receives a GError through a GError** out-parameter: `f(..., ErrorSlot(err))`.
class ErrorSlot {
 public:
  explicit ErrorSlot(GErrorPtr& target) : target_(target) {}
  ~ErrorSlot() { target_.reset(raw_); }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& target_;
  GError* raw_ = nullptr;
};

}  // namespace kv::platform::gtk
