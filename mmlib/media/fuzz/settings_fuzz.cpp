// The settings text reader over arbitrary bytes: an object's reading loop (parameters and object
// elements) as the conversion object runs it, the bare tag reader in both widths, and the Base64
// decoder over the object data it gathers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/settings_backends.h"
#include "media/settings_param_bag.h"

namespace {

// Copies the input into a movable global block, the form SetHGlobal takes. Empty input still gets
// one byte, because a movable allocation of size 0 yields only a discarded block. The caller frees
// the result.
HGLOBAL Block(const uint8_t* data, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!memory) return nullptr;
  void* p = GlobalLock(memory);
  if (size) std::memcpy(p, data, size);
  GlobalUnlock(memory);
  return memory;
}

void ReadLikeAnObject(HGLOBAL memory) {
  CSerializeHGlobal s;
  if (s.SetHGlobal(memory) != S_OK) return;
  if (s.BeginRead(u"ZRMMCONVERT", 2) != S_OK) return;
  // The guard bounds the passes, so an input on which NextTag kept returning S_OK would still end.
  for (int guard = 0; guard < 100000; ++guard) {
    BOOL b;
    LONG l;
    double d;
    BSTR text = nullptr;
    s.ReadParamBool(u"Enabled", &b);
    s.ReadParamInt(u"Width", &l);
    s.ReadParamDouble(u"Rate", &d);
    if (s.ReadParamBSTR(u"Target", &text) == S_OK) SysFreeString(text);
    CParamBag bag;
    LPWSTR moniker = nullptr;
    HRESULT hr = s.ReadObjectTag(u"VideoCompressor", &moniker, &bag);
    // Freed before hr is looked at, so the failure return cannot leak it; a null pointer is fine
    // here.
    CoTaskMemFree(moniker);
    if (FAILED(hr)) return;
    if (hr == S_OK) {
      for (size_t i = 0; i < bag.Count(); ++i) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        if (SUCCEEDED(bag.Read(bag.NameAt(i), &v, nullptr))) VariantClear(&v);
      }
      if (bag.GetData()) {
        ULONG n = 0;
        bag.Decode(nullptr, &n, bag.GetData());
        // The first Decode, without a buffer, asks for the size; results of 1048576 bytes or more
        // are skipped to bound memory. The extra byte keeps a size of 0 a real allocation.
        if (n < (1u << 20)) {
          auto* bytes = new BYTE[n + 1];
          bag.Decode(bytes, &n, bag.GetData());
          delete[] bytes;
        }
      }
    }
    if (s.NextTag(u"ZRMMCONVERT") != S_OK) return;
  }
}

void ReadTags(HGLOBAL memory) {
  CSerializeHGlobal s;
  if (s.SetHGlobal(memory) != S_OK) return;
  CSerializeTag tag;
  while (s.ReadTag(&tag) == S_OK) tag.FindAttribute(u"name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HGLOBAL memory = Block(data, size);
  if (!memory) return 0;
  ReadLikeAnObject(memory);
  ReadTags(memory);
  // The reader objects are local to the two calls above, so both are gone before the block is
  // freed.
  GlobalFree(memory);
  return 0;
}
