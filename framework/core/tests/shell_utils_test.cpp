#include "core/shell_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = sizeof(text);
    GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR) {
      out += "-";
    } else if (info.hSubMenu) {
      out += std::string(text) + ">[" + Describe(info.hSubMenu) + "]";
    } else {
      out += std::string(text) + "#" + std::to_string(info.wID);
      if (info.fState & MFS_CHECKED) out += "!";
    }
  }
  return out;
}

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
    RemoveRedundantSeparators(menu);
    EXPECT_EQ(Describe(menu), c.result);
    DestroyMenu(menu);
  }
}

TEST(MenuUtilsTest, RemoveAllAndCopy) {
  HMENU source = Build({"Open", "-", "Close"});
  CheckMenuItem(source, 100, MF_BYCOMMAND | MF_CHECKED);
  HMENU sub = Build({"One", "Two"});
  AppendMenuA(source, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), "More");
  HMENU destination = Build({"Keep"});
  CopyMenuItems(destination, source);
  EXPECT_EQ(Describe(destination), "Keep#100,Open#100,-,Close#101,More>[One#100,Two#101]");
  // The copy owns its own sub-menu.
  DestroyMenu(source);
  EXPECT_EQ(Describe(destination), "Keep#100,Open#100,-,Close#101,More>[One#100,Two#101]");
  RemoveAllMenuItems(destination);
  EXPECT_EQ(GetMenuItemCount(destination), 0);
  DestroyMenu(destination);
}

TEST(TextSearchTest, FindNoCase) {
  CStringArray texts;
  for (const char* t : {"Alpha", "beta", "ALPHA", "Gamma ray"}) texts.Add(t);
  EXPECT_EQ(FindStringNoCase("alpha", texts), 2);
  EXPECT_EQ(FindStringNoCase("BETA", texts), 1);
  EXPECT_EQ(FindStringNoCase("gamma", texts), -1);
  EXPECT_EQ(FindEntryContainingNoCase("RAY", texts), 3);
  EXPECT_EQ(FindEntryContainingNoCase("lph", texts), 2);
  EXPECT_EQ(FindEntryContainingNoCase("", texts), 3);
  EXPECT_EQ(FindEntryContainingNoCase("delta", texts), -1);
  CStringArray empty;
  EXPECT_EQ(FindEntryContainingNoCase("", empty), -1);
  EXPECT_EQ(FindStringNoCase("x", empty), -1);
}

TEST(UniqueNameTest, FromGuid) {
  CString a = MakeUniqueNameFromGuid(nullptr, nullptr);
  EXPECT_GE(a.GetLength(), 12);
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
  win32::SetMessageBoxHandler(old);
  EXPECT_EQ(seen, "It broke");
  EXPECT_EQ(type & MB_ICONMASK, UINT(MB_ICONERROR));
}

TEST(CoInitializerTest, InitialisesForItsLife) {
  {
    CZRCoInitializer outer;
    EXPECT_EQ(outer.GetInitResult(), S_OK);
    CZRCoInitializer inner;
    EXPECT_EQ(inner.GetInitResult(), S_FALSE);
  }
  // Both balanced: a new one initialises afresh.
  CZRCoInitializer again;
  EXPECT_EQ(again.GetInitResult(), S_OK);
}

}  // namespace
