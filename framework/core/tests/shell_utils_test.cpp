/*
 * Exercises helpers for menus, text search, generated names, error boxes, COM initialisation and
 * the running object table. Menus are built from short lists and turned back into one string, so a
 * single comparison covers order, ids, separators and sub-menus. The message box is caught by a
 * replacement handler. The table tests register counted objects under item monikers and check the
 * counts afterwards, which shows whether a lookup leaks a reference or gives back too many.
 */
#include "core/shell_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exception.h"
#include "win32/system.h"

namespace {

// Item texts of a menu, "-" for a separator, "text>" for a sub-menu followed by its items in
// brackets.
std::string Describe(HMENU menu) {
  std::string out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (i) out += ",";
    MENUITEMINFOA info = {};
    char text[64] = {};
    // Windows reads the structure's size to tell which layout it was given, so it must be set
    // before the call.
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_STATE;
    info.dwTypeData = text;
    // The size includes the terminator, so a text longer than 63 characters is cut. The structure
    // is made anew for each item because the call overwrites this field.
    info.cch = sizeof(text);
    // TRUE makes the second argument a position; separators and sub-menus could not be reached
    // reliably by id.
    GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR) {
      out += "-";
    } else if (info.hSubMenu) {
      out += std::string(text) + ">[" + Describe(info.hSubMenu) + "]";
    } else {
      out += std::string(text) + "#" + std::to_string(info.wID);
      // Check marks are shown only for plain items, not for sub-menus or separators.
      if (info.fState & MFS_CHECKED) out += "!";
    }
  }
  return out;
}

// Only text items use up an id: "Open", "-", "Close" get 100, none and 101. The caller must
// destroy the menu.
HMENU Build(const std::vector<const char*>& items) {
  HMENU menu = CreatePopupMenu();
  UINT id = 100;
  for (const char* item : items) {
    if (std::string(item) == "-")
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuA(menu, MF_STRING, id++, item);
  }
  return menu;
}

TEST(MenuUtilsTest, RemoveRedundantSeparators) {
  struct Case {
    std::vector<const char*> items;
    const char* result;
  } cases[] = {
      {{"-", "A", "-", "-", "B", "-"}, "A#100,-,B#101"},
      {{"-", "-", "-"}, ""},
      {{"A", "-", "-", "-", "B"}, "A#100,-,B#101"},
      {{"A", "B"}, "A#100,B#101"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    HMENU menu = Build(c.items);
    // Separators at either end go and a run between two items shrinks to one, so a menu of nothing
    // but separators ends up empty.
    RemoveRedundantSeparators(menu);
    EXPECT_EQ(Describe(menu), c.result);
    DestroyMenu(menu);
  }
}

TEST(MenuUtilsTest, RemoveAllAndCopy) {
  HMENU source = Build({"Open", "-", "Close"});
  // Describe marks a checked item with "!". The expected text below has none after Open#100, so
  // the copy does not carry the check mark over.
  CheckMenuItem(source, 100, MF_BYCOMMAND | MF_CHECKED);
  HMENU sub = Build({"One", "Two"});
  // Once appended, the sub-menu belongs to source and is destroyed along with it.
  AppendMenuA(source, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), "More");
  HMENU destination = Build({"Keep"});
  // Items are added behind those already present and keep their ids, so Keep and Open both end up
  // with 100.
  CopyMenuItems(destination, source);
  EXPECT_EQ(Describe(destination), "Keep#100,Open#100,-,Close#101,More>[One#100,Two#101]");
  // The copy owns its own sub-menu.
  DestroyMenu(source);
  // The source's sub-menu handle is dead by now. A copy that shared it could no longer list One
  // and Two.
  EXPECT_EQ(Describe(destination), "Keep#100,Open#100,-,Close#101,More>[One#100,Two#101]");
  RemoveAllMenuItems(destination);
  EXPECT_EQ(GetMenuItemCount(destination), 0);
  DestroyMenu(destination);
}

