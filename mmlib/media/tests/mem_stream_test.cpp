// Memory streams (zrmmMemory, the memory-handle and byte-array streams), the stream moniker and
// the transport packet dispatcher.
#include <gtest/gtest.h>

#include <atlbase.h>
#include <urlmon.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <objbase.h>

// The runtime's helpers name its DllGetClassObject, which the library exports too.
STDAPI RuntimeClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
// The macro is in force just while e2e_support.h is read, so its helpers bind to
// RuntimeClassObject. It has to be undefined before the library's own headers, which must see the
// real name.
#define DllGetClassObject RuntimeClassObject
#include "e2e_support.h"
#undef DllGetClassObject
#include "media/mem_stream.h"
#include "media/memory_object.h"
#include "media/packet_dispatcher.h"
#include "media/stream_moniker.h"
#include "zr_test.h"

STDAPI RuntimeClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  // RTLD_NOLOAD gives a handle to a module already in the process and loads nothing. The static
  // keeps the first answer for the life of the test program, so the runtime must be loaded before
  // the first call that gets here.
  static auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(
      dlsym(dlopen(ZR_DSHOW_PATH, RTLD_NOW | RTLD_NOLOAD), "DllGetClassObject"));
  // A failed lookup turns into E_UNEXPECTED instead of a call through a null pointer.
  return get ? get(clsid, riid, ppv) : E_UNEXPECTED;
}

namespace {

// A zrmmMemory made by the library (its ATL module answers the type information).
struct Memory {
  // stream holds the one counted reference, while obj is a bare pointer to the same object for
  // calls that IStream lacks. obj is therefore good only as long as some Memory or other reference
  // keeps the object alive.
  CComPtr<IStream> stream;
  CzrmmMemory* obj = nullptr;
  CzrmmMemory* operator->() const { return obj; }
  operator IStream*() const { return stream; }
};

// Tests write mem->Method() to reach the class itself and pass mem where an IStream* is wanted;
// both conversions in Memory hand out uncounted pointers.
Memory NewMemory() {
  Memory m;
  EXPECT_EQ(S_OK, CzrmmMemory::Create(&m.obj));
  // Attach takes the pointer over without AddRef, so this relies on Create giving the caller one
  // reference. Assigning instead of attaching would leave the object with a reference nobody
  // releases.
  m.stream.Attach(static_cast<IStream*>(m.obj));
  return m;
}

ULARGE_INTEGER U64(ULONGLONG v) {
  ULARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}

LARGE_INTEGER I64(LONGLONG v) {
  LARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}

// Builds a one-dimensional VT_UI1 array with lower bound 0. The caller owns the result: it must
// destroy it, put it in a CComVariant, or give it to a stream that takes ownership.
SAFEARRAY* ByteArray(const std::vector<BYTE>& bytes) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
  void* p = nullptr;
  SafeArrayAccessData(psa, &p);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  SafeArrayUnaccessData(psa);
  return psa;
}

// Copies the elements out and leaves the array with its owner. The length comes from the first
// bound alone, so this fits one-dimensional byte arrays and nothing else.
std::vector<BYTE> ArrayBytes(SAFEARRAY* psa) {
  void* p = nullptr;
  SafeArrayAccessData(psa, &p);
  std::vector<BYTE> out(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + psa->rgsabound[0].cElements);
  SafeArrayUnaccessData(psa);
  return out;
}

HRESULT WriteBytes(IStream* s, const std::vector<BYTE>& bytes, ULONG* written = nullptr) {
  ULONG n = 0;
  HRESULT hr = s->Write(bytes.data(), ULONG(bytes.size()), &n);
  if (written) *written = n;
  return hr;
}

// Rewinds, then reads until a call fails or brings nothing. A short read still answers S_OK: 105
// bytes come in the first call, and the second fails at the end. The position is left at the end,
// so a write that follows appends.
std::vector<BYTE> ReadAll(IStream* s) {
  s->Seek(I64(0), STREAM_SEEK_SET, nullptr);
  std::vector<BYTE> out;
  BYTE buf[4096];
  ULONG n = 0;
  while (s->Read(buf, sizeof(buf), &n) == S_OK && n) out.insert(out.end(), buf, buf + n);
  return out;
}

// The clips and the COM registrations are made once for the suite and shared by its tests through
// static members. A failed ffmpeg run shows up only in the tsMade_ and mp4Made_ flags, so a test
// that uses a clip must assert its flag first.
class MemStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dshowtest::RegisterForSuite(registry_, mapperCookie_);
    dir_ = new zrtest::TempDir;
    ts_ = dir_->file("clip.ts");
    // This clip must carry one video and one audio stream, because the last test counts exactly
    // two stream PIDs in it.
    tsMade_ = e2e::MakeClip(ts_, "-c:v mpeg2video -c:a mp2 -f mpegts", true, true, 1.0);
    mp4_ = dir_->file("clip.mp4");
    mp4Made_ = e2e::MakeClip(mp4_, "-c:v libx264 -g 10 -pix_fmt yuv420p", true, false, 1.0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
  static inline zrtest::TempDir* dir_ = nullptr;
  static inline std::string ts_, mp4_;
  static inline bool tsMade_ = false, mp4Made_ = false;
};

// ---- zrmmMemory ----

