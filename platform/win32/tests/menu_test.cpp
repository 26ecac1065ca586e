/*
 * Checks the menu calls on a small tree: a file menu of five items, the fourth of which opens a
 * sub-menu of two. Items are addressed by position within one menu, or by command id, which also
 * searches the sub-menus below it. Describe turns a menu into one line of text, so a test can
 * compare ids, texts and order at once. Attaching a sub-menu hands it to its parent: destroying
 * the parent, or deleting or replacing the item, destroys it, while RemoveMenu gives it back.
 */
#include "win32/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "win32/errors.h"
#include "win32/handles.h"

namespace {

// All bits set: the "not found" answer of the calls that return UINT or DWORD. As an insert
// position it means the end of the menu, and for SetMenuDefaultItem it means no default at all.
constexpr UINT kNone = static_cast<UINT>(-1);

// The menu's items as text: "name:id", "-" for a separator, "name>" for a sub-menu.
std::string Describe(HMENU m) {
  std::string out;
  // An invalid menu gives -1, so the loop does not run and the description is empty.
  int n = GetMenuItemCount(m);
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    MENUITEMINFOA mii = {};
    mii.cbSize = sizeof mii;
    // Asks for type, id and sub-menu but no text, so no buffer is needed here; GetMenuStringA
    // fetches the text afterwards.
    mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    EXPECT_TRUE(GetMenuItemInfoA(m, static_cast<UINT>(i), TRUE, &mii));
    if (mii.fType & MFT_SEPARATOR) {
      out += "-";
      continue;
    }
    char text[64] = {};
    GetMenuStringA(m, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    out += text;
    // A sub-menu is marked but not entered. Tests that care about its items describe it
    // separately.
    if (mii.hSubMenu) out += ">";
    else out += ":" + std::to_string(mii.wID);
  }
  return out;
}

// Builds the tree for each test. file_ owns recent_ once it is attached, so a test that detaches
// recent_ must attach it again or destroy it.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = CreatePopupMenu();
    recent_ = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(recent_, MF_STRING, 201, "One"));
    ASSERT_TRUE(AppendMenuA(recent_, MF_STRING, 202, "Two"));
    ASSERT_TRUE(AppendMenuA(file_, MF_STRING, 101, "&Open"));
    ASSERT_TRUE(AppendMenuA(file_, MF_STRING | MF_GRAYED, 102, "&Save"));
    ASSERT_TRUE(AppendMenuA(file_, MF_SEPARATOR, 0, nullptr));
    // With MF_POPUP the id argument carries the sub-menu's handle. From here on recent_ is
    // destroyed along with file_.
    ASSERT_TRUE(AppendMenuA(file_, MF_POPUP, reinterpret_cast<UINT_PTR>(recent_), "Recent"));
    // Added through the wide call and read through both forms, so the tests also cover the
    // conversion of the text.
    ASSERT_TRUE(AppendMenuW(file_, MF_STRING | MF_CHECKED, 103, u"E&xit\tAlt+F4"));
  }
  void TearDown() override {
    // A test may have destroyed file_ already, so this asks first. recent_ needs no call of its
    // own, because it goes with its parent.
    if (IsMenu(file_)) DestroyMenu(file_);
  }
  HMENU file_ = nullptr;
  HMENU recent_ = nullptr;
};

TEST_F(MenuTest, CountsIdsAndSubMenus) {
  EXPECT_EQ(5, GetMenuItemCount(file_));
  EXPECT_EQ("&Open:101,&Save:102,-,Recent>,E&xit\tAlt+F4:103", Describe(file_));
  EXPECT_EQ(101u, GetMenuItemID(file_, 0));
  // The separator was appended with id 0, and that is what comes back; a sub-menu item and a
  // position past the end answer kNone instead.
  EXPECT_EQ(0u, GetMenuItemID(file_, 2));  // separator
  EXPECT_EQ(kNone, GetMenuItemID(file_, 3));  // sub-menu
  EXPECT_EQ(kNone, GetMenuItemID(file_, 5));
  EXPECT_EQ(recent_, GetSubMenu(file_, 3));
  EXPECT_EQ(nullptr, GetSubMenu(file_, 0));
  EXPECT_EQ(nullptr, GetSubMenu(file_, -1));
}