TEST(TextSearchTest, FindNoCase) {
  CStringArray texts;
  for (const char* t : {"Alpha", "beta", "ALPHA", "Gamma ray"}) texts.Add(t);
  // The whole text must match and the last match wins: "alpha" fits entries 0 and 2 and gives 2,
  // while "gamma" does not match "Gamma ray".
  EXPECT_EQ(FindStringNoCase("alpha", texts), 2);
  EXPECT_EQ(FindStringNoCase("BETA", texts), 1);
  EXPECT_EQ(FindStringNoCase("gamma", texts), -1);
  EXPECT_EQ(FindEntryContainingNoCase("RAY", texts), 3);
  EXPECT_EQ(FindEntryContainingNoCase("lph", texts), 2);
  // An empty text is contained in every entry, so the last index comes back; with no entries the
  // answer is -1.
  EXPECT_EQ(FindEntryContainingNoCase("", texts), 3);
  EXPECT_EQ(FindEntryContainingNoCase("delta", texts), -1);
  CStringArray empty;
  EXPECT_EQ(FindEntryContainingNoCase("", empty), -1);
  EXPECT_EQ(FindStringNoCase("x", empty), -1);
}

TEST(UniqueNameTest, FromGuid) {
  CString a = MakeUniqueNameFromGuid(nullptr, nullptr);
  // The name has eleven hexadecimal numbers of at least one digit each and one dash, hence at
  // least 12 characters. The numbers are not padded, so the length varies.
  EXPECT_GE(a.GetLength(), 12);
  // Remove returns how many characters it took out. The loop below relies on the dash being gone.
  EXPECT_EQ(a.Remove('-'), 1);
  for (int i = 0; i < a.GetLength(); ++i) EXPECT_TRUE(isxdigit(static_cast<unsigned char>(a[i])) && !isupper(a[i]));
  CString b = MakeUniqueNameFromGuid("pre_", ".tmp");
  EXPECT_EQ(b.Left(4), "pre_");
  EXPECT_EQ(b.Right(4), ".tmp");
  EXPECT_NE(MakeUniqueNameFromGuid("x", nullptr), MakeUniqueNameFromGuid("x", nullptr));
  EXPECT_STREQ(GetGuidNameFormatTable().GetString(0), "%x%x%x-%x%x%x%x%x%x%x%x");
}

TEST(ErrorBoxTest, ShowsTextWithErrorIcon) {
  std::string seen;
  UINT type = 0;
  win32::MessageBoxHandler old = win32::SetMessageBoxHandler([&](HWND, const char* text, const char*, UINT t) {
    seen = text;
    type = t;
    return IDOK;
  });
  EXPECT_EQ(ShowErrorMessage("It broke"), IDOK);
  // The handler refers to local variables, so the old one must be back in place before they go out
  // of scope.
  win32::SetMessageBoxHandler(old);
  EXPECT_EQ(seen, "It broke");
  // The type also carries button flags, so only the icon bits are compared.
  EXPECT_EQ(type & MB_ICONMASK, UINT(MB_ICONERROR));
}

TEST(CoInitializerTest, InitialisesForItsLife) {
  {
    CZRCoInitializer outer;
    // S_OK needs a thread on which COM is not yet initialised.
    EXPECT_EQ(outer.GetInitResult(), S_OK);
    CZRCoInitializer inner;
    // S_FALSE means COM was already initialised on this thread. It still counts as a success that
    // needs its own matching uninitialise call.
    EXPECT_EQ(inner.GetInitResult(), S_FALSE);
  }
  // Both balanced: a new one initialises afresh.
  CZRCoInitializer again;
  // Had either object above missed its uninitialise call, this would be S_FALSE.
  EXPECT_EQ(again.GetInitResult(), S_OK);
}

// A registered object answering IPersist, its reference count readable.
class RunningThing final : public IPersist {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Counts without ever deleting, because the tests keep these objects on the stack.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    *clsid = GUID_NULL;
    return S_OK;
  }
  // One reference stands for the test itself, so an object registered once shows 2.
  ULONG refs = 1;
};

