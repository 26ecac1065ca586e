/*
 * Checks that a popup menu call puts its question to an installed hook, and that the hook's answer
 * comes back either as the return value or as a WM_COMMAND to the owner window. The fixture builds
 * a window and a two-item menu for each test and aims a file-wide pointer at its own vector, where
 * the window procedure records commands. Tests pump the queue before they count commands, so that
 * a posted one is not missed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "win32/errors.h"
#include "win32/menu.h"
#include "win32/window.h"

namespace {

// Aimed at the running fixture's commands_ from the end of SetUp to the end of TearDown. While it
// is null, WM_COMMAND goes to the default procedure.
std::vector<WPARAM>* g_commands = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && g_commands) {
    g_commands->push_back(wParam);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class TrackPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = "ZrTestMenuOwner";
    // Runs again for each test while the class stays registered, so the result is not checked.
    RegisterClassExA(&wc);
    owner_ = CreateWindowExA(0, "ZrTestMenuOwner", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    menu_ = CreatePopupMenu();
    AppendMenuA(menu_, MF_STRING, 501, "Play");
    AppendMenuA(menu_, MF_STRING, 502, "Stop");
    g_commands = &commands_;
  }
  void TearDown() override {
    // The hooks set by the tests may capture locals of the test body, which are gone by now, so
    // the hook goes first.
    win32::SetTrackPopupMenuHook(nullptr);
    DestroyMenu(menu_);
    DestroyWindow(owner_);
    g_commands = nullptr;
  }
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  std::vector<WPARAM> commands_;
};

TEST_F(TrackPopupTest, TheHookAnswersTheChoice) {
  std::vector<win32::TrackPopupRequest> asked;
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) {
    asked.push_back(r);
    return 502u;
  });
  EXPECT_EQ(502, TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 20, 0, owner_, nullptr));
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(menu_, asked[0].menu);
  EXPECT_EQ(static_cast<UINT>(TPM_RETURNCMD | TPM_RIGHTBUTTON), asked[0].flags);
  EXPECT_EQ(10, asked[0].x);
  EXPECT_EQ(20, asked[0].y);
  EXPECT_EQ(owner_, asked[0].owner);
  Pump();
  EXPECT_TRUE(commands_.empty());  // with TPM_RETURNCMD the choice is only returned

  // Without it the owner hears the command.
  EXPECT_TRUE(TrackPopupMenu(menu_, TPM_LEFTALIGN, 0, 0, 0, owner_, nullptr));
  Pump();
  ASSERT_EQ(1u, commands_.size());
  EXPECT_EQ(static_cast<WPARAM>(MAKEWPARAM(502, 0)), commands_[0]);

  // The rectangle is left 1, top 2, right 3, bottom 4, so the hook copies a right edge of 3.
  TPMPARAMS params = {sizeof(TPMPARAMS), {1, 2, 3, 4}};
  RECT seen = {};
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) {
    if (r.exclude) seen = *r.exclude;
    return 0u;
  });
  EXPECT_EQ(0, TrackPopupMenuEx(menu_, TPM_RETURNCMD, 5, 5, owner_, &params));
  EXPECT_EQ(3, seen.right);
  EXPECT_TRUE(TrackPopupMenuEx(menu_, 0, 5, 5, owner_, nullptr));  // cancelled: success, no command
  Pump();
  // Still the one command from the earlier call; the cancelled menu added none.
  EXPECT_EQ(1u, commands_.size());
}

TEST_F(TrackPopupTest, FailuresWithoutMenuOwnerOrHook) {
  SetLastError(0);
  // SetUp installs no hook, so nobody can answer yet.
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 0, 0, 0, owner_, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), GetLastError());
  win32::SetTrackPopupMenuHook([](const win32::TrackPopupRequest&) { return 501u; });
  EXPECT_FALSE(TrackPopupMenu(nullptr, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE), GetLastError());
  EXPECT_FALSE(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  // A size of 3 does not match the structure, so the call fails although menu, owner and hook are
  // all good.
  TPMPARAMS bad = {3, {}};
  EXPECT_FALSE(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 0, 0, owner_, &bad));
}

}  // namespace