TEST_F(MenuTest, StateByCommandAndByPosition) {
  // Command 102 and position 1 are the same item, so both ways of asking must agree.
  EXPECT_EQ(static_cast<UINT>(MF_GRAYED), GetMenuState(file_, 102, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MF_GRAYED), GetMenuState(file_, 1, MF_BYPOSITION));
  EXPECT_EQ(static_cast<UINT>(MF_SEPARATOR), GetMenuState(file_, 2, MF_BYPOSITION));
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED), GetMenuState(file_, 103, MF_BYCOMMAND));
  // A sub-menu item: MF_POPUP in the low byte, its item count in the high byte.
  EXPECT_EQ((2u << 8) | MF_POPUP, GetMenuState(file_, 3, MF_BYPOSITION));
  // By command the search goes into sub-menus.
  EXPECT_EQ(0u, GetMenuState(file_, 202, MF_BYCOMMAND));
  EXPECT_EQ(kNone, GetMenuState(file_, 999, MF_BYCOMMAND));
  EXPECT_EQ(kNone, GetMenuState(file_, 9, MF_BYPOSITION));
}

TEST_F(MenuTest, CheckAndEnableAnswerThePreviousState) {
  // The result is the state before the call, so the MF_CHECKED answered by the next call proves
  // that this one took effect.
  EXPECT_EQ(static_cast<DWORD>(MF_UNCHECKED), CheckMenuItem(file_, 101, MF_BYCOMMAND | MF_CHECKED));
  EXPECT_EQ(static_cast<DWORD>(MF_CHECKED), CheckMenuItem(file_, 0, MF_BYPOSITION | MF_UNCHECKED));
  // 201 is an item of recent_. The search starts at file_ and goes down, and the change shows up
  // in recent_ itself.
  EXPECT_EQ(static_cast<DWORD>(MF_UNCHECKED), CheckMenuItem(file_, 201, MF_BYCOMMAND | MF_CHECKED));
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED), GetMenuState(recent_, 0, MF_BYPOSITION));
  // MF_BYCOMMAND is 0, so leaving it out still means a search by id.
  EXPECT_EQ(kNone, CheckMenuItem(file_, 999, MF_CHECKED));

  // SetUp grayed this item. The three states follow one another: the first call answers grayed and
  // enables it, the second answers enabled and disables it by position.
  EXPECT_EQ(MF_GRAYED, EnableMenuItem(file_, 102, MF_BYCOMMAND | MF_ENABLED));
  EXPECT_EQ(MF_ENABLED, EnableMenuItem(file_, 1, MF_BYPOSITION | MF_DISABLED));
  EXPECT_EQ(static_cast<UINT>(MF_DISABLED), GetMenuState(file_, 102, MF_BYCOMMAND));
  EXPECT_EQ(-1, EnableMenuItem(file_, 999, MF_ENABLED));
}

TEST_F(MenuTest, MenuStringsAreCutToTheBuffer) {
  char buf[5];
  // Five bytes hold four characters and the terminator. The result counts the copied characters,
  // not the full length.
  EXPECT_EQ(4, GetMenuStringA(file_, 101, buf, sizeof buf, MF_BYCOMMAND));
  EXPECT_STREQ("&Ope", buf);
  // Without a buffer the call answers the full length; the ampersand counts, so "&Open" is 5.
  EXPECT_EQ(5, GetMenuStringA(file_, 101, nullptr, 0, MF_BYCOMMAND));
  EXPECT_EQ(0, GetMenuStringA(file_, 2, buf, sizeof buf, MF_BYPOSITION));  // separator
  WCHAR w[32];
  EXPECT_EQ(12, GetMenuStringW(file_, 103, w, 32, MF_BYCOMMAND));
  EXPECT_EQ(std::u16string(u"E&xit\tAlt+F4"), std::u16string(w));
  EXPECT_EQ(3, GetMenuStringA(file_, 202, buf, sizeof buf, MF_BYCOMMAND));
  EXPECT_EQ(0, GetMenuStringA(file_, 999, buf, sizeof buf, MF_BYCOMMAND));
}