TEST_F(MemStreamTest, MemoryGrowsExactlyThenByDoublingOrStep) {
  auto mem = NewMemory();
  LONG size = -1;
  EXPECT_EQ(S_OK, mem->get_BufferSize(&size));
  EXPECT_EQ(0, size);
  CComVariant view;
  // A block of size zero has no region to lock, so even the whole-buffer lock is refused on a new
  // object.
  EXPECT_EQ(DISP_E_BADINDEX, mem->LockBuffer(&view));

  // afterEleven is the capacity after a one-byte write to a full block of ten bytes. With GrowBy 0
  // it doubles, 10 to 20; with GrowBy 4096 the step is added, 10 + 4096 = 4106.
  struct Case {
    LONG growBy;
    ULONG afterEleven;
  } cases[] = {{0, 20}, {4096, 4106}};
  for (const Case& c : cases) {
    auto m = NewMemory();
    m->put_GrowBy(c.growBy);
    EXPECT_EQ(S_OK, WriteBytes(m, std::vector<BYTE>(10, 1)));
    // The first write into an empty block allocates exactly what it needs, whatever GrowBy says.
    EXPECT_EQ(10u, m->Capacity());
    EXPECT_EQ(S_OK, WriteBytes(m, {2}));
    EXPECT_EQ(c.afterEleven, m->Capacity()) << c.growBy;
    // Size counts the bytes written and must not follow the capacity, which has just jumped ahead
    // of it.
    EXPECT_EQ(11u, ULONG(m->Size()));
  }
}

