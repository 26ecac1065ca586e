#include "win32/handles.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "win32/errors.h"

namespace win32 {

HandleObject::~HandleObject() = default;

namespace {

// Values below 64K are never handles, so that they can stand for something else where a handle
// is expected (a system colour as a class brush, an integer resource id).
constexpr uint32_t kFirstValue = 0x10000;

// Lookups, the most frequent use (every wait and signal), share the lock.
struct Table {
  std::shared_mutex lock;
  std::unordered_map<uint32_t, std::shared_ptr<HandleObject>> objects;
  uint32_t next = kFirstValue;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be closed by static destructors
  return *t;
}

}  // namespace

uint32_t HandleInsert(std::shared_ptr<HandleObject> object) {
  Table& t = table();
  std::lock_guard<std::shared_mutex> g(t.lock);
  // Values grow by 4 and wrap below 2^31, skipping values still in use.
  for (;;) {
    uint32_t v = t.next;
    t.next = (t.next >= 0x7FFFFFFC) ? kFirstValue : t.next + 4;
    if (!t.objects.count(v)) {
      t.objects.emplace(v, std::move(object));
      return v;
    }
  }
}

std::shared_ptr<HandleObject> HandleLookup(uint32_t value) {
  Table& t = table();
  std::shared_lock<std::shared_mutex> g(t.lock);
  auto it = t.objects.find(value);
  return it == t.objects.end() ? nullptr : it->second;
}

bool HandleRemove(uint32_t value) {
  std::shared_ptr<HandleObject> doomed;  // destroyed outside the lock
  Table& t = table();
  std::lock_guard<std::shared_mutex> g(t.lock);
  auto it = t.objects.find(value);
  if (it == t.objects.end()) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

size_t HandleCount() {
  Table& t = table();
  std::shared_lock<std::shared_mutex> g(t.lock);
  return t.objects.size();
}

}  // namespace win32

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

BOOL CloseHandle(HANDLE h) {
  uint32_t v = win32::HandleValue(h);
  auto obj = win32::HandleLookup(v);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!obj->OnClose()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  win32::HandleRemove(v);
  return TRUE;
}
