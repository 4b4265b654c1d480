/*
 * Ties one GObject reference to a scope. The constructor adopts the pointer without adding a
 * reference, so the caller must own the one it passes in; moves hand it on.
 */
#pragma once
// Owns one GObject reference (GMime's streams, parsers and filters).

#include <glib-object.h>

#include <utility>

namespace velmora::mailbox {

template <class T>
class GObjectRef {
 public:
  explicit GObjectRef(T* object = nullptr) : object_(object) {}
  ~GObjectRef() {
    if (object_) g_object_unref(object_);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    // The object held before passes to `other` and is released when that is destroyed.
    std::swap(object_, other.object_);
    return *this;
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_;
};

}  // namespace velmora::mailbox