TEST_F(MemStreamTest, StreamReadsWritesAndRefusesAsItsModeSays) {
  auto mem = NewMemory();
  EXPECT_EQ(S_OK, WriteBytes(mem, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  BYTE buf[4];
  // Starting from 99 shows that a failing Read still stores a count of zero.
  ULONG n = 99;
  EXPECT_EQ(E_FAIL, mem->Read(buf, 4, &n));  // at the end
  EXPECT_EQ(0u, n);
  EXPECT_EQ(STG_E_INVALIDPOINTER, mem->Read(nullptr, 4, &n));
  ULARGE_INTEGER pos;
  // Three back from the end of ten bytes is position 7. Asking for four bytes there yields the
  // three that are left, 8, 9 and 10, and a short read like this counts as success.
  EXPECT_EQ(S_OK, mem->Seek(I64(-3), STREAM_SEEK_END, &pos));
  EXPECT_EQ(7u, pos.QuadPart);
  EXPECT_EQ(S_OK, mem->Read(buf, 4, &n));
  EXPECT_EQ(3u, n);
  EXPECT_EQ(8, buf[0]);
  // 7 is none of the three seek origins, so the call fails before it moves anything.
  EXPECT_EQ(STG_E_INVALIDFUNCTION, mem->Seek(I64(0), 7, &pos));
  EXPECT_EQ(STG_E_INVALIDFUNCTION, mem->LockRegion(U64(0), U64(1), 0));
  // The null check comes before the refusal, so Clone needs some non-null address to get as far as
  // E_NOTIMPL. The address of n serves only for that.
  EXPECT_EQ(E_NOTIMPL, mem->Clone(reinterpret_cast<IStream**>(&n)));
  EXPECT_EQ(STG_E_INVALIDPOINTER, mem->Clone(nullptr));

  // With STATFLAG_NONAME no name is allocated. With STATFLAG_DEFAULT the caller gets an empty
  // string that is still a task allocation, and has to free it.
  STATSTG st;
  EXPECT_EQ(S_OK, mem->Stat(&st, STATFLAG_NONAME));
  EXPECT_EQ(nullptr, st.pwcsName);
  EXPECT_EQ(10u, st.cbSize.QuadPart);
  EXPECT_EQ(DWORD(STGTY_STREAM), st.type);
  EXPECT_EQ(DWORD(STGM_READWRITE | kMemStreamOwnsBlock), st.grfMode);
  EXPECT_EQ(S_OK, mem->Stat(&st, STATFLAG_DEFAULT));
  ASSERT_NE(nullptr, st.pwcsName);
  EXPECT_EQ(0, st.pwcsName[0]);
  CoTaskMemFree(st.pwcsName);
}

// A write after a seek past the end opens a gap; it reads as zeros, never as old heap bytes.
TEST_F(MemStreamTest, GapBeforeAWritePastTheEndIsZero) {
  auto mem = NewMemory();
  // Leave stale bytes in the capacity beyond the data: the block never shrinks.
  EXPECT_EQ(S_OK, WriteBytes(mem, std::vector<BYTE>(200, 0xAA)));
  // Lowers the size to 10 but keeps the capacity of 200, so offsets 10 to 199 still hold 0xAA.
  EXPECT_EQ(S_OK, mem->put_BufferSize(10));
  EXPECT_EQ(S_OK, mem->Seek(I64(100), STREAM_SEEK_SET, nullptr));
  // Offsets 100 to 104 lie inside the old capacity, so no reallocation takes place that could
  // bring fresh zeros. The stream itself has to clear 10 to 99 for the loop below to pass, and the
  // size becomes 105.
  EXPECT_EQ(S_OK, WriteBytes(mem, {1, 2, 3, 4, 5}));
  std::vector<BYTE> all = ReadAll(mem);
  ASSERT_EQ(105u, all.size());
  for (size_t i = 10; i < 100; ++i) ASSERT_EQ(0, all[i]) << i;
  EXPECT_EQ(5, all[104]);

  // The same for a stream over a memory handle.
  CComPtr<IzrmmHGlobalStream> hs;
  ASSERT_EQ(S_OK, CHGlobalStream::Create(&hs));
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memset(GlobalLock(h), 0xAA, 4);
  GlobalUnlock(h);
  // TRUE makes the stream the owner of h, so the test does not free it.
  hs->SetHGlobal(h, TRUE);
  CComQIPtr<IStream> s(hs);
  // Position 50 is far past the four-byte block. The one-byte write must grow the block to 51
  // bytes, keep the first four and clear 4 to 49.
  s->Seek(I64(50), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(S_OK, WriteBytes(s, {7}));
  all = ReadAll(s);
  ASSERT_EQ(51u, all.size());
  EXPECT_EQ(0xAA, all[3]);
  for (size_t i = 4; i < 50; ++i) ASSERT_EQ(0, all[i]) << i;
}

TEST_F(MemStreamTest, RegionsLockCountAndRefuseAnother) {
  auto mem = NewMemory();
  mem->put_BufferSize(10);
  CComVariant a, b, c;
  // Locking the same region twice nests: the count rises to 2 and both variants carry the same
  // SAFEARRAY, a view of offsets 2 to 4.
  ASSERT_EQ(S_OK, mem->LockRegion(2, 3, &a));
  ASSERT_EQ(S_OK, mem->LockRegion(2, 3, &b));
  EXPECT_EQ(2u, mem->LockCount());
  EXPECT_EQ(VT_ARRAY | VT_UI1, a.vt);
  EXPECT_EQ(a.parray, b.parray);
  EXPECT_EQ(3u, a.parray->rgsabound[0].cElements);
  EXPECT_EQ(0x14, a.parray->fFeatures);
  // While a view is out, a different region is refused, and so is a resize, since that could move
  // the block under the client's pointer.
  EXPECT_EQ(E_ACCESSDENIED, mem->LockRegion(0, 3, &c));
  EXPECT_EQ(E_ACCESSDENIED, mem->put_BufferSize(20));
  // The view stays usable until the last Unlock. That one sets its element count to 0, so a client
  // still holding the array finds no elements in it.
  EXPECT_EQ(S_OK, mem->Unlock());
  EXPECT_EQ(3u, a.parray->rgsabound[0].cElements);
  EXPECT_EQ(S_OK, mem->Unlock());
  EXPECT_EQ(0u, a.parray->rgsabound[0].cElements);
  EXPECT_EQ(S_OK, mem->Unlock());  // nothing locked
  // The views point into the block: the client must not destroy them.
  a.vt = b.vt = VT_EMPTY;
  // A region running past the end is cut; one whose end wraps is refused.
  CComVariant d;
  // Ten bytes from offset 8 leave two, so a length of 100 is cut to 2.
  ASSERT_EQ(S_OK, mem->LockRegion(8, 100, &d));
  EXPECT_EQ(2u, d.parray->rgsabound[0].cElements);
  d.vt = VT_EMPTY;
  mem->Unlock();
  EXPECT_EQ(DISP_E_BADINDEX, mem->LockRegion(8, -1, &d));
}

// A client that locks a region and never unlocks it must not stop another thread (a graph's
// streaming thread) from reading and writing the stream.
TEST_F(MemStreamTest, ForgottenUnlockDoesNotBlockOtherThreads) {
  auto mem = NewMemory();
  WriteBytes(mem, std::vector<BYTE>(64, 3));
  CComVariant view;
  ASSERT_EQ(S_OK, mem->LockBuffer(&view));
  // The variant must forget the view, or its destructor would try to destroy an array that belongs
  // to the object.
  view.vt = VT_EMPTY;
  std::promise<HRESULT> done;
  std::future<HRESULT> result = done.get_future();
  IStream* stream = mem;
  // Reads offsets 0 to 7 and writes 8 to 15, all within the 64 bytes, so neither call needs to
  // grow the pinned block. An assertion would be awkward off the main thread, so the outcome
  // travels back through the promise as one HRESULT.
  std::thread other([stream, &done] {
    BYTE buf[8];
    ULONG n = 0;
    stream->Seek(I64(0), STREAM_SEEK_SET, nullptr);
    HRESULT hr = stream->Read(buf, 8, &n);
    if (hr == S_OK) hr = stream->Write(buf, 8, &n);
    // The pinned block cannot grow meanwhile.
    if (hr == S_OK && stream->SetSize(U64(1000)) != E_ACCESSDENIED) hr = E_UNEXPECTED;
    done.set_value(hr);
  });
  // The wait is bounded, so a stream that blocks fails the test rather than hanging it.
  bool finished = result.wait_for(zrtest::kHangGuard) == std::future_status::ready;
  // Unlock must come before join and before the assertion. If the other thread were stuck on the
  // region, this is what lets it finish; asserting first would leave with a joinable thread, whose
  // destructor ends the program.
  mem->Unlock();
  other.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(S_OK, result.get());
}

TEST_F(MemStreamTest, ByteAndDataMembers) {
  auto mem = NewMemory();
  mem->put_BufferSize(10);
  SHORT v = 0;
  // With ten bytes the valid indexes are 0 to 9, so 10 is the first one refused.
  EXPECT_EQ(DISP_E_BADINDEX, mem->GetByte(10, &v));
  // Only the low byte is stored: 0x1FF becomes 0xFF. It reads back as 255, not as -1, because the
  // byte is not sign-extended into the SHORT.
  EXPECT_EQ(S_OK, mem->SetByte(9, 0x1FF));
  EXPECT_EQ(S_OK, mem->GetByte(9, &v));
  EXPECT_EQ(0xFF, v);

  CComVariant data;
  data.vt = VT_ARRAY | VT_UI1;
  data.parray = ByteArray({1, 2, 3, 4, 5});
  // Five bytes offered at offset 8 of ten: 1 and 2 are stored, the rest is dropped, and the call
  // still succeeds. SetData does not grow the buffer, as the size check shows.
  EXPECT_EQ(S_OK, mem->SetData(8, 5, data));
  LONG size = 0;
  mem->get_BufferSize(&size);
  EXPECT_EQ(10, size);
  CComVariant got;
  // Ten bytes asked for from offset 7 are cut to offsets 7, 8 and 9, so the 1 and 2 just stored
  // sit at indexes 1 and 2 of the result.
  ASSERT_EQ(S_OK, mem->GetData(7, 10, &got));
  EXPECT_EQ(VT_ARRAY | VT_UI1, got.vt);
  std::vector<BYTE> region = ArrayBytes(got.parray);
  ASSERT_EQ(3u, region.size());
  EXPECT_EQ(1, region[1]);
  EXPECT_EQ(2, region[2]);
  CComVariant target;
  target.vt = VT_ARRAY | VT_UI1;
  target.parray = ByteArray({9, 9, 9, 9});
  // CopyData fills an array the caller already has. Only two bytes exist from offset 8, so the
  // last two elements keep their 9s.
  EXPECT_EQ(S_OK, mem->CopyData(8, 4, &target));
  EXPECT_EQ((std::vector<BYTE>{1, 2, 9, 9}), ArrayBytes(target.parray));
  // A variant that holds no byte array is turned down on the way in and on the way out.
  CComVariant wrong(LONG(5));
  EXPECT_EQ(E_INVALIDARG, mem->SetData(0, 1, wrong));
  EXPECT_EQ(E_INVALIDARG, mem->CopyData(0, 1, &wrong));
}

// A script reaches everything by name; failures carry the library's error text.
TEST_F(MemStreamTest, ScriptDrivesMemoryByName) {
  auto mem = NewMemory();
  CComPtr<IDispatch> disp;
  ASSERT_EQ(S_OK, mem.stream->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)));
  auto id = [&](const char16_t* name) {
    DISPID d = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    EXPECT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &n, 1, 0, &d)) << std::string(name, name + 3);
    return d;
  };
  // IDispatch takes arguments last first, so SetData(0, 4, bytes) is sent as bytes, 4, 0. A
  // property put must also name its value DISPID_PROPERTYPUT. rev holds plain copies of the
  // variants, whose contents args still owns, so args must outlive the Invoke.
  auto call = [&](const char16_t* name, WORD flags, std::vector<CComVariant> args, VARIANT* result,
                  EXCEPINFO* ex = nullptr) {
    std::vector<VARIANTARG> rev(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS p = {rev.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(rev.size()),
                    flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return disp->Invoke(id(name), IID_NULL, 0, flags, &p, result, ex, nullptr);
  };
  // These numbers are part of the interface: a client that has stored one goes on using it, so
  // members must not be renumbered.
  EXPECT_EQ(1, id(u"BufferSize"));
  EXPECT_EQ(9, id(u"CopyData"));
  EXPECT_EQ(10, id(u"GrowBy"));
  EXPECT_EQ(S_OK, call(u"BufferSize", DISPATCH_PROPERTYPUT, {CComVariant(LONG(4))}, nullptr));
  CComVariant bytes;
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = ByteArray({10, 20, 30, 40});
  EXPECT_EQ(S_OK, call(u"SetData", DISPATCH_METHOD, {CComVariant(LONG(0)), CComVariant(LONG(4)), bytes}, nullptr));
  CComVariant r;
  EXPECT_EQ(S_OK, call(u"GetByte", DISPATCH_METHOD, {CComVariant(LONG(2))}, &r));
  EXPECT_EQ(30, r.iVal);
  // Invoke overwrites its result without clearing it, so whatever the variant owns must be
  // released between calls.
  r.Clear();
  EXPECT_EQ(S_OK, call(u"BufferSize", DISPATCH_PROPERTYGET, {}, &r));
  EXPECT_EQ(4, r.lVal);
  r.Clear();
  EXPECT_EQ(S_OK, call(u"GetData", DISPATCH_METHOD, {CComVariant(LONG(1)), CComVariant(LONG(2))}, &r));
  EXPECT_EQ((std::vector<BYTE>{20, 30}), ArrayBytes(r.parray));
  r.Clear();
  EXCEPINFO ex = {};
  // Index 4 is just past the four bytes. A failing member surfaces as DISP_E_EXCEPTION, and its
  // own code moves to ex.scode.
  EXPECT_EQ(DISP_E_EXCEPTION, call(u"GetByte", DISPATCH_METHOD, {CComVariant(LONG(4))}, &r, &ex));
  EXPECT_EQ(DISP_E_BADINDEX, ex.scode);
  ASSERT_NE(nullptr, ex.bstrDescription);
  // 20 bytes are the ten UTF-16 characters of the prefix; the text behind them is left open.
  EXPECT_EQ(0, std::memcmp(ex.bstrDescription, u"ZRMM Error", 20));
  // The strings in an EXCEPINFO belong to the caller of Invoke.
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrSource);
  SysFreeString(ex.bstrHelpFile);
  CComQIPtr<ISupportErrorInfo> sei(disp);
  // Rich error information is promised for the automation interface only, so a client of IStream
  // must not expect any.
  EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(IID_IzrmmMemory));
  EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(IID_IStream));
}

