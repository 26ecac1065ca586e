// The user-interface layer as a delay-loaded import: each of the layer's functions here is a thunk
// (made from the layer's exports at build time) whose first call loads the layer, and with it Qt.
// A process that never draws never maps them. Looking up one of the modules the layer provides
// by name (GDI32, USER32, UXTHEME, COMCTL32) loads it too.
#include <dlfcn.h>
#include <unistd.h>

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

// The layer, loaded from the folder of this module, else by the loader's search; null when it
// cannot be loaded.
void* TryLayer() {
  static std::atomic<void*> handle{nullptr};
  void* h = handle.load(std::memory_order_acquire);
  if (h) return h;
  std::string file = ZR_UI_FILE;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&TryLayer), &self) && self.dli_fname) {
    std::string beside = self.dli_fname;
    size_t slash = beside.rfind('/');
    beside = slash == std::string::npos ? file : beside.substr(0, slash + 1) + file;
    if (access(beside.c_str(), F_OK) == 0) file = beside;
  }
  h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h) handle.store(h, std::memory_order_release);
  return h;
}

// A module name looked up: without the layer the name stays unknown.
void LoadLayer() { TryLayer(); }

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
  void* layer = TryLayer();
  if (!layer) Fail("cannot load the layer", dlerror());
  void* f = dlsym(layer, zr_ui_delayed_names[index]);
  if (!f) Fail(zr_ui_delayed_names[index], dlerror());
  __atomic_store_n(&zr_ui_delayed_slots[index], f, __ATOMIC_RELEASE);
  return f;
}
