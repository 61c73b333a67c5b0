#pragma once
// Owners for GLib/GObject handles, so every reference and allocation is released exactly once.

#include <glib-object.h>

#include <memory>
#include <string>

namespace morvale::host {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
// Owns one reference of a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" result).
template <class T>
GObjectPtr<T> adopt(T* p) {
  return GObjectPtr<T>(p);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const {
    if (e != nullptr) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
  void operator()(GBytes* b) const {
    if (b != nullptr) g_bytes_unref(b);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Owns a handle that one C function releases (a boxed type's free or unref):
// `HandlePtr<GdkEvent, gdk_event_free> copy(gdk_event_copy(event));`.
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) Release(p);
  }
};
template <class T, auto Release>
using HandlePtr = std::unique_ptr<T, ReleaseWith<Release>>;

// The text of a GLib string that the caller owns, freed afterwards; empty for null.
inline std::string take_string(gchar* s) {
  GCharPtr owner(s);
  return s != nullptr ? std::string(s) : std::string();
}

// Collects a GError out-parameter: `GErrorSlot err; f(..., err.out());`.
class GErrorSlot {
 public:
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::string message() const { return error_ != nullptr ? error_->message : ""; }
  ~GErrorSlot() { GErrorDeleter{}(error_); }

 private:
  GError* error_ = nullptr;
};

}  // namespace morvale::host