// ---- memory-handle and byte-array streams ----

TEST_F(MemStreamTest, HandleStreamGrowsBorrowedBlockForItsOwner) {
  CComPtr<IzrmmHGlobalStream> hs;
  ASSERT_EQ(S_OK, CHGlobalStream::Create(&hs));
  CComQIPtr<IStream> s(hs);
  // No block: the stream makes one, which the client takes back.
  EXPECT_EQ(S_OK, WriteBytes(s, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}));
  HGLOBAL h = nullptr;
  EXPECT_EQ(S_OK, hs->GetHGlobal(&h));
  ASSERT_NE(nullptr, h);
  // Ten bytes written into nothing give a block of exactly ten, so the client can take GlobalSize
  // as the length of the data.
  EXPECT_EQ(10u, GlobalSize(h));
  CComQIPtr<IzrmmMemoryStream> ms(hs);
  LPWSTR mime = nullptr;
  // The type is found from the leading bytes, here the eight-byte PNG signature, and comes as a
  // task-allocated string that the caller frees.
  ASSERT_EQ(S_OK, ms->GetMimeType(&mime));
  EXPECT_EQ(std::u16string(u"image/x-png"), std::u16string(mime));
  CoTaskMemFree(mime);
  EXPECT_EQ(E_POINTER, hs->GetHGlobal(nullptr));
  // Letting go of a borrowed block leaves it to its owner; the next write makes a new one.
  EXPECT_EQ(S_OK, hs->SetHGlobal(nullptr, FALSE));
  EXPECT_EQ(S_OK, WriteBytes(s, {1}));
  HGLOBAL again = nullptr;
  hs->GetHGlobal(&again);
  EXPECT_NE(h, again);
  // GlobalFlags reports GMEM_INVALID_HANDLE for a freed handle, so a clear bit shows that the old
  // block is still alive. It is the test's to free below.
  EXPECT_EQ(0u, GlobalFlags(h) & GMEM_INVALID_HANDLE);
  EXPECT_EQ(10u, GlobalSize(h));
  GlobalFree(h);
  // An owned block goes with the stream; one let go of reads as nothing.
  EXPECT_EQ(S_OK, hs->SetHGlobal(again, TRUE));
  EXPECT_EQ(S_OK, hs->SetHGlobal(nullptr, FALSE));
  EXPECT_NE(0u, GlobalFlags(again) & GMEM_INVALID_HANDLE);
  BYTE b;
  ULONG n = 0;
  // With no block the stream behaves like one that stands at its end, and does not touch a missing
  // block.
  EXPECT_EQ(E_FAIL, s->Read(&b, 1, &n));
}