TEST_F(MenuTest, InsertByPositionAndByCommand) {
  ASSERT_TRUE(InsertMenuA(file_, 0, MF_BYPOSITION | MF_STRING, 100, "&New"));
  // By command, the new item goes in front of the one with that id, here between "Recent" and the
  // exit item.
  ASSERT_TRUE(InsertMenuA(file_, 103, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(InsertMenuA(file_, kNone, MF_BYPOSITION | MF_STRING, 104, "Last"));
  // 202 lives in recent_, so the new item is put there, in front of "Two", although the call names
  // file_.
  ASSERT_TRUE(InsertMenuW(file_, 202, MF_BYCOMMAND | MF_STRING, 203, u"One and a half"));
  EXPECT_EQ("&New:100,&Open:101,&Save:102,-,Recent>,-,E&xit\tAlt+F4:103,Last:104", Describe(file_));
  EXPECT_EQ("One:201,One and a half:203,Two:202", Describe(recent_));
  SetLastError(0);
  // With no item 999 there is no place to insert at. The call fails instead of appending.
  EXPECT_FALSE(InsertMenuA(file_, 999, MF_BYCOMMAND | MF_STRING, 1, "x"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND), GetLastError());
}

TEST_F(MenuTest, RemoveKeepsTheSubMenuDeleteDestroysIt) {
  ASSERT_TRUE(RemoveMenu(file_, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(recent_));
  EXPECT_EQ(4, GetMenuItemCount(file_));
  // The removed sub-menu is attached again at the end. Four items were left, so it gets position
  // 4, which the DeleteMenu below uses.
  ASSERT_TRUE(AppendMenuA(file_, MF_POPUP, reinterpret_cast<UINT_PTR>(recent_), "Recent"));
  ASSERT_TRUE(DeleteMenu(file_, 4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(recent_));
  ASSERT_TRUE(DeleteMenu(file_, 101, MF_BYCOMMAND));
  EXPECT_EQ("&Save:102,-,E&xit\tAlt+F4:103", Describe(file_));
  EXPECT_FALSE(DeleteMenu(file_, 101, MF_BYCOMMAND));
  // Three items remain, at positions 0 to 2, so position 3 is past the end.
  EXPECT_FALSE(RemoveMenu(file_, 3, MF_BYPOSITION));
}

TEST_F(MenuTest, DestroyTakesSubMenusAlong) {
  ASSERT_TRUE(DestroyMenu(file_));
  EXPECT_FALSE(IsMenu(file_));
  EXPECT_FALSE(IsMenu(recent_));
  SetLastError(0);
  // -1 tells an invalid menu from an empty one, which would answer 0.
  EXPECT_EQ(-1, GetMenuItemCount(file_));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE), GetLastError());
  EXPECT_FALSE(DestroyMenu(file_));
  EXPECT_FALSE(AppendMenuA(file_, MF_STRING, 1, "x"));
  // Menus are no kernel objects: CloseHandle leaves them alone.
  HMENU m = CreateMenu();
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(m)));
  EXPECT_TRUE(IsMenu(m));
  EXPECT_TRUE(DestroyMenu(m));
}

TEST_F(MenuTest, ModifyReplacesTheItem) {
  // The item keeps its place but gets a new id, text and state, so 110 is found afterwards and 101
  // no longer is.
  ASSERT_TRUE(ModifyMenuA(file_, 101, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 110, "&Open..."));
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED), GetMenuState(file_, 110, MF_BYCOMMAND));
  EXPECT_EQ(kNone, GetMenuState(file_, 101, MF_BYCOMMAND));
  // Replacing the sub-menu item by a plain one destroys the sub-menu.
  ASSERT_TRUE(ModifyMenuA(file_, 3, MF_BYPOSITION | MF_STRING, 111, "No recent"));
  EXPECT_FALSE(IsMenu(recent_));
  EXPECT_EQ("&Open...:110,&Save:102,-,No recent:111,E&xit\tAlt+F4:103", Describe(file_));
  EXPECT_FALSE(ModifyMenuA(file_, 999, MF_BYCOMMAND, 1, "x"));
}

