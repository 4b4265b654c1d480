#pragma once
// Owning pointer for GObject instances (GMime objects and streams): unreferenced on scope exit.

#include <glib-object.h>

#include <memory>

namespace velmora::mail {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already holds.
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

}  // namespace velmora::mail
