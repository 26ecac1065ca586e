// The profile pane on a database of more than a thousand profiles: menu ids run past 14002 and
// every one of them chooses its profile. Kept apart from the panes' other tests because writing
// a thousand profiles into the database takes a while.
#include <filesystem>

#include "frame_test_support.h"
#include "views/output_pane.h"
#include "views/profile_pane.h"

// Builds one large profile database for the whole suite, then checks that command ids past 14002
// still reach their profiles. The suite set-up fills a copy of the shipped database; the test then
// makes the pane, sends it the last command id, and steps back, forward and past the end. After
// each step it pumps messages and compares the controller's current profile name with the name the
// pane gives for that id.
frametest::CFrameTestApp theApp;

namespace {

class CPaneHost : public CWnd {
 public:
  // The window is created without WS_VISIBLE and is not shown here; the test works through
  // messages and direct calls, which need no visible window.
  bool Make(const CRect& rect) {
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), "panes",
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect, nullptr, 0) != FALSE;
  }
};

class PanesTest : public frametest::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host_.Make(CRect(30, 30, 790, 290)));
  }
  void TearDown() override {
    if (host_.m_hWnd != nullptr) host_.DestroyWindow();
    Pump();
    FrameFixture::TearDown();
  }
  CQVCONVProfileView* MakeProfile() {
    auto* view = new CQVConvSettingsView;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 700, 220), &host_, AFX_IDW_PANE_FIRST,
                      nullptr))
      return nullptr;
    view->SendMessage(WM_INITIALUPDATE);
    Pump();
    return view->GetProfileView();
  }
  static std::vector<SmartPtr<CQVProfProfileInfo>> Infos() {
    std::vector<SmartPtr<CQVProfProfileInfo>> infos;
    GetProfilesStorage()->GetProfileInfos(infos);
    return infos;
  }
  static CString Current() { return GetAppCtrl()->GetCurrentProfileName(); }

  CPaneHost host_;
};

// A database of more than a thousand profiles (the shipped ones and 1,000 small ones), made once.
class ManyProfilesTest : public PanesTest {
 protected:
  static void SetUpTestSuite() {
    PanesTest::SetUpTestSuite();
    if (HasFatalFailure()) return;
    ReleaseProfilesStorage();
    const std::string path = Out("Many.ini");
    // The 1,000 saves below go into this copy, so the shipped database keeps its own contents.
    std::filesystem::copy_file(QV_PROFILES_DB, path, std::filesystem::copy_options::overwrite_existing);
    SmartPtr<CQVProfProfilesStorage> storage = GetProfilesStorage();
    storage->SetDatabasePath(path.c_str());
    storage->SetApplicationIdentity(kProfilesApplicationIdentity);
    storage->Load();
    // Stays in scope until the function ends, so it spans the whole run of saves.
    CQVProfProfilesStorage::CInit open;
    for (int i = 0; i < 1000; ++i) {
      SmartPtr<CQVProfProfile> extra = new CQVProfProfile;
      char name[32];
      // Zero padding makes text order equal number order: "zz Extra 0002" sorts before "zz Extra
      // 0010".
      std::snprintf(name, sizeof name, "zz Extra %04d", i);
      extra->GetProfileInfo()->SetName(name);
      extra->GetProfileInfo()->SetDisplayName(name);
      extra->GetProfileInfo()->SetCategory("Extra");
      storage->SaveProfile(extra.Get());
    }
  }
};

TEST_F(ManyProfilesTest, ProfilesPastTheThousandthAreChosenToo) {
  CQVCONVProfileView* pane = MakeProfile();
  ASSERT_NE(nullptr, pane);
  const int n = pane->GetProfileCommandCount();
  ASSERT_EQ(static_cast<int>(Infos().size()), n);
  // Ids start at 13003, so the last is 13002 + n. This demands n > 1010: with 1,011 profiles the
  // last id is 14013.
  ASSERT_GT(13002 + n, 14002 + 10);
  const UINT lastId = 13002 + n;
  const CString lastName = pane->GetProfileNameOfCommand(lastId);
  pane->SendMessage(WM_COMMAND, lastId, 0);
  Pump();
  EXPECT_EQ(std::string(lastName), std::string(Current()));
  pane->OnPreviousProfile();
  Pump();
  EXPECT_EQ(std::string(pane->GetProfileNameOfCommand(lastId - 1)), std::string(Current()));
  pane->OnNextProfile();
  Pump();
  EXPECT_EQ(std::string(lastName), std::string(Current()));
  pane->OnNextProfile();
  Pump();
  EXPECT_EQ(std::string(pane->GetProfileNameOfCommand(13003)), std::string(Current())) << "wraps to the first";
}

}  // namespace
