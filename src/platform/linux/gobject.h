// Owning pointers for GLib and GObject values, so the backend frees nothing by hand.
#pragma once

#include <glib-object.h>

#include <memory>

namespace quorvane::platform::linux_backend {

// Owners for GLib handles, so early returns free them.
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GKeyFileFree {
  void operator()(GKeyFile* file) const {
    if (file != nullptr) g_key_file_free(file);
  }
};
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileFree>;

}  // namespace quorvane::platform::linux_backend
