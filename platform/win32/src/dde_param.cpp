/*
 * Packs two message values into one LPARAM and gets them back. Four message types keep the pair in
 * a handle-table object and carry its handle value; execute carries only the high value, and other
 * messages carry two 16-bit halves. Unpacking leaves the object alive, so its handle stays usable
 * until it is freed.
 */
#include <atomic>
#include <memory>

#include "win32/dde.h"
#include "win32/errors.h"
#include "win32/handles.h"

namespace {

// The packed pair of a WM_DDE_ACK, _ADVISE, _DATA or _POKE parameter.
class PackedParam : public win32::HandleObject {
 public:
  PackedParam(UINT_PTR lo, UINT_PTR hi) : lo(lo), hi(hi) { ++count; }
  ~PackedParam() override { --count; }
  bool OnClose() override { return false; }  // freed with FreeDDElParam only
  UINT_PTR lo, hi;
  // Follows object lifetime, not table entries: a removed object still counts while a shared_ptr
  // holds it.
  static std::atomic<size_t> count;
};

std::atomic<size_t> PackedParam::count{0};

bool IsPacked(UINT msg) {
  return msg == WM_DDE_ACK || msg == WM_DDE_ADVISE || msg == WM_DDE_DATA || msg == WM_DDE_POKE;
}

std::shared_ptr<PackedParam> Lookup(LPARAM lParam) {
  // Handle-table values are below 2^31: anything else cannot be a packed parameter.
  if (lParam <= 0 || lParam > 0x7FFFFFFF) return nullptr;
  return win32::HandleGet<PackedParam>(win32::HandleFromValue<HANDLE>(static_cast<uint32_t>(lParam)));
}

}  // namespace

LPARAM PackDDElParam(UINT msg, UINT_PTR uiLo, UINT_PTR uiHi) {
  if (IsPacked(msg)) {
    HANDLE h = win32::HandleNew(std::make_shared<PackedParam>(uiLo, uiHi));
    return static_cast<LPARAM>(win32::HandleValue(h));
  }
  if (msg == WM_DDE_EXECUTE) return static_cast<LPARAM>(uiHi);
  // Low words only: 0x1234 and 0xABCD give 0xABCD1234. The DWORD cast stops a set top bit from
  // sign-extending into a 64-bit LPARAM.
  return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(uiLo, uiHi)));
}

BOOL UnpackDDElParam(UINT msg, LPARAM lParam, PUINT_PTR puiLo, PUINT_PTR puiHi) {
  UINT_PTR lo, hi;
  if (IsPacked(msg)) {
    auto p = Lookup(lParam);
    if (!p) {
      SetLastError(ERROR_INVALID_HANDLE);
      if (puiLo) *puiLo = 0;
      if (puiHi) *puiHi = 0;
      return FALSE;
    }
    lo = p->lo;
    hi = p->hi;
  } else if (msg == WM_DDE_EXECUTE) {
    lo = 0;
    hi = static_cast<UINT_PTR>(lParam);
  } else {
    lo = LOWORD(lParam);
    hi = HIWORD(lParam);
  }
  if (puiLo) *puiLo = lo;
  if (puiHi) *puiHi = hi;
  return TRUE;
}

BOOL FreeDDElParam(UINT msg, LPARAM lParam) {
  if (!IsPacked(msg)) return TRUE;
  if (!Lookup(lParam)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Lookup has already limited lParam to 31 bits, so this cast loses nothing.
  win32::HandleRemove(static_cast<uint32_t>(lParam));
  return TRUE;
}

LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR uiLo, UINT_PTR uiHi) {
  if (IsPacked(msgIn)) {
    if (IsPacked(msgOut)) {
      // Overwriting in place keeps the handle value unchanged; if the lookup fails, control falls
      // through and packs a new object.
      if (auto p = Lookup(lParam)) {
        p->lo = uiLo;
        p->hi = uiHi;
        return lParam;
      }
    } else {
      FreeDDElParam(msgIn, lParam);
    }
  }
  return PackDDElParam(msgOut, uiLo, uiHi);
}

size_t win32::DdePackedParamCount() { return PackedParam::count.load(); }
