// The user-interface layer as a delay-loaded import: each of the layer's functions here is a thunk
// (made from the layer's exports at build time) whose first call loads the layer, and with it Qt.
// A process that never draws never maps them. Looking up one of the modules the layer provides
// by name (GDI32, USER32, UXTHEME, COMCTL32) loads it too.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32/module.h"

extern "C" {
extern void* zr_ui_delayed_slots[];
extern const char* const zr_ui_delayed_names[];
extern const size_t zr_ui_delayed_count;
__attribute__((visibility("hidden"))) void* zr_ui_delayed_resolve(unsigned index);
}

namespace {

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "user-interface layer: %s: %s\n", what, detail ? detail : "unknown error");
  std::abort();
}

// The layer, loaded from the folder of this module, else by the loader's search.
void* Layer() {
  static std::atomic<void*> handle{nullptr};
  void* h = handle.load(std::memory_order_acquire);
  if (h) return h;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&Layer), &self) && self.dli_fname) {
    std::string path = self.dli_fname;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) h = dlopen((path.substr(0, slash + 1) + ZR_UI_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!h) h = dlopen(ZR_UI_FILE, RTLD_NOW | RTLD_LOCAL);
  if (!h) Fail("cannot load " ZR_UI_FILE, dlerror());
  handle.store(h, std::memory_order_release);
  return h;
}

void LoadLayer() { Layer(); }

const struct DelayedProviders {
  DelayedProviders() {
    for (const char* name : {"GDI32.DLL", "USER32.DLL", "UXTHEME.DLL", "COMCTL32.DLL"})
      win32::AddDelayedProvidedModule(name, LoadLayer);
  }
} g_delayedProviders;

}  // namespace

// Called by a thunk's first jump, with the argument registers saved: the function, now in its slot.
void* zr_ui_delayed_resolve(unsigned index) {
  if (index >= zr_ui_delayed_count) Fail("no such thunk", nullptr);
  void* f = dlsym(Layer(), zr_ui_delayed_names[index]);
  if (!f) Fail(zr_ui_delayed_names[index], dlerror());
  __atomic_store_n(&zr_ui_delayed_slots[index], f, __ATOMIC_RELEASE);
  return f;
}