TEST_F(MenuTest, ItemInfoTextFollowsTheCchRules) {
  MENUITEMINFOA mii = {};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_STRING;
  // dwTypeData is still null, so the call just reports the length of the text in cch.
  ASSERT_TRUE(GetMenuItemInfoA(file_, 101, FALSE, &mii));
  EXPECT_EQ(5u, mii.cch);  // no buffer: the length
  char buf[4];
  mii.dwTypeData = buf;
  // cch works both ways: going in it is the buffer size with room for the terminator, coming out
  // it is the number of characters copied. It has to be set again before each call; here 4 goes in
  // and 3 comes out.
  mii.cch = sizeof buf;
  ASSERT_TRUE(GetMenuItemInfoA(file_, 101, FALSE, &mii));
  EXPECT_EQ(3u, mii.cch);
  EXPECT_STREQ("&Op", buf);

  MENUITEMINFOW w = {};
  w.cbSize = sizeof w;
  // MIIM_TYPE is the older form that fetches type and text together, so fType and dwTypeData are
  // both filled without MIIM_STRING.
  w.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
  WCHAR wbuf[32];
  w.dwTypeData = wbuf;
  w.cch = 32;
  ASSERT_TRUE(GetMenuItemInfoW(file_, 4, TRUE, &w));
  EXPECT_EQ(static_cast<UINT>(MFT_STRING), w.fType);
  EXPECT_EQ(static_cast<UINT>(MFS_CHECKED), w.fState);
  EXPECT_EQ(103u, w.wID);
  EXPECT_EQ(12u, w.cch);
  EXPECT_EQ(std::u16string(u"E&xit\tAlt+F4"), std::u16string(wbuf));

  // A structure size that cannot be right is refused before the item's data is returned, with a
  // different error than a missing item.
  mii.cbSize = 3;
  SetLastError(0);
  EXPECT_FALSE(GetMenuItemInfoA(file_, 101, FALSE, &mii));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  mii.cbSize = sizeof mii;
  EXPECT_FALSE(GetMenuItemInfoA(file_, 999, FALSE, &mii));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND), GetLastError());
}

TEST_F(MenuTest, SetAndInsertItemInfo) {
  MENUITEMINFOA mii = {};
  mii.cbSize = sizeof mii;
  // The mask says which members count. fState replaces the whole state, so the gray set in SetUp
  // is gone and MF_DEFAULT is all that remains.
  mii.fMask = MIIM_STRING | MIIM_STATE | MIIM_DATA | MIIM_ID;
  mii.dwTypeData = const_cast<LPSTR>("&Save As...");
  mii.fState = MFS_DEFAULT;
  mii.dwItemData = 0x1234;
  mii.wID = 105;
  ASSERT_TRUE(SetMenuItemInfoA(file_, 1, TRUE, &mii));
  EXPECT_EQ(static_cast<UINT>(MF_DEFAULT), GetMenuState(file_, 105, MF_BYCOMMAND));

  MENUITEMINFOA got = {};
  got.cbSize = sizeof got;
  got.fMask = MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoA(file_, 105, FALSE, &got));
  EXPECT_EQ(0x1234u, got.dwItemData);

  // A bitmap item through MIIM_TYPE keeps the handle in dwTypeData.
  MENUITEMINFOW bmp = {};
  bmp.cbSize = sizeof bmp;
  bmp.fMask = MIIM_TYPE | MIIM_ID;
  bmp.fType = MFT_BITMAP;
  // A made-up number in place of a bitmap handle. It is not a pointer, so the menu code must store
  // it as it is and never read it as text.
  bmp.dwTypeData = reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(0x5678));
  bmp.wID = 106;
  ASSERT_TRUE(InsertMenuItemW(file_, 0, TRUE, &bmp));
  MENUITEMINFOW back = {};
  back.cbSize = sizeof back;
  back.fMask = MIIM_TYPE;
  ASSERT_TRUE(GetMenuItemInfoW(file_, 106, FALSE, &back));
  EXPECT_EQ(static_cast<UINT>(MFT_BITMAP), back.fType);
  EXPECT_EQ(0x5678u, reinterpret_cast<uintptr_t>(back.dwTypeData));
  // A bitmap item has no text, so the length is 0 although dwTypeData is set.
  EXPECT_EQ(0, GetMenuStringA(file_, 106, nullptr, 0, MF_BYCOMMAND));

  // A sub-menu attached through MIIM_SUBMENU, inserted before a command.
  HMENU extra = CreatePopupMenu();
  AppendMenuA(extra, MF_STRING, 301, "Deep");
  MENUITEMINFOA sub = {};
  sub.cbSize = sizeof sub;
  sub.fMask = MIIM_SUBMENU | MIIM_STRING;
  sub.hSubMenu = extra;
  sub.dwTypeData = const_cast<LPSTR>("Extra");
  ASSERT_TRUE(InsertMenuItemA(file_, 103, FALSE, &sub));
  // The bitmap item at the front moved the others up by one, so "Recent" is at 4 and the new
  // sub-menu sits at 5, in front of the exit item.
  EXPECT_EQ(extra, GetSubMenu(file_, 5));
  EXPECT_EQ(static_cast<UINT>(MF_UNCHECKED), GetMenuState(file_, 301, MF_BYCOMMAND));
}

