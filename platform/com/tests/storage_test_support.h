// Helpers shared by the structured storage tests.
#pragma once

#include <ole2.h>
#include <zr_storage.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "win32/text.h"
#include "zr_test.h"

namespace stgtest {

// Holds one reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  // The source is left null, so the reference is released once, by the Ref that now holds it.
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~Ref() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // Releases what is held before handing out the address, so one Ref can serve several calls in a
  // row without leaking the earlier pointer. The caller is expected to store an already counted
  // pointer there, because nothing here calls AddRef.
  T** Out() {
    Reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Without STGM_CREATE, creating an element whose name is taken fails instead of replacing it.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

inline std::u16string W(const std::string& s) { return win32::Utf8ToUtf16(s); }

// A null name becomes the empty string.
inline std::string Name(const OLECHAR* s) { return win32::Utf16ToUtf8(s ? s : u""); }

inline LARGE_INTEGER Li(LONGLONG v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

inline ULARGE_INTEGER Uli(ULONGLONG v) {
  ULARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

inline HRESULT Create(const std::string& path, DWORD mode, Ref<IStorage>* out) {
  return StgCreateDocfile(W(path).c_str(), mode, 0, out->Out());
}

inline HRESULT Open(const std::string& path, DWORD mode, Ref<IStorage>* out) {
  return StgOpenStorage(W(path).c_str(), nullptr, mode, nullptr, 0, out->Out());
}

// Creates (replacing) the stream and writes the bytes.
inline void PutStream(IStorage* stg, const std::string& name, const std::string& bytes) {
  Ref<IStream> s;
  // A failed ASSERT leaves just this helper, not the test that called it; a caller that must stop
  // has to check for the failure itself.
  ASSERT_EQ(stg->CreateStream(W(name).c_str(), kCreate, 0, 0, s.Out()), S_OK) << name;
  ULONG written = 0;
  ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
  ASSERT_EQ(written, bytes.size());
}

// The whole stream, or "<error>" when it cannot be opened.
inline std::string GetStream(IStorage* stg, const std::string& name) {
  Ref<IStream> s;
  if (FAILED(stg->OpenStream(W(name).c_str(), nullptr, kRead, 0, s.Out()))) return "<error>";
  std::string out;
  char buf[4096];
  ULONG got = 0;
  // A short read marks the end. 5000 bytes arrive as 4096 and then 904; a length that is an exact
  // multiple of 4096 costs one more read, which returns 0 bytes.
  do {
    if (FAILED(s->Read(buf, sizeof buf, &got))) return "<error>";
    out.append(buf, got);
  } while (got == sizeof buf);
  return out;
}

// "name:type" of every element, in enumeration order (type 1 storage, 2 stream).
inline std::vector<std::string> List(IStorage* stg) {
  std::vector<std::string> out;
  Ref<IEnumSTATSTG> e;
  EXPECT_EQ(stg->EnumElements(0, nullptr, 0, e.Out()), S_OK);
  if (!e) return out;
  STATSTG st;
  ULONG got = 0;
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    out.push_back(Name(st.pwcsName) + ":" + std::to_string(st.type));
    // The enumerator allocates each name for the caller, so it is freed once Name has made its
    // copy.
    CoTaskMemFree(st.pwcsName);
  }
  return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

inline bool IsStorageError(HRESULT hr) { return FAILED(hr) && HRESULT_FACILITY(hr) == FACILITY_STORAGE; }

// A file with a few streams and storages:
//   "Alpha" = "first", "Data" = 5000 bytes, "Sub" { "Inner" = "inner bytes", "Deeper" { "Leaf" = "" } }
inline std::string SampleData() {
  std::string s(5000, '\0');
  // Bytes run 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives 6.
  // Neighbouring bytes differ, so shifted or lost data shows up in a comparison.
  for (size_t i = 0; i < s.size(); ++i) s[i] = char(i * 7 + 3);
  return s;
}

inline void MakeSample(const std::string& path) {
  Ref<IStorage> root;
  ASSERT_EQ(Create(path, kCreate, &root), S_OK);
  PutStream(root.get(), "Alpha", "first");
  PutStream(root.get(), "Data", SampleData());
  // Locals are destroyed in reverse order, so "Deeper" is released before "Sub" and "Sub" before
  // the root. All three are let go by the time the function returns, which matters because they
  // were opened with exclusive sharing.
  Ref<IStorage> sub, deeper;
  ASSERT_EQ(root->CreateStorage(u"Sub", kRW, 0, 0, sub.Out()), S_OK);
  PutStream(sub.get(), "Inner", "inner bytes");
  ASSERT_EQ(sub->CreateStorage(u"Deeper", kRW, 0, 0, deeper.Out()), S_OK);
  PutStream(deeper.get(), "Leaf", "");
}

}  // namespace stgtest