TEST_F(MemStreamTest, ArrayStreamTakesOnlyFlatByteArrays) {
  CComPtr<IzrmmArrayStream> as;
  ASSERT_EQ(S_OK, CArrayStream::Create(&as));
  // Each bad array breaks one rule: two dimensions, elements that are not bytes but strings, and
  // elements two bytes wide.
  SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* bad[] = {SafeArrayCreate(VT_UI1, 2, two), SafeArrayCreateVector(VT_BSTR, 0, 2),
                      SafeArrayCreateVector(VT_I2, 0, 2)};
  for (SAFEARRAY* psa : bad) {
    EXPECT_EQ(E_INVALIDARG, as->SetArray(psa, FALSE));
    // A refused array stays with the caller, so it has to be destroyed here.
    SafeArrayDestroy(psa);
  }
  SAFEARRAY* psa = ByteArray({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  ASSERT_EQ(S_OK, as->SetArray(psa, TRUE));  // the stream owns and destroys it
  CComQIPtr<IStream> s(as);
  EXPECT_EQ(12u, ReadAll(s).size());
  // ReadAll left the position at 12, so these three bytes are appended and the array grows to 15.
  EXPECT_EQ(S_OK, WriteBytes(s, {1, 2, 3}));
  // GetArray lends the stream's own array, so the test must not destroy it.
  SAFEARRAY* now = nullptr;
  as->GetArray(&now);
  EXPECT_EQ(15u, now->rgsabound[0].cElements);
  CComQIPtr<IzrmmMemoryStream> ms(as);
  LPWSTR mime = nullptr;
  ASSERT_EQ(S_OK, ms->GetMimeType(&mime));
  // The three appended bytes leave the RIFF and WAVE marks at the front untouched, so the type is
  // still recognised.
  EXPECT_EQ(std::u16string(u"audio/wav"), std::u16string(mime));
  CoTaskMemFree(mime);
}

// ---- stream moniker ----

// Records the calls of a bind in order.
class RecordingCallback : public IBindStatusCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Just the two interfaces implemented here are granted; a binder that asks for an optional one
    // must cope with the refusal.
    if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
      *ppv = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the test's stack, so Release only counts and must not delete. refs starts
  // at 1 for the test itself.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStartBinding(DWORD, IBinding* pib) override {
    calls.push_back("start");
    // Kept without AddRef, so the pointer is usable only while whoever handed it over keeps the
    // object alive.
    binding = pib;
    return S_OK;
  }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG progress, ULONG max, ULONG status, LPCWSTR) override {
    calls.push_back("progress " + std::to_string(status) + " " + std::to_string(progress) + "/" + std::to_string(max));
    return S_OK;
  }
  STDMETHODIMP OnStopBinding(HRESULT hr, LPCWSTR) override {
    calls.push_back("stop " + std::to_string(hr));
    return S_OK;
  }
  STDMETHODIMP GetBindInfo(DWORD*, BINDINFO* info) override {
    // cbSize must be filled in by the binder before the call, and recording it shows that it was.
    calls.push_back("info " + std::to_string(info->cbSize));
    return S_OK;
  }
  STDMETHODIMP OnDataAvailable(DWORD flags, DWORD size, FORMATETC* f, STGMEDIUM* m) override {
    // A seek by zero from the current place changes nothing and reports where the stream stands
    // when it is handed over.
    ULARGE_INTEGER pos = {};
    m->pstm->Seek(I64(0), STREAM_SEEK_CUR, &pos);
    calls.push_back("data " + std::to_string(flags) + " " + std::to_string(size) + " tymed " +
                    std::to_string(f->tymed) + " at " + std::to_string(pos.QuadPart));
    return S_OK;
  }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  ULONG refs = 1;
  IBinding* binding = nullptr;
  std::vector<std::string> calls;
};

