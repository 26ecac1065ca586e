/*
 * Checks the handle table and the HRESULT macros. Objects derived from win32::HandleObject enter
 * as shared pointers through HandleNew, come back typed through HandleGet, and leave through
 * CloseHandle or HandleRemove. Thing counts its live instances in a variable of the test, which
 * shows when the last holder has let go.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

namespace {

struct Thing : win32::HandleObject {
  explicit Thing(int* alive) : alive(alive) { ++*alive; }
  ~Thing() override { --*alive; }
  int* alive;
};

// Vetoes its own closing: when OnClose returns false, CloseHandle fails and the entry stays in the
// table, so a test has to take it out with HandleRemove.
struct Pinned : win32::HandleObject {
  bool OnClose() override { return false; }
};

TEST(HandleTable, ValuesAreSmallDistinctAndTyped) {
  int alive = 0;
  std::set<uint32_t> seen;
  std::vector<HANDLE> hs;
  for (int i = 0; i < 100; ++i) {
    HANDLE h = win32::HandleNew(std::make_shared<Thing>(&alive));
    uint32_t v = win32::HandleValue(h);
    EXPECT_NE(v, 0u);
    EXPECT_EQ(v % 4, 0u);
    EXPECT_LT(v, 0x80000000u);
    EXPECT_TRUE(seen.insert(v).second);
    hs.push_back(h);
  }
  EXPECT_EQ(alive, 100);
  EXPECT_NE(win32::HandleGet<Thing>(hs[0]), nullptr);
  EXPECT_EQ(win32::HandleGet<Pinned>(hs[0]), nullptr);
  for (HANDLE h : hs) EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(alive, 0);
}

TEST(HandleTable, HandleSurvivesTripThroughLong) {
  int alive = 0;
  HANDLE h = win32::HandleNew(std::make_shared<Thing>(&alive));
  // LONG has 32 bits, and the way back sign-extends. Table values lie below 0x80000000, so bit 31
  // is clear and the extension restores the same handle.
  LONG asLong = (LONG)(LONG_PTR)h;
  HANDLE back = (HANDLE)(LONG_PTR)asLong;
  EXPECT_NE(win32::HandleGet<Thing>(back), nullptr);
  CloseHandle(back);
}

TEST(HandleTable, CloseErrors) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(win32::HandleFromValue<HANDLE>(0x7FFFFFF0)));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  HANDLE p = win32::HandleNew(std::make_shared<Pinned>());
  EXPECT_FALSE(CloseHandle(p));
  EXPECT_NE(win32::HandleGet<Pinned>(p), nullptr);
  win32::HandleRemove(win32::HandleValue(p));

  int alive = 0;
  HANDLE h = win32::HandleNew(std::make_shared<Thing>(&alive));
  // A second shared reference, so closing the handle drops the table's share without destroying
  // the object.
  auto held = win32::HandleGet<Thing>(h);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(alive, 1) << "an object outlives its handle while someone holds it";
  held.reset();
  EXPECT_EQ(alive, 0);
}

TEST(Errors, HresultFromWin32) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), (HRESULT)0x80070002);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY), E_OUTOFMEMORY);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), E_INVALIDARG);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(HRESULT_CODE(E_INVALIDARG), 87);
  EXPECT_EQ(HRESULT_FACILITY(E_INVALIDARG), FACILITY_WIN32);
}

}  // namespace
