// Streams on global memory.
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the IStream that CreateStreamOnHGlobal puts over a global memory block: reading,
// writing, seeking, resizing, cloning, copying, and who owns the block. Tests work on raw
// interface pointers and release them by hand, so a failed ASSERT leaves the test before its
// Release calls. Tell and ReadAll are the usual probes: the first leaves the position alone, while
// the second rewinds and ends at the end of the data, so a test that cares about the position must
// check it before calling ReadAll. A stub stream that has no memory block covers the refusal case.
LARGE_INTEGER Li(LONGLONG v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

ULARGE_INTEGER Uli(ULONGLONG v) {
  ULARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

// A relative seek by zero moves nothing but still reports the position.
ULONGLONG Tell(IStream* s) {
  ULARGE_INTEGER pos;
  EXPECT_EQ(s->Seek(Li(0), STREAM_SEEK_CUR, &pos), S_OK);
  return pos.QuadPart;
}

std::string ReadAll(IStream* s) {
  EXPECT_EQ(s->Seek(Li(0), STREAM_SEEK_SET, nullptr), S_OK);
  std::string out;
  // The small buffer makes even short texts take several reads: "hello, world" comes as 7 bytes
  // and then 5, and the short read ends the loop.
  char buf[7];
  ULONG got = 0;
  do {
    EXPECT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
    out.append(buf, got);
  } while (got == sizeof buf);
  return out;
}

TEST(HGlobalStream, WriteGrowsAndReadIsShortAtTheEnd) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello, world", 12, &n), S_OK);
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(Tell(s), 12u);
  char buf[32] = {};
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);  // at the end: nothing, no error
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(s->Seek(Li(7), STREAM_SEEK_SET, nullptr), S_OK);
  // Position 7 of 12 leaves 5 bytes, so asking for 32 succeeds with a count of 5.
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(buf, n), "world");
  EXPECT_EQ(ReadAll(s), "hello, world");
  EXPECT_EQ(s->Read(nullptr, 4, &n), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->Write(nullptr, 4, &n), STG_E_INVALIDPOINTER);
  // Release returns the remaining count, so 0 shows that the calls above left no extra reference
  // behind.
  EXPECT_EQ(s->Release(), 0u);
}

TEST(HGlobalStream, SeekFromEveryOrigin) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  s->Write("0123456789", 10, nullptr);
  // The cases share one stream and each starts where the previous one stopped, so their order
  // matters: 3, then +2 gives 5, then -1 gives 4. A refused seek must leave the position at 15,
  // which is why the failing rows all expect that number. For example, -16 from 15 and -11 from
  // the end at 10 would both land on -1.
  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT hr;
    ULONGLONG expected;  // position afterwards
  } cases[] = {
      {3, STREAM_SEEK_SET, S_OK, 3},
      {2, STREAM_SEEK_CUR, S_OK, 5},
      {-1, STREAM_SEEK_CUR, S_OK, 4},
      {-2, STREAM_SEEK_END, S_OK, 8},
      {0, STREAM_SEEK_END, S_OK, 10},
      {5, STREAM_SEEK_END, S_OK, 15},  // past the end is allowed
      {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 15},
      {-16, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 15},
      {-11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 15},
      {0, 3, STG_E_INVALIDFUNCTION, 15},
      {0x100000000LL, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 15},
      {0, STREAM_SEEK_SET, S_OK, 0},
  };
  for (const Case& c : cases) {
    // Preset to a value no case expects, so a seek that succeeds without storing the position is
    // caught.
    ULARGE_INTEGER pos = Uli(999);
    EXPECT_EQ(s->Seek(Li(c.move), c.origin, &pos), c.hr) << c.move << " from " << c.origin;
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(pos.QuadPart, c.expected);
    }
    // Asked again through a separate seek, which also covers the refused cases, where pos is not
    // checked.
    EXPECT_EQ(Tell(s), c.expected);
  }
  s->Release();
}

TEST(HGlobalStream, WritingPastTheEndFillsTheGapWithZeros) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  s->Write("ab", 2, nullptr);
  // Seeking alone does not grow the stream. The write at 5 does, to 5 + 1 = 6 bytes, with offsets
  // 2 to 4 as the gap.
  s->Seek(Li(5), STREAM_SEEK_SET, nullptr);
  s->Write("z", 1, nullptr);
  // The length is given explicitly because the text contains zero bytes that would otherwise end
  // it at "ab".
  EXPECT_EQ(ReadAll(s), std::string("ab\0\0\0z", 6));
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 6u);
  EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
  EXPECT_EQ(st.pwcsName, nullptr);
  EXPECT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(s->Stat(&st, 0x100), STG_E_INVALIDFLAG);
  EXPECT_EQ(s->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
  s->Release();
}

TEST(HGlobalStream, SetSizeKeepsThePosition) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  s->Write("abcdef", 6, nullptr);
  ASSERT_EQ(s->SetSize(Uli(3)), S_OK);
  // The position stays at 6 although just 3 bytes remain, so it now lies past the end.
  EXPECT_EQ(Tell(s), 6u);
  EXPECT_EQ(ReadAll(s), "abc");
  ASSERT_EQ(s->SetSize(Uli(5)), S_OK);
  // Growing again gives zeros, not the "de" that was cut off before.
  EXPECT_EQ(ReadAll(s), std::string("abc\0\0", 5));
  // The size is 2^32, one more than 32 bits can hold.
  EXPECT_EQ(s->SetSize(Uli(0x100000000ULL)), STG_E_MEDIUMFULL);
  s->Release();
}