TEST_F(MemStreamTest, MonikerHandsOutItsStreamAfterAWholeDownload) {
  auto mem = NewMemory();
  // Writing leaves the position at 1000. The trace below expects the data at 0, so the moniker has
  // to rewind the stream before it announces it.
  WriteBytes(mem, std::vector<BYTE>(1000, 5));
  CComPtr<IMoniker> moniker;
  ASSERT_EQ(S_OK, CzrmmStreamMoniker::Create(mem, &moniker));

  // No callback in the bind context: the stream at once.
  CComPtr<IBindCtx> plain;
  CreateBindCtx(0, &plain);
  CComPtr<IStream> got;
  ASSERT_EQ(S_OK, moniker->BindToStorage(plain, nullptr, IID_IStream, reinterpret_cast<void**>(&got)));
  // Compares COM identity: the moniker must give back the very stream it was made with, not a
  // copy.
  EXPECT_TRUE(got.IsEqualObject(static_cast<IStream*>(mem)));
  // The pointer has to be emptied before its address is passed again, or the reference it holds
  // would be lost.
  got.Release();

  RecordingCallback callback;
  CComPtr<IBindCtx> ctx;
  CreateBindCtx(0, &ctx);
  ASSERT_EQ(S_OK, RegisterBindStatusCallback(ctx, &callback, nullptr, 0));
  ASSERT_EQ(S_OK, moniker->BindToStorage(ctx, nullptr, IID_IStream, reinterpret_cast<void**>(&got)));
  // The whole exchange has taken place by the time BindToStorage returns. A single data notice
  // announces all 1000 bytes, between the first progress at 0 and the last at 1000, and the stop
  // comes last with S_OK. A change in order or number of calls fails the comparison.
  std::vector<std::string> expected = {"info 84",
                                       "start",
                                       "progress 4 0/1000",
                                       "progress 5 1000/1000",
                                       "data 5 1000 tymed 4 at 0",
                                       "progress 6 1000/1000",
                                       "stop 0"};
  EXPECT_EQ(expected, callback.calls);
  ASSERT_NE(nullptr, callback.binding);
  EXPECT_EQ(E_NOTIMPL, callback.binding->Abort());
}

TEST_F(MemStreamTest, MonikerComparesByStream) {
  // m1 and m2 are separate monikers over one stream and m3 wraps another. none1 and none2 have no
  // stream at all, and two such monikers count as equal.
  auto a = NewMemory();
  auto b = NewMemory();
  CComPtr<IMoniker> m1, m2, m3, none1, none2, file;
  CzrmmStreamMoniker::Create(a, &m1);
  CzrmmStreamMoniker::Create(a, &m2);
  CzrmmStreamMoniker::Create(b, &m3);
  CzrmmStreamMoniker::Create(nullptr, &none1);
  CzrmmStreamMoniker::Create(nullptr, &none2);
  CreateFileMoniker(u"/tmp/x", &file);
  EXPECT_EQ(S_OK, m1->IsEqual(m2));
  EXPECT_EQ(S_FALSE, m1->IsEqual(m3));
  EXPECT_EQ(S_OK, none1->IsEqual(none2));
  // CreateFileMoniker's result is not asserted, so the comparison with a foreign moniker runs only
  // if there is one.
  if (file) {
    EXPECT_EQ(S_FALSE, m1->IsEqual(file));
  }
  CComPtr<IMoniker> prefix;
  // Between equal monikers the common prefix is the moniker itself, reported as MK_S_US. Different
  // streams share nothing.
  EXPECT_EQ(MK_S_US, m1->CommonPrefixWith(m2, &prefix));
  EXPECT_TRUE(prefix.IsEqualObject(m1));
  prefix.Release();
  EXPECT_EQ(MK_E_NOPREFIX, m1->CommonPrefixWith(m3, &prefix));
  CComPtr<IMoniker> reduced;
  EXPECT_EQ(MK_S_REDUCED_TO_SELF, m1->Reduce(nullptr, 0, nullptr, &reduced));
  EXPECT_TRUE(reduced.IsEqualObject(m1));
  LPOLESTR name = nullptr;
  EXPECT_EQ(E_NOTIMPL, m1->GetDisplayName(nullptr, nullptr, &name));
  // 9 is a wrong value on purpose, so the check shows that the method writes its output even when
  // it answers S_FALSE.
  DWORD sys = 9;
  EXPECT_EQ(S_FALSE, m1->IsSystemMoniker(&sys));
  EXPECT_EQ(DWORD(MKSYS_NONE), sys);
  CLSID clsid;
  EXPECT_EQ(S_OK, m1->GetClassID(&clsid));
  EXPECT_EQ(CLSID_zrmmStreamMoniker, clsid);
}