TEST_F(MenuTest, CyclesAreRefused) {
  SetLastError(0);
  // file_ already holds recent_, so this would close a loop. Searching by command and destroying
  // both go down through sub-menus and would find no end in one.
  EXPECT_FALSE(AppendMenuA(recent_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "Loop"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(AppendMenuA(file_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "Self"));
  // Inserting by command lands in the sub-menu: it may not hold itself either.
  EXPECT_FALSE(InsertMenuA(file_, 201, MF_BYCOMMAND | MF_POPUP, reinterpret_cast<UINT_PTR>(recent_), "Loop"));
  MENUITEMINFOA mii = {};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_SUBMENU;
  mii.hSubMenu = file_;
  // Changing an existing item has to pass the same test as adding a new one.
  EXPECT_FALSE(SetMenuItemInfoA(recent_, 0, TRUE, &mii));
  // A null sub-menu is no cycle but an invalid handle, hence the other error code.
  EXPECT_FALSE(AppendMenuA(file_, MF_POPUP, 0, "No menu"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE), GetLastError());
}

TEST_F(MenuTest, RadioGroupAndDefaultItem) {
  HMENU view = CreatePopupMenu();
  // The four items start out checked, so the test can see which checks the radio call clears and
  // that 404, outside the range, keeps its own.
  for (UINT id = 401; id <= 404; ++id) AppendMenuA(view, MF_STRING | MF_CHECKED, id, "v");
  ASSERT_TRUE(CheckMenuRadioItem(view, 401, 403, 402, MF_BYCOMMAND));
  EXPECT_EQ(0u, GetMenuState(view, 401, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK), GetMenuState(view, 402, MF_BYCOMMAND));
  EXPECT_EQ(0u, GetMenuState(view, 403, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED), GetMenuState(view, 404, MF_BYCOMMAND));  // outside the group
  // The range is given backwards, from 2 to 0, and still covers positions 0 to 2. The item at
  // position 1 was the checked one and must lose both its check and its radio mark.
  ASSERT_TRUE(CheckMenuRadioItem(view, 2, 0, 0, MF_BYPOSITION));
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK), GetMenuState(view, 0, MF_BYPOSITION));
  EXPECT_EQ(0u, GetMenuState(view, 1, MF_BYPOSITION));
  EXPECT_FALSE(CheckMenuRadioItem(view, 401, 402, 404, MF_BYCOMMAND));  // checked one outside
  EXPECT_FALSE(CheckMenuRadioItem(view, 401, 999, 401, MF_BYCOMMAND));

  ASSERT_TRUE(SetMenuDefaultItem(view, 403, FALSE));
  EXPECT_EQ(static_cast<UINT>(MF_DEFAULT), GetMenuState(view, 403, MF_BYCOMMAND) & MF_DEFAULT);
  // A menu has one default item at most, so choosing position 0 takes the mark away from 403.
  ASSERT_TRUE(SetMenuDefaultItem(view, 0, TRUE));
  EXPECT_EQ(0u, GetMenuState(view, 403, MF_BYCOMMAND) & MF_DEFAULT);
  EXPECT_EQ(static_cast<UINT>(MF_DEFAULT), GetMenuState(view, 0, MF_BYPOSITION) & MF_DEFAULT);
  ASSERT_TRUE(SetMenuDefaultItem(view, kNone, FALSE));
  EXPECT_EQ(0u, GetMenuState(view, 0, MF_BYPOSITION) & MF_DEFAULT);
  EXPECT_FALSE(SetMenuDefaultItem(view, 999, FALSE));
  // This menu was not attached to file_, so TearDown would not reach it.
  DestroyMenu(view);
}