// Registers objects under item monikers for the life of a test.
class RotScope {
 public:
  RotScope() : rot_(GetRunningObjectTableOrThrow()) {}
  // Revoking needs the table and drops its references to the objects. The tests declare the scope
  // after the objects so that it ends while they still exist.
  ~RotScope() {
    for (DWORD c : cookies_) rot_->Revoke(c);
    rot_->Release();
  }
  void Add(IUnknown* object, const char16_t* delimiter, const char16_t* item) {
    IMoniker* mk = nullptr;
    ASSERT_EQ(CreateItemMoniker(delimiter, item, &mk), S_OK);
    DWORD cookie = 0;
    // This flag makes the table hold a counted reference to the object, which the tests see in
    // refs.
    EXPECT_EQ(rot_->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, mk, &cookie), S_OK);
    mk->Release();
    cookies_.push_back(cookie);
  }
  IRunningObjectTable* Table() const { return rot_; }

 private:
  IRunningObjectTable* rot_;
  std::vector<DWORD> cookies_;
};

TEST(RunningObjectTest, TableIsTheProcessTable) {
  IRunningObjectTable* a = GetRunningObjectTableOrThrow();
  IRunningObjectTable* b = nullptr;
  ASSERT_EQ(GetRunningObjectTable(0, &b), S_OK);
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
}

TEST(RunningObjectTest, FindsByExactDisplayName) {
  RunningThing graph, other;
  {
    RotScope scope;
    scope.Add(&other, u"!", u"FilterGraph 00001000 pid 00000007");
    scope.Add(&graph, u"!", u"FilterGraph 0000abcd pid 00000007");
    scope.Add(&other, u"!", u"Gr\u00e4ph");
    struct Case {
      const char* name;
      HRESULT result;
      IUnknown* object;
    };
    const Case cases[] = {
        {"!FilterGraph 0000abcd pid 00000007", S_OK, &graph},
        {"!FilterGraph 00001000 pid 00000007", S_OK, &other},
        {"!Gr\xc3\xa4ph", S_OK, &other},                    // UTF-8 text of the name
        {"!FILTERGRAPH 0000ABCD PID 00000007", E_FAIL, nullptr},  // case matters
        {"FilterGraph 0000abcd pid 00000007", E_FAIL, nullptr},   // the delimiter is part of it
        {"", E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
      IPersist* found = nullptr;
      EXPECT_EQ(GetRunningObjectByName(c.name, IID_IPersist, reinterpret_cast<void**>(&found)), c.result) << c.name;
      EXPECT_EQ(static_cast<IUnknown*>(found), c.object) << c.name;
      // A successful lookup hands the caller a reference. Without this release the counts below
      // would be too high.
      if (found) found->Release();
    }
    EXPECT_EQ(graph.refs, 2u);  // the table's reference only
  }
  EXPECT_EQ(graph.refs, 1u);
  EXPECT_EQ(other.refs, 1u);
}

TEST(RunningObjectTest, RefusesAFilledOutPointer) {
  RunningThing graph;
  RotScope scope;
  scope.Add(&graph, u"!", u"Filled");
  // The out pointer must be null on entry. A filled one is refused and left as it was, with no
  // reference taken.
  IUnknown* out = &graph;
  EXPECT_EQ(GetRunningObjectByName("!Filled", IID_IUnknown, reinterpret_cast<void**>(&out)), E_INVALIDARG);
  EXPECT_EQ(out, &graph);
  EXPECT_EQ(graph.refs, 2u);
  EXPECT_EQ(GetRunningObjectByName("!Filled", IID_IUnknown, nullptr), E_POINTER);
}

TEST(RunningObjectTest, MissingInterfaceThrows) {
  RunningThing graph;
  RotScope scope;
  scope.Add(&graph, u"!", u"NoStream");
  IStream* stream = nullptr;
  try {
    // The name is found but the object does not offer IStream. That arrives as an exception,
    // unlike an unknown name, which returns E_FAIL.
    GetRunningObjectByName("!NoStream", IID_IStream, reinterpret_cast<void**>(&stream));
    ADD_FAILURE() << "no exception";
  } catch (const CZRHRFailedException& e) {
    EXPECT_EQ(e.GetHResult(), E_NOINTERFACE);
  }
  EXPECT_EQ(stream, nullptr);
  // Whatever the lookup took before throwing has been given back: one reference for the test and
  // one for the table.
  EXPECT_EQ(graph.refs, 2u);
}

}  // namespace