// A clip held in memory plays through a stream moniker as from a file, whichever kind of memory
// stream holds it: every frame ffprobe counts reaches the renderer.
TEST_F(MemStreamTest, ClipInMemoryPlaysThroughStreamMoniker) {
  ASSERT_TRUE(mp4Made_);
  std::ifstream in(mp4_, std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The number of frames comes from ffprobe, not from a constant, so the clip's settings can
  // change without touching this test.
  const size_t frames = e2e::ProbeFrameTimes(mp4_, "v:0").size();
  ASSERT_GT(frames, 0u);
  enum Kind { kMemory, kHandle, kArray };
  for (Kind kind : {kMemory, kHandle, kArray}) {
    CComPtr<IStream> stream;
    Memory mem;
    if (kind == kMemory) {
      mem = NewMemory();
      stream = mem.stream;
      ASSERT_EQ(S_OK, WriteBytes(stream, bytes));
    } else if (kind == kHandle) {
      // hs goes out of scope with the branch; the reference taken by stream is what keeps the
      // object alive for playback.
      CComPtr<IzrmmHGlobalStream> hs;
      ASSERT_EQ(S_OK, CHGlobalStream::Create(&hs));
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
      std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
      GlobalUnlock(h);
      ASSERT_EQ(S_OK, hs->SetHGlobal(h, TRUE));
      stream = CComQIPtr<IStream>(hs);
    } else {
      CComPtr<IzrmmArrayStream> as;
      ASSERT_EQ(S_OK, CArrayStream::Create(&as));
      // ByteArray's result passes straight into the stream's ownership, so nothing is left here to
      // destroy.
      ASSERT_EQ(S_OK, as->SetArray(ByteArray(bytes), TRUE));
      stream = CComQIPtr<IStream>(as);
    }
    CComPtr<IMoniker> moniker;
    ASSERT_EQ(S_OK, CzrmmStreamMoniker::Create(stream, &moniker));
    e2e::Playback play;
    CComQIPtr<IFilterGraph2> graph2(play.graph);
    CComPtr<IBindCtx> ctx;
    CreateBindCtx(0, &ctx);
    CComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, graph2->AddSourceFilterForMoniker(moniker, ctx, u"memory", &source)) << kind;
    // Pins returns counted pointers, so the single pin has to be released after Render.
    std::vector<IPin*> pins = fftest::Pins(source);
    ASSERT_EQ(1u, pins.size());
    EXPECT_TRUE(SUCCEEDED(play.graph->Render(pins[0]))) << kind;
    pins[0]->Release();
    // The renderers that Render chose go through Replace before Run, and the frame count is later
    // read from play.videoSamples. Renderers also hands out references that must be given back.
    for (IBaseFilter* r : play.Renderers()) {
      EXPECT_EQ(S_OK, play.Replace(r));
      r->Release();
    }
    ASSERT_EQ(S_OK, play.control->Run());
    EXPECT_EQ(EC_COMPLETE, play.WaitEnd()) << kind;
    EXPECT_EQ(frames, play.videoSamples.Samples().size()) << kind;
  }
}

// ---- transport packet dispatcher ----

class CountingListener : public iTransportStreamProcessor {
 public:
  // Counts calls to Process, not packets: the dispatcher is expected to announce a buffer even if
  // no packet is completed by it.
  void BeginSample() override { ++buffers; }
  void ProcessPacket(WORD pid, const BYTE* packet) override {
    ++packets[pid];
    firstBytes.push_back(packet[0]);
    last.assign(packet, packet + TransportPacketDispatcher::kPacketSize);
  }
  int buffers = 0;
  std::map<WORD, int> packets;
  std::vector<BYTE> firstBytes;
  std::vector<BYTE> last;
};

// A 188-byte transport packet with its 13-bit PID split over two bytes: the high five bits in byte
// 1, next to the payload start flag 0x40, and the low eight in byte 2. PID 0x102 gives 0x41 and
// 0x02.
std::vector<BYTE> Packet(WORD pid, BYTE fill) {
  std::vector<BYTE> p(188, fill);
  p[0] = 0x47;
  p[1] = BYTE(0x40 | (pid >> 8));
  p[2] = BYTE(pid);
  return p;
}