// The menu surgery the framework does on context menus: drop redundant separators by position,
// copy a menu tree item by item, empty a menu from the end.
TEST_F(MenuTest, ContextMenuSurgery) {
  // The start is -,A,-,-,B,-. Trimming the front and the end leaves A,-,-,B, and merging
  // neighbours leaves A,-,B.
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, 1, "A");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, 2, "B");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  auto isSeparator = [&](int pos) { return (GetMenuState(m, static_cast<UINT>(pos), MF_BYPOSITION) & MF_SEPARATOR) != 0; };
  while (GetMenuItemCount(m) > 0 && isSeparator(0)) DeleteMenu(m, 0, MF_BYPOSITION);
  // The count is checked first, so a menu made up of separators alone ends the loop once it is
  // empty.
  while (GetMenuItemCount(m) > 0 && isSeparator(GetMenuItemCount(m) - 1))
    DeleteMenu(m, static_cast<UINT>(GetMenuItemCount(m) - 1), MF_BYPOSITION);
  // Runs from the end, because deleting position i shifts just the items after it, which have been
  // visited already.
  for (int i = GetMenuItemCount(m) - 1; i > 0; --i)
    if (isSeparator(i) && isSeparator(i - 1)) DeleteMenu(m, static_cast<UINT>(i), MF_BYPOSITION);
  EXPECT_EQ("A:1,-,B:2", Describe(m));

  // A std::function captured by reference, because the lambda has to call itself for sub-menus.
  std::function<void(HMENU, HMENU)> copy = [&](HMENU dst, HMENU src) {
    for (int i = 0; i < GetMenuItemCount(src); ++i) {
      char text[64] = {};
      GetMenuStringA(src, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      // Sub-menus must be tested before ids: GetMenuItemID answers kNone for them, which is not
      // zero and would pass for a command. An id of 0 is then taken for a separator.
      if (HMENU sub = GetSubMenu(src, i)) {
        HMENU n = CreatePopupMenu();
        copy(n, sub);
        // The new sub-menu is filled before it is attached; afterwards it belongs to dst.
        AppendMenuA(dst, MF_POPUP, reinterpret_cast<UINT_PTR>(n), text);
      } else if (UINT id = GetMenuItemID(src, i)) {
        AppendMenuA(dst, MF_STRING, id, text);
      } else {
        AppendMenuA(dst, MF_SEPARATOR, 0, nullptr);
      }
    }
  };
  HMENU c = CreatePopupMenu();
  copy(c, file_);
  EXPECT_EQ("&Open:101,&Save:102,-,Recent>,E&xit\tAlt+F4:103", Describe(c));
  EXPECT_EQ("One:201,Two:202", Describe(GetSubMenu(c, 3)));
  // The copy has its own sub-menu. With a shared one, destroying either tree would take it from
  // the other.
  EXPECT_NE(recent_, GetSubMenu(c, 3));
  EXPECT_EQ(0u, GetMenuState(c, 102, MF_BYCOMMAND));  // states are not copied

  // Deletes from the end so that the positions still to come stay valid. Deleting the "Recent"
  // item also destroys the copied sub-menu, while file_ keeps its own.
  for (int i = GetMenuItemCount(c) - 1; i >= 0; --i) DeleteMenu(c, static_cast<UINT>(i), MF_BYPOSITION);
  EXPECT_EQ(0, GetMenuItemCount(c));
  DestroyMenu(c);
  DestroyMenu(m);
}

}  // namespace