TEST(HGlobalStream, TheStreamIsTheMemoryBlock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "data", 4);
  GlobalUnlock(h);
  IStream* s = nullptr;
  // FALSE leaves ownership of the block with the test, which frees it at the end.
  ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
  EXPECT_EQ(ReadAll(s), "data");
  s->Seek(Li(0), STREAM_SEEK_END, nullptr);
  s->Write("++", 2, nullptr);
  HGLOBAL back = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &back), S_OK);
  EXPECT_EQ(back, h);  // a MOVEABLE block keeps its handle while it grows
  // 4 bytes from the allocation plus the 2 appended: the block's size follows the stream's size.
  EXPECT_EQ(GlobalSize(h), 6u);
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(h)), 6), "data++");
  GlobalUnlock(h);
  s->Release();
  // Not deleted on release: the block is still the caller's.
  EXPECT_EQ(GlobalSize(h), 6u);
  // GlobalFree returns null on success and the handle on failure.
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(uintptr_t(0x7FFFFFF0)), FALSE, &s), E_INVALIDARG);
}

TEST(HGlobalStream, DeleteOnReleaseWaitsForTheLastClone) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(h, TRUE, &s), S_OK);
  s->Write("shared", 6, nullptr);
  s->Seek(Li(2), STREAM_SEEK_SET, nullptr);
  IStream* c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  EXPECT_EQ(Tell(c), 2u);  // same position at first, then independent
  c->Seek(Li(0), STREAM_SEEK_END, nullptr);
  // The clone appends at offset 6, making the shared block 7 bytes long, while s stays at 2.
  c->Write("!", 1, nullptr);
  EXPECT_EQ(Tell(s), 2u);
  char buf[8];
  ULONG n = 0;
  s->Read(buf, sizeof buf, &n);
  // From offset 2 the 7 bytes "shared!" leave 5, including the one written through the clone: the
  // data is shared, the position is not.
  EXPECT_EQ(std::string(buf, n), "ared!");
  // Each clone has its own reference count, so this reaches 0 even though the block lives on.
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(GlobalSize(h), 7u);  // the clone still holds it
  EXPECT_EQ(c->Release(), 0u);
  // Cleared first so that the error checked below must come from the GlobalSize call, whose 0
  // alone could also mean an empty block.
  SetLastError(0);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(HGlobalStream, CopyToAnotherStreamAndToAClone) {
  IStream* a = nullptr;
  IStream* b = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &a), S_OK);
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &b), S_OK);
  std::string text(100000, 'x');
  // The alphabet repeats every 26 bytes, so a copy from a wrong offset differs from the expected
  // text; offset 10 is 'k'.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
  a->Write(text.data(), ULONG(text.size()), nullptr);
  a->Seek(Li(10), STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER read, written;
  ASSERT_EQ(a->CopyTo(b, Uli(70000), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 70000u);
  EXPECT_EQ(written.QuadPart, 70000u);
  // The source advances by what was copied: 10 + 70000.
  EXPECT_EQ(Tell(a), 70010u);
  EXPECT_EQ(ReadAll(b), text.substr(10, 70000));
  // Asking for more than is left copies what is left.
  ASSERT_EQ(a->CopyTo(b, Uli(1ULL << 40), &read, &written), S_OK);
  // 100000 - 70010 = 29990 bytes were left.
  EXPECT_EQ(read.QuadPart, 29990u);

  IStream* clone = nullptr;
  ASSERT_EQ(a->Clone(&clone), S_OK);
  a->Seek(Li(0), STREAM_SEEK_SET, nullptr);
  clone->Seek(Li(0), STREAM_SEEK_END, nullptr);
  // Source and target share one block here. Reading at 0 and writing at 100000 appends the first
  // three letters, and the growth must not disturb the source.
  ASSERT_EQ(a->CopyTo(clone, Uli(3), &read, &written), S_OK);
  EXPECT_EQ(ReadAll(a), text + "abc");
  EXPECT_EQ(a->CopyTo(nullptr, Uli(1), nullptr, nullptr), STG_E_INVALIDPOINTER);
  clone->Release();
  a->Release();
  b->Release();
}

TEST(HGlobalStream, TransactionsAndLocksAreNotSupported) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  s->Write("x", 1, nullptr);
  EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
  // Revert reports success but undoes nothing: the "x" is still there below.
  EXPECT_EQ(s->Revert(), S_OK);
  EXPECT_EQ(ReadAll(s), "x");
  EXPECT_EQ(s->LockRegion(Uli(0), Uli(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->UnlockRegion(Uli(0), Uli(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
  ISequentialStream* seq = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_PPV_ARGS(&seq)), S_OK);
  seq->Release();
  IPersist* none = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_PPV_ARGS(&none)), E_NOINTERFACE);
  s->Release();
}

// A stream with no memory behind it, used to see how GetHGlobalFromStream treats an implementation
// other than its own. It lives on the stack, so AddRef and Release return a constant and never
// delete it.
class Foreign final : public IStream {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IStream) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
};

TEST(HGlobalStream, OnlyItsOwnStreamsHaveAMemoryBlock) {
  Foreign f;
  // Starts non-null so that the check below proves the output is cleared on failure.
  HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(GetHGlobalFromStream(&f, &h), E_INVALIDARG);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(GetHGlobalFromStream(nullptr, &h), E_INVALIDARG);
}

}  // namespace