TEST_F(MemStreamTest, DispatcherCutsPacketsAcrossBuffers) {
  struct Case {
    const char* name;
    std::vector<std::vector<BYTE>> buffers;
    int dispatched;
    // Bytes of an unfinished packet that the dispatcher still holds after the last buffer.
    int pending;
  };
  // Every payload byte looks like the start of a packet, so a dispatcher that searched for the
  // sync byte inside a packet would cut it wrongly.
  std::vector<BYTE> two = Packet(0x100, 0x47);  // a payload full of sync bytes
  std::vector<BYTE> second = Packet(0x101, 0);
  two.insert(two.end(), second.begin(), second.end());
  std::vector<BYTE> twoHundred = Packet(0x100, 0);
  std::vector<BYTE> start = Packet(0x102, 1);
  // One whole packet and 12 bytes of the next make 200 bytes. rest holds the other 176: fed whole
  // it completes the packet, while its first 100 bytes bring the pending count to 12 + 100 = 112.
  twoHundred.insert(twoHundred.end(), start.begin(), start.begin() + 12);
  std::vector<BYTE> rest(start.begin() + 12, start.end());
  // The three bytes in front contain no 0x47, so the dispatcher must step over them and begin the
  // packet at offset 3.
  std::vector<BYTE> garbage = {1, 2, 3};
  garbage.insert(garbage.end(), second.begin(), second.end());
  Case cases[] = {
      {"two aligned", {two}, 2, 0},
      {"one and a start", {twoHundred}, 1, 12},
      {"completed next time", {twoHundred, rest}, 2, 0},
      {"shorter than the gap", {twoHundred, std::vector<BYTE>(rest.begin(), rest.begin() + 100)}, 1, 112},
      {"garbage skipped", {garbage}, 1, 0},
  };
  for (const Case& c : cases) {
    TransportPacketDispatcher d;
    CountingListener a, b;
    EXPECT_EQ(1, d.SetListeners(&a, &b));
    int total = 0;
    for (const auto& buf : c.buffers) EXPECT_EQ(1, d.Process(buf.data(), LONG(buf.size())));
    for (auto& [pid, n] : a.packets) total += n;
    EXPECT_EQ(c.dispatched, total) << c.name;
    EXPECT_EQ(a.packets, b.packets) << c.name;
    EXPECT_EQ(int(c.buffers.size()), a.buffers) << c.name;
    EXPECT_EQ(c.pending, d.Pending()) << c.name;
    // Whether a packet was cut straight from a buffer or pieced together from two, it must start
    // on the sync byte.
    for (BYTE first : a.firstBytes) EXPECT_EQ(0x47, first) << c.name;
  }
  TransportPacketDispatcher d;
  CountingListener a;
  d.SetListeners(&a, nullptr);
  EXPECT_EQ(-1, d.Process(nullptr, 10));
  EXPECT_EQ(0, a.buffers);
  // One byte more than a packet can hold. Append must refuse it as a whole and leave nothing
  // pending.
  std::vector<BYTE> big(189, 0);
  EXPECT_EQ(-1, d.Append(big.data(), big.data() + big.size()));
  EXPECT_EQ(0, d.Pending());
}

// A transport stream made by ffmpeg, fed in uneven buffers, gives the packets of every PID that
// a whole-file pass over the packets finds, and the streams' PIDs are those ffprobe names.
TEST_F(MemStreamTest, DispatcherRoutesTransportStreamPids) {
  ASSERT_TRUE(tsMade_);
  std::ifstream in(ts_, std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The reference loop steps by 188 without looking for sync bytes, and nothing may be pending at
  // the end. Both hold only for a file of whole packets.
  ASSERT_EQ(0u, bytes.size() % 188);
  std::map<WORD, int> reference;
  // The mask drops the three flag bits above the PID: bytes 0x41 and 0x00 give 0x4100, and masked
  // with 0x1FFF that is 0x100.
  for (size_t i = 0; i + 188 <= bytes.size(); i += 188) ++reference[WORD(((bytes[i + 1] << 8) | bytes[i + 2]) & 0x1FFF)];

  TransportPacketDispatcher d;
  CountingListener a;
  d.SetListeners(&a, nullptr);
  // The sizes make packets straddle buffers in several ways. 1000 bytes are five packets and 60
  // over; 77 more give 137, still no packet; the next 188 complete one and leave 137 again.
  const size_t sizes[] = {1000, 77, 188, 4096, 1, 376, 3000};
  size_t pos = 0;
  for (int i = 0; pos < bytes.size(); ++i) {
    size_t n = std::min(sizes[i % 7], bytes.size() - pos);
    d.Process(bytes.data() + pos, LONG(n));
    pos += n;
  }
  // Compared before the lookups below, because operator[] on the map adds an entry with count zero
  // for a PID it lacks.
  EXPECT_EQ(reference, a.packets);
  EXPECT_EQ(0, d.Pending());
  std::string ids = fftest::Run("ffprobe -v error -show_entries stream=id -of csv=p=0 '" + ts_ + "'");
  std::istringstream lines(ids);
  std::string line;
  std::set<WORD> streams;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // ffprobe prints the ids in hexadecimal, and base 16 accepts the 0x prefix: "0x100" becomes
    // 256.
    WORD pid = WORD(std::stoul(line, nullptr, 16));
    EXPECT_GT(a.packets[pid], 0) << line;
    streams.insert(pid);
  }
  EXPECT_EQ(2u, streams.size());
  EXPECT_GT(a.packets[0], 0);  // the program association table
}

}  // namespace
