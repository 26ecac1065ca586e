// The playback control as a form host uses it: created by ProgID, activated in place in a window
// of a test container (offscreen), driven by window messages and its dispatch interface, saved
// and loaded. Its scale mode is checked as a table of conversions. The inner playback object is
// a recording stand-in where a test needs to see what the control hands on.
#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <control.h>

#include "graph_test_support.h"
#include "control_test_host.h"
#include "modal_driver.h"
#include "object_test_text.h"
#include "objects/play_ctrl.h"
#include "server/error_text.h"
#include "zr_test.h"
#include "zr_ui.h"

namespace {

using objtest::Narrow;

// ---- the scale conversions, on a control of fields only ----

struct ScaleFields;
using TestScale = CVornScaleMode<ScaleFields, CLSID_zrmmPlayCtrl>;
// Carries the fields that the scale template works on, so the conversions can be tested without a
// control or a window. The base constructor receives this before the members below are
// constructed, so it may keep the pointer but must not read the fields through it.
struct ScaleFields : TestScale {
  ScaleFields() : TestScale(this) {}
  LONG m_scaleMode = zrmmPixels;
  float m_scaleLeft = 0, m_scaleTop = 0, m_scaleWidth = 0, m_scaleHeight = 0;
  // The client size the user scale was last related to, in pixels. Zero stands for no size yet,
  // and a user-mode conversion to units then gives 0.
  LONG m_lastClientWidth = 0, m_lastClientHeight = 0;
};

// The expected values come from the screen's own dpi, so the table holds at any resolution. Each
// row is converted to units and back, once as a size and once as a position. The two agree here
// because these modes have their origin at zero.
TEST(PlayCtrlScale, PixelsToEachUnitAndBack) {
  const double dpiX = TestScale::ScreenDpi(false), dpiY = TestScale::ScreenDpi(true);
  struct Case {
    LONG mode;
    LONG pixels;
    bool vertical;
    double perInch;  // the unit's count per inch (0: pixels)
  } cases[] = {
      {zrmmPixels, 320, false, 0},       {zrmmTwips, 96, false, 1440},   {zrmmTwips, 96, true, 1440},
      {zrmmPoints, 96, false, 72},       {zrmmCharacters, 96, false, 12}, {zrmmCharacters, 96, true, 6},
      {zrmmInches, 192, false, 1},       {zrmmInches, 96, true, 1},      {zrmmMillimeters, 96, false, 25.4},
      {zrmmCentimeters, 96, true, 2.54}, {zrmmTwips, -48, false, 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pixels " << c.pixels << " vertical " << c.vertical);
    ScaleFields f;
    f.m_scaleMode = c.mode;
    const double dpi = c.vertical ? dpiY : dpiX;
    // Pixels divided by dpi are inches, and inches times perInch are units: 192 pixels at 96 dpi
    // are 2 inches, 96 pixels are 1440 twips or 25.4 millimetres. A perInch of 0 marks the pixel
    // mode, where the count passes through unchanged.
    const double expected = c.perInch ? c.pixels * c.perInch / dpi : c.pixels;
    for (bool size : {true, false}) {
      float scale = f.ToScale(c.pixels, size, c.vertical);
      // The tolerance is a fraction of the expected value, 0.144 for 1440 twips. A row with 0
      // pixels would therefore demand an exact match.
      EXPECT_NEAR(expected, scale, 1e-4 * std::fabs(expected));
      LONG back = 0;
      ASSERT_EQ(S_OK, f.ToPixelsLong(scale, size, c.vertical, &back));
      // One pixel of slack is needed on the way back: the float may land just beside a whole
      // pixel, and a size rounds up where a position rounds down.
      EXPECT_NEAR(double(c.pixels), double(back), 1.0);
    }
  }
  // On the usual 96-dpi screen the classic values.
  if (dpiX == 96 && dpiY == 96) {
    // Exact comparison is possible here because 1440, 12 and 6 are whole numbers that a float
    // holds exactly. At another dpi the quotients may not be, which is why the block is
    // conditional.
    ScaleFields f;
    f.m_scaleMode = zrmmTwips;
    EXPECT_EQ(1440.0f, f.ToScale(96, false, false));
    f.m_scaleMode = zrmmCharacters;
    EXPECT_EQ(12.0f, f.ToScale(96, true, false));
    EXPECT_EQ(6.0f, f.ToScale(96, true, true));
  }
}

// Traces the user rectangle with 100 units over 400 pixels, so one unit is 4 pixels wide. Pixel
// 200 as a position is 10 + 200 / 4 = 60, while a size of 200 is 50 because the left edge does not
// count. Vertically 50 units cover 200 pixels, so 100 pixels are 25 units.
TEST(PlayCtrlScale, UserRectangleRoundsSizesUpAndPositionsDown) {
  ScaleFields f;
  f.m_scaleMode = zrmmUser;
  f.m_scaleLeft = 10;
  f.m_scaleWidth = 100;
  f.m_scaleHeight = 50;
  // Without a client size there is no ratio to apply. The answer is a plain 0, not the left edge
  // of 10.
  EXPECT_EQ(0.0f, f.ToScale(200, false, false)) << "no client size yet";
  f.m_lastClientWidth = 400;
  f.m_lastClientHeight = 200;
  EXPECT_FLOAT_EQ(60.0f, f.ToScale(200, false, false));
  EXPECT_FLOAT_EQ(50.0f, f.ToScale(200, true, false));
  EXPECT_FLOAT_EQ(25.0f, f.ToScale(100, true, true));
  // 10.2 units are 40.8 pixels: a size becomes 41, a position 40.
  LONG px = 0;
  ASSERT_EQ(S_OK, f.ToPixelsLong(10.2f, true, false, &px));
  EXPECT_EQ(41, px);
  // A position first loses the left edge: 20.2 - 10 = 10.2 units, the same 40.8 pixels as the size
  // above. The two calls differ in their rounding alone.
  ASSERT_EQ(S_OK, f.ToPixelsLong(20.2f, false, false, &px));
  EXPECT_EQ(40, px);
  // The client area grows: the unit keeps its size in pixels.
  f.RecalcScaleFor(800, 200);
  // The width follows the client, 100 * 800 / 400 = 200, while the left edge stays where it was
  // set. The client height is passed unchanged at 200.
  EXPECT_FLOAT_EQ(200.0f, f.m_scaleWidth);
  EXPECT_FLOAT_EQ(10.0f, f.m_scaleLeft);
}

// Guards the ratio through a client width of zero. Scaling by 0 / 400 would turn the width into 0,
// and no later size could bring the unit back. The zero must therefore be skipped, and 400 stays
// the size that the next change is measured against.
TEST(PlayCtrlScale, AZeroSizedClientKeepsTheUserScale) {
  ScaleFields f;
  f.m_scaleMode = zrmmUser;
  f.m_scaleWidth = 100;
  f.m_scaleHeight = 100;
  // The first size has no predecessor to compare with, so the rectangle stays at 100 and the 400
  // pixels become its reference.
  f.RecalcScaleFor(400, 400);
  f.RecalcScaleFor(0, 400);  // minimised to nothing
  EXPECT_FLOAT_EQ(100.0f, f.m_scaleWidth);
  f.RecalcScaleFor(800, 400);
  EXPECT_FLOAT_EQ(200.0f, f.m_scaleWidth) << "the unit is still 4 pixels";
  LONG px = 0;
  // 50 units at 4 pixels each, taken from the 200 units over 800 pixels that the last
  // recalculation left.
  ASSERT_EQ(S_OK, f.ToPixelsLong(50, true, false, &px));
  EXPECT_EQ(200, px);
  // A rectangle written with no extent maps nothing to pixels: refused, no division.
  f.m_scaleWidth = 0;
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(CTL_E_OVERFLOW, f.ToPixelsLong(50, true, false, &px));
}

// Runs in the default pixel mode, where the value reaches the integer conversion unscaled, so the
// table shows the range check and the rounding by themselves. The range is lopsided: -2^31 fits a
// LONG and 2^31 does not. Near 2^31 floats lie 128 apart below the power, which makes 2147483520
// the last one that fits.
TEST(PlayCtrlScale, ConversionsOutsideTheIntegerRangeAreRefused) {
  ScaleFields f;
  struct Case {
    float value;
    HRESULT hr;
    LONG pixels;
  } cases[] = {
      {2147483648.0f, CTL_E_OVERFLOW, 0},       // exactly 2^31
      {std::nanf(""), CTL_E_OVERFLOW, 0},       //
      {INFINITY, CTL_E_OVERFLOW, 0},            //
      {-2147483648.0f, S_OK, LONG(-2147483647 - 1)},
      {-3e9f, CTL_E_OVERFLOW, 0},               //
      {2147483520.0f, S_OK, 2147483520},        // the largest float below 2^31
      {-7.9f, S_OK, -7},                        // toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Clears what an earlier row may have left in the thread's error information, so the text read
    // below must come from this call.
    SetErrorInfo(0, nullptr);
    // A preset that none of the rows expects, so a success that writes nothing is noticed. After a
    // refusal the value is not looked at.
    LONG px = 12345;
    EXPECT_EQ(c.hr, f.ToPixelsLong(c.value, false, false, &px));
    if (c.hr == S_OK) {
      EXPECT_EQ(c.pixels, px);
      continue;
    }
    CComPtr<IErrorInfo> info;
    // GetErrorInfo hands the object over and clears the thread's slot. It gives S_FALSE when there
    // is none, so S_OK already proves that the refusal was described.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    CComBSTR text;
    info->GetDescription(&text);
    EXPECT_EQ("Overflow in converting float to long/int", Narrow(text));
  }
}

// ---- the stand-in for the playback object ----

std::vector<std::string> g_playCalls;  // what the control handed on, in order

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define FAKE_PLAY_MEMBER(kind, ...) FAKE_PLAY_MEMBER_##kind(__VA_ARGS__)
#define FAKE_PLAY_MEMBER_PROPGET(name, dispid, type) \
  STDMETHODIMP get_##name(type* pVal) override { return E_NOTIMPL; }
#define FAKE_PLAY_MEMBER_PROPPUT(name, dispid, type) \
  STDMETHODIMP put_##name(type newVal) override { return E_NOTIMPL; }
// params arrives with its own parentheses and is set straight after the name as the parameter
// list. The call arguments and whatever follows them are not needed by a stub and are dropped.
#define FAKE_PLAY_MEMBER_METHOD(name, dispid, params, args, ...) \
  STDMETHODIMP name params override { return E_NOTIMPL; }
// The object-valued kinds need no stubs of their own. These are aliases without parameters, so the
// argument list that follows is taken up by the macro they name.
#define FAKE_PLAY_MEMBER_OBJECT_PROPGET FAKE_PLAY_MEMBER_PROPGET
#define FAKE_PLAY_MEMBER_OBJECT_PROPPUT FAKE_PLAY_MEMBER_PROPPUT
#define FAKE_PLAY_MEMBER_OBJECT_METHOD FAKE_PLAY_MEMBER_METHOD
// Gives the listed members a body that fails with E_NOTIMPL and leaves the output untouched.
// FakePlay overrides the ones the control relies on, so a call to any other member shows up as an
// error instead of passing as success.
class FakePlayMembers : public IzrmmPlay {
 public:
  ZRMM_PLAY1_MEMBERS(FAKE_PLAY_MEMBER)
  ZRMM_PLAY2_MEMBERS(FAKE_PLAY_MEMBER)
  ZRMM_PLAY3_MEMBERS(FAKE_PLAY_MEMBER)
  ZRMM_PLAY4_MEMBERS(FAKE_PLAY_MEMBER)
  ZRMM_PLAY5_MEMBERS(FAKE_PLAY_MEMBER)
  ZRMM_PLAY6_MEMBERS(FAKE_PLAY_MEMBER)
  ZRMM_PLAY7_MEMBERS(FAKE_PLAY_MEMBER)
  ZRMM_PLAY8_MEMBERS(FAKE_PLAY_MEMBER)
  ZRMM_PLAY_MEMBERS(FAKE_PLAY_MEMBER)
};
#pragma GCC diagnostic pop

// Records what reaches it and answers like the playback object where the control relies on it:
// with auto start on, a new source runs and the state change goes to the notify window.
class FakePlay final : public FakePlayMembers {
 public:
  virtual ~FakePlay() = default;
  // One cast serves the answered identifiers, because the numbered versions and the base
  // interfaces share a single line of inheritance. Other versions than the ones listed are
  // refused, with the output set to null as COM requires.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IzrmmPlay) ||
        riid == __uuidof(IzrmmPlay8) || riid == __uuidof(IzrmmPlay1)) {
      *ppv = static_cast<IzrmmPlay*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, because the member is gone once the object has deleted itself. It
    // is a plain integer, so the references have to stay on one thread.
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  STDMETHODIMP SetNotifyWindow(LONG hWnd, LONG Msg) override {
    // The handle travels as a 32-bit LONG and is widened through LONG_PTR before it becomes a
    // pointer type again. The record below says just "window" or "0", because the handle's value
    // differs from run to run.
    window_ = reinterpret_cast<HWND>(LONG_PTR(hWnd));
    message_ = UINT(Msg);
    return Note("SetNotifyWindow " + std::string(hWnd ? "window" : "0") + " " + std::to_string(Msg));
  }
  STDMETHODIMP put_VideoWindowFrame(LONG hWnd) override {
    return Note(hWnd ? "VideoWindowFrame window" : "VideoWindowFrame 0");
  }
  STDMETHODIMP put_AutoStart(VARIANT_BOOL v) override {
    autoStart_ = v;
    // VARIANT_TRUE is -1, so switching on is recorded as "AutoStart -1" and switching off as
    // "AutoStart 0".
    return Note("AutoStart " + std::to_string(v));
  }
  STDMETHODIMP get_AutoStart(VARIANT_BOOL* v) override { return *v = autoStart_, S_OK; }
  STDMETHODIMP put_sourcefile(BSTR name) override {
    source_ = name;
    // Recorded before the notification goes out, so anything the control hands on while it handles
    // the state change comes later in the list.
    Note("sourcefile " + Narrow(name));
    // SendMessage returns after the window has handled the message, so the control's event is
    // fired inside this call. The high word is the old state and the low word the new one: (1 <<
    // 16) | 3 becomes "StateChanged 1 3". Without auto start or a notify window nothing is sent.
    if (autoStart_ && window_) SendMessageW(window_, message_, zrmmPlay_Notify_StateChanged, (1 << 16) | 3);
    return S_OK;
  }
  STDMETHODIMP get_sourcefile(BSTR* name) override { return source_.CopyTo(name); }
  STDMETHODIMP put_Volume(LONG v) override {
    // Refused before it is stored or recorded. The tests use this to see what the control does
    // when the inner object rejects a value.
    if (v > 0) return E_INVALIDARG;
    volume_ = v;
    return Note("Volume " + std::to_string(v));
  }
  STDMETHODIMP get_Volume(LONG* v) override { return *v = volume_, S_OK; }
  // The playback object's defaults of the other saved properties.
  STDMETHODIMP get_Balance(LONG* v) override { return *v = 0, S_OK; }
  STDMETHODIMP get_Mute(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
  STDMETHODIMP get_PlayCount(LONG* v) override { return *v = 1, S_OK; }
  STDMETHODIMP get_AutoRewind(VARIANT_BOOL* v) override { return *v = VARIANT_TRUE, S_OK; }
  STDMETHODIMP get_AutoSize(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
  STDMETHODIMP get_VideoWindowSizeMode(zrmmSizeMode* v) override { return *v = zrmmFit, S_OK; }
  STDMETHODIMP get_State(LONG* v) override { return *v = zrmmPlay_State_Stopped, S_OK; }
  STDMETHODIMP get_VideoWidth(LONG* v) override { return *v = 320, S_OK; }
  STDMETHODIMP get_VideoHeight(LONG* v) override { return *v = 240, S_OK; }
  STDMETHODIMP get_VideoWindowLeft(LONG* v) override { return *v = 96, S_OK; }
  // Records the four numbers as received, so a test can check the pixels that the control made out
  // of its scale units.
  STDMETHODIMP SetVideoWindowPos(LONG l, LONG t, LONG w, LONG h) override {
    return Note("SetVideoWindowPos " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(w) + " " +
                std::to_string(h));
  }

 private:
  // Returns S_OK so that a member can record and answer in one statement. The list is global
  // because the control creates the object itself and the test has no pointer to it.
  HRESULT Note(const std::string& s) {
    g_playCalls.push_back(s);
    return S_OK;
  }
  // Starts at zero, unlike a count that includes the creator's reference. Whoever makes the object
  // must call AddRef before anything that may release it.
  ULONG refs_ = 0;
  HWND window_ = nullptr;
  UINT message_ = 0;
  VARIANT_BOOL autoStart_ = VARIANT_TRUE;
  // The design mode test reads this number back through the control, as proof that the read
  // reached the object.
  LONG volume_ = -600;
  CComBSTR source_;
};

// Lives as a member of the test fixture, so its reference counts are fixed numbers and Release
// frees nothing. It has to outlive its registration with COM, which TearDown revokes before the
// fixture is destroyed.
class FakePlayFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* p = new FakePlay;
    // Holds the object through QueryInterface: the count goes to 1, to 2 when the interface is
    // answered, and back to 1 for the caller. If the interface is refused, the Release below takes
    // the count to 0 and frees the object.
    p->AddRef();
    HRESULT hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// The names that stand at the front of the sink's event texts, such as "Click" or "StateChanged 1
// 3". The expectations below compare these texts literally, so a changed name here changes them
// too.
const std::map<DISPID, const char*> kPlayEvents = {
    {DISPID_zrmmPlayCtrl_Click, "Click"},           {DISPID_zrmmPlayCtrl_DblClick, "DblClick"},
    {DISPID_zrmmPlayCtrl_KeyDown, "KeyDown"},       {DISPID_zrmmPlayCtrl_KeyPress, "KeyPress"},
    {DISPID_zrmmPlayCtrl_KeyUp, "KeyUp"},           {DISPID_zrmmPlayCtrl_MouseDown, "MouseDown"},
    {DISPID_zrmmPlayCtrl_MouseMove, "MouseMove"},   {DISPID_zrmmPlayCtrl_MouseUp, "MouseUp"},
    {DISPID_zrmmPlayCtrl_StateChanged, "StateChanged"},
    {DISPID_zrmmPlayCtrl_TrackingPositionChanged, "TrackingPositionChanged"},
    {DISPID_zrmmPlayCtrl_TrackingSelectionChanged, "TrackingSelectionChanged"},
    {DISPID_zrmmPlayCtrl_ErrorAbort, "ErrorAbort"}, {DISPID_zrmmPlayCtrl_Resize, "Resize"},
    {DISPID_zrmmPlayCtrl_MediaEvent, "MediaEvent"}};

VARIANT Bool(bool b) {
  VARIANT v{};
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// The first window with the id below root, depth first.
HWND FindDescendant(HWND root, int id) {
  // Looks at a child before its own subtree, and at the subtree before the next sibling. Where
  // several windows share an id, the earliest in that order is returned, and null when none has
  // it.
  for (HWND c = GetWindow(root, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == id) return c;
    if (HWND found = FindDescendant(c, id)) return found;
  }
  return nullptr;
}

// Selects the list box row and tells the list's dialog, as a click does.
void SelectRow(HWND list, int row) {
  // LB_SETCURSEL moves the selection without sending LBN_SELCHANGE, so the dialog would not notice
  // it. The second message delivers the notification by hand, with the control id and handle that
  // a real one carries.
  SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
  SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), LPARAM(list));
}

std::string ListText(HWND list, int row) {
  // LB_GETTEXT takes no buffer size, so the rows read here must be shorter than 128 characters.
  char16_t text[128] = {};
  SendMessageW(list, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text));
  return Narrow(text);
}

class PlayCtrlTest : public graphtest::GraphTest {
 protected:
  static void SetUpTestSuite() {
    GraphTest::SetUpTestSuite();
    // Has to be set before the user interface starts. A platform chosen in the environment is
    // kept, so the tests can also run on a visible screen.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    HMODULE lib = LoadLibraryA(ZRMM17_PATH);
    ASSERT_NE(nullptr, lib);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(lib, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
    // Set last, after registration has succeeded, so TearDownTestSuite frees a library that was
    // fully set up and otherwise finds null.
    library_ = lib;
    WNDCLASSW wc{};
    wc.lpfnWndProc = zrtest::ModalDriverProc;
    wc.lpszClassName = u"PlayCtrlTestHost";
    RegisterClassW(&wc);
  }
  static void TearDownTestSuite() {
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    zr::ui::Shutdown();
    GraphTest::TearDownTestSuite();
  }
  void SetUp() override {
    GraphTest::SetUp();
    // The list is global and would still hold the calls of the previous test.
    g_playCalls.clear();
    if (UseStandIn()) {
      ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_zrmmPlay, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                            &factoryCookie_));
    }
    host_.window = CreateWindowW(u"PlayCtrlTestHost", u"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host_.window);
    ctrl_ = Create();
    ASSERT_TRUE(ctrl_);
  }
  void TearDown() override {
    // The order matters: the controls go while the host window that is their parent still exists,
    // and the factory is revoked after the controls that were made with it. The message pump then
    // handles what the closing left in the queue.
    for (auto& c : extra_) Close(c);
    extra_.clear();
    Close(ctrl_);
    if (host_.window) DestroyWindow(host_.window);
    host_.window = nullptr;
    if (factoryCookie_) CoRevokeClassObject(factoryCookie_);
    factoryCookie_ = 0;
    PumpMessages();
    GraphTest::TearDown();
  }
  // Decides which playback object the control gets. It is asked in SetUp and not in a constructor,
  // where the override of a derived fixture would not be in effect yet.
  virtual bool UseStandIn() const { return true; }

  // A new control by ProgID with the test's event sink connected.
  CComPtr<IzrmmPlayCtrl> Create() {
    CLSID clsid{};
    EXPECT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmPlayCtrl", &clsid));
    EXPECT_EQ(clsid, CLSID_zrmmPlayCtrl);
    CComPtr<IzrmmPlayCtrl> c;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmPlayCtrl),
                                  reinterpret_cast<void**>(&c));
    EXPECT_EQ(S_OK, hr);
    if (!c) return c;
    // Two separate connections are made: the control's own events go to the sink, and property
    // changes with their requests for permission go to the host, which can refuse them. Both are
    // in place before the test sets its first property.
    CComQIPtr<IConnectionPointContainer> cpc(c);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, cpc->FindConnectionPoint(DIID__IzrmmPlayCtrlEvents, &point));
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, point->Advise(static_cast<IDispatch*>(&sink_), &cookie));
    CComPtr<IConnectionPoint> notify;
    EXPECT_EQ(S_OK, cpc->FindConnectionPoint(IID_IPropertyNotifySink, &notify));
    EXPECT_EQ(S_OK, notify->Advise(static_cast<IPropertyNotifySink*>(&host_), &cookie));
    return c;
  }
  // The container's site, then activation in place: the control's window in the host window.
  void Activate(IzrmmPlayCtrl* c) {
    CComQIPtr<IOleObject> ole(c);
    // The site comes before the verb, because the control learns from the container whether it
    // runs in user or design mode and needs that while its window is made. Tests therefore set
    // host_.userMode before calling this.
    ASSERT_EQ(S_OK, ole->SetClientSite(&host_));
    ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &host_, 0, host_.window, &host_.pos));
    ASSERT_TRUE(IsWindow(Window(c)));
  }
  void SetSite(IzrmmPlayCtrl* c) {
    CComQIPtr<IOleObject> ole(c);
    ASSERT_EQ(S_OK, ole->SetClientSite(&host_));
  }
  void Close(CComPtr<IzrmmPlayCtrl>& c) {
    // Takes the pointer by reference and leaves it null, so closing twice does no harm and
    // TearDown may follow a test that closed its control itself.
    if (!c) return;
    CComQIPtr<IOleObject> ole(c);
    if (ole) {
      ole->Close(OLECLOSE_NOSAVE);
      ole->SetClientSite(nullptr);
    }
    c.Release();
  }
  // A downcast from the interface to the implementing class. It holds because the control is
  // created in process and the pointer is the object itself, not a proxy. It gives the tests the
  // window handle and the code page field.
  static CzrmmPlayCtrl* Object(IzrmmPlayCtrl* c) { return static_cast<CzrmmPlayCtrl*>(c); }
  static HWND Window(IzrmmPlayCtrl* c) { return Object(c)->m_hWnd; }
  HWND Window() { return Window(ctrl_); }
  float Get(HRESULT (STDMETHODCALLTYPE IzrmmPlayCtrl::*get)(float*)) {
    // Preset to a value that the scaled properties under test do not have, so a getter that
    // returns S_OK without writing is noticed.
    float v = -1;
    // The raw pointer is needed because CComPtr overloads -> but not ->*.
    EXPECT_EQ(S_OK, (ctrl_.p->*get)(&v));
    return v;
  }
  std::vector<std::string> TakeEvents() {
    // The swap leaves the sink empty, so the next call returns just what came after this one.
    // Tests also call it and drop the result, to forget the events of their preparation.
    std::vector<std::string> e;
    e.swap(sink_.events);
    return e;
  }

  static HMODULE library_;
  // Members are destroyed in reverse order, so the control pointers below go first and the host,
  // the sink and this factory after them. Keep the pointers last, since a control refers to the
  // others.
  FakePlayFactory factory_;
  DWORD factoryCookie_ = 0;
  ctrltest::EventSink sink_{DIID__IzrmmPlayCtrlEvents, kPlayEvents};
  ctrltest::Container host_;
  CComPtr<IzrmmPlayCtrl> ctrl_;
  std::vector<CComPtr<IzrmmPlayCtrl>> extra_;
};
HMODULE PlayCtrlTest::library_ = nullptr;

using Strings = std::vector<std::string>;

TEST_F(PlayCtrlTest, InterfacesDefaultsAndErrorInfo) {
  const IID* answered[] = {&__uuidof(IzrmmPlayCtrl), &IID_IDispatch, &IID_IViewObjectEx, &IID_IOleInPlaceObject,
                           &IID_IOleObject, &IID_IPersistStreamInit, &IID_IPersistPropertyBag,
                           &IID_IPersistStorage, &IID_ISpecifyPropertyPages, &IID_IQuickActivate,
                           &IID_IProvideClassInfo2, &IID_ISupportErrorInfo, &IID_IzrmmObjectWrapper,
                           &__uuidof(IzrmmPlayCtrl1), &__uuidof(IzrmmPlayCtrl8)};
  for (const IID* iid : answered) {
    CComPtr<IUnknown> p;
    EXPECT_EQ(S_OK, ctrl_->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
  }
  // Being answered by QueryInterface and reporting error information are separate lists:
  // IzrmmPlayCtrl8 is answered above and still gives S_FALSE here.
  CComQIPtr<ISupportErrorInfo> sei(ctrl_);
  EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(__uuidof(IzrmmPlayCtrl7)));
  EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(__uuidof(IzrmmPlayCtrl)));
  EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(__uuidof(IzrmmPlayCtrl8)));
  CComQIPtr<IzrmmObjectWrapper> wrapper(ctrl_);
  EXPECT_EQ(E_POINTER, wrapper->GetWrappedObject(nullptr));
  EXPECT_EQ(E_NOTIMPL, wrapper->SetWrappedObject(nullptr));
  CComPtr<IUnknown> inner;
  // The inner object exists from the control's creation on, before there is any window.
  ASSERT_EQ(S_OK, wrapper->GetWrappedObject(&inner));
  CComQIPtr<IzrmmPlay> play(inner);
  EXPECT_TRUE(play);
  // Defaults of the control's own state; no window yet.
  zrmmScaleMode mode{};
  EXPECT_EQ(S_OK, ctrl_->get_ScaleMode(&mode));
  EXPECT_EQ(zrmmPixels, mode);
  VARIANT_BOOL b = 0;
  EXPECT_EQ(S_OK, ctrl_->get_AutoStart(&b));
  EXPECT_EQ(VARIANT_TRUE, b);
  EXPECT_EQ(S_OK, ctrl_->get_Enabled(&b));
  EXPECT_EQ(VARIANT_TRUE, b);
  CComBSTR name;
  EXPECT_EQ(S_OK, ctrl_->get_sourcefile(&name));
  EXPECT_FALSE(name);
  // Starts nonzero, so the zero expected below must have been written by the getter.
  LONG_PTR window = 1;
  EXPECT_EQ(S_OK, ctrl_->get_Window(&window));
  EXPECT_EQ(0, window);
  CComQIPtr<IOleObject> ole(ctrl_);
  SIZEL extent{};
  ole->GetExtent(DVASPECT_CONTENT, &extent);
  // The extent is in units of 0.01 mm, so 5080 is 50.8 mm or 2 inches, 192 pixels at 96 dpi.
  EXPECT_EQ(5080, extent.cx);
  EXPECT_EQ(Strings{}, g_playCalls) << "no window: nothing handed on";
  EXPECT_EQ(E_POINTER, ctrl_->get_ScaleWidth(nullptr));
  // The toolbox picture the registration names: bitmap 3 of the library, 16 x 15.
  HBITMAP picture = static_cast<HBITMAP>(LoadImageW(library_, MAKEINTRESOURCEW(3), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_TRUE(picture);
  BITMAP bm{};
  GetObjectW(picture, sizeof(bm), &bm);
  EXPECT_EQ(16, bm.bmWidth);
  EXPECT_EQ(15, bm.bmHeight);
  DeleteObject(picture);
}

TEST_F(PlayCtrlTest, ActivationHandsTheWindowOnAndAppliesTheDeferredValues) {
  ASSERT_EQ(S_OK, ctrl_->put_AutoStart(VARIANT_FALSE));
  ASSERT_EQ(S_OK, ctrl_->put_sourcefile(CComBSTR(u"/media/clip.mp4")));
  CComBSTR stored;
  ASSERT_EQ(S_OK, ctrl_->get_sourcefile(&stored));
  EXPECT_EQ("/media/clip.mp4", Narrow(stored));
  EXPECT_EQ(Strings{}, g_playCalls);
  // Running mode is what releases the stored values during activation. In design mode the same
  // activation hands on the two window calls and nothing else.
  host_.userMode = Bool(true);
  Activate(ctrl_);
  // The order is the point of this check. The notify window comes first, so no state change can be
  // missed, and auto start comes before the source, because setting the source is what starts
  // playback. The other way round this file would start although auto start is off.
  EXPECT_EQ((Strings{"SetNotifyWindow window 2024", "VideoWindowFrame window", "AutoStart 0",
                     "sourcefile /media/clip.mp4"}),
            g_playCalls);
  EXPECT_EQ(GetParent(Window()), host_.window);
  // The upper half of the style word is compared as a whole, so an unexpected border or caption
  // fails as well. The lower 16 bits belong to the window class and are masked out.
  EXPECT_EQ(DWORD(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
            DWORD(GetWindowLongW(Window(), GWL_STYLE)) & 0xFFFF0000u);
  // Running with a window, both now go to the object.
  g_playCalls.clear();
  ASSERT_EQ(S_OK, ctrl_->put_AutoStart(VARIANT_TRUE));
  ASSERT_EQ(S_OK, ctrl_->put_sourcefile(CComBSTR(u"/media/other.mp4")));
  EXPECT_EQ((Strings{"AutoStart -1", "sourcefile /media/other.mp4"}), g_playCalls);
  Strings events = TakeEvents();
  // Resize events come from the making of the window and are not the subject here. The one state
  // change left belongs to the second file, since the first was opened with auto start off.
  events.erase(std::remove(events.begin(), events.end(), "Resize"), events.end());
  EXPECT_EQ(Strings{"StateChanged 1 3"}, events);
  CComQIPtr<IPersistStreamInit> persist(ctrl_);
  EXPECT_EQ(S_OK, persist->IsDirty());
  // Deactivation takes the window back from the object.
  g_playCalls.clear();
  CComQIPtr<IOleInPlaceObject> inplace(ctrl_);
  ASSERT_EQ(S_OK, inplace->InPlaceDeactivate());
  // The window is taken back in two steps, the video frame first and the notifications last, so
  // the object can still report while it lets go of the frame.
  EXPECT_EQ((Strings{"VideoWindowFrame 0", "SetNotifyWindow 0 0"}), g_playCalls);
}

TEST_F(PlayCtrlTest, DesignModeKeepsTheDeferredValuesAndRefusesReads) {
  host_.userMode = Bool(false);
  Activate(ctrl_);
  EXPECT_EQ((Strings{"SetNotifyWindow window 2024", "VideoWindowFrame window"}), g_playCalls);
  g_playCalls.clear();
  ASSERT_EQ(S_OK, ctrl_->put_sourcefile(CComBSTR(u"design.mp4")));
  EXPECT_EQ(Strings{}, g_playCalls) << "design mode opens nothing";
  CComBSTR name;
  ASSERT_EQ(S_OK, ctrl_->get_sourcefile(&name));
  EXPECT_EQ("design.mp4", Narrow(name));
  SetErrorInfo(0, nullptr);
  LONG state = 0;
  // Playback state has no meaning in a form designer, so the read is refused with its own error
  // code. The error information must name the control's versioned ProgID and the interface, not
  // the inner object.
  EXPECT_EQ(CTL_E_GETNOTSUPPORTED, ctrl_->get_State(&state));
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  CComBSTR source;
  GUID iid{};
  info->GetSource(&source);
  info->GetGUID(&iid);
  EXPECT_EQ("ZRMM.zrmmPlayCtrl.170", Narrow(source));
  EXPECT_EQ(__uuidof(IzrmmPlayCtrl), iid);
  float width = 0;
  EXPECT_EQ(CTL_E_GETNOTSUPPORTED, ctrl_->get_VideoWidth(&width));
  LONG volume = 0;
  EXPECT_EQ(S_OK, ctrl_->get_Volume(&volume)) << "saved properties read in every mode";
  EXPECT_EQ(-600, volume);
  // A refused edit changes nothing and tells nobody.
  host_.refuseEdit = true;
  host_.changed.clear();
  // S_FALSE is a success code: a caller that tests with SUCCEEDED does not see that the host
  // refused the edit and the old value stayed.
  EXPECT_EQ(S_FALSE, ctrl_->put_sourcefile(CComBSTR(u"other.mp4")));
  name.Empty();
  ctrl_->get_sourcefile(&name);
  EXPECT_EQ("design.mp4", Narrow(name));
  EXPECT_EQ(std::vector<DISPID>{}, host_.changed);
}

TEST_F(PlayCtrlTest, SavedPropertiesRunTheChangeProtocol) {
  CComQIPtr<IPersistStreamInit> persist(ctrl_);
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  EXPECT_EQ(S_OK, ctrl_->put_Volume(-100));
  // 6 is the dispatch identifier of Volume, as the type information test lists it. The host is
  // told once per write.
  EXPECT_EQ(std::vector<DISPID>{6}, host_.changed);
  EXPECT_EQ(S_OK, persist->IsDirty());
  // A failed forwarding still marks and tells, and sets the error information.
  host_.changed.clear();
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_Volume(5));
  EXPECT_EQ(std::vector<DISPID>{6}, host_.changed);
  CComPtr<IErrorInfo> info;
  EXPECT_EQ(S_OK, GetErrorInfo(0, &info));
  // Appearance: the current value tells nothing, a value out of range is refused.
  host_.changed.clear();
  // Flat is the value a new control starts with, so this write changes nothing. The refused values
  // after it must leave the host's list empty too.
  EXPECT_EQ(S_OK, ctrl_->put_Appearance(zrmmFlat));
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_Appearance(zrmmAppearance(2)));
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_BorderStyle(zrmmBorderStyle(-1)));
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_MousePointer(zrmmMousePointer(16)));
  EXPECT_EQ(std::vector<DISPID>{}, host_.changed);
  Activate(ctrl_);
  // Activation may itself report changes, so the list is emptied afterwards. The window is needed
  // because the two properties must show in the styles of a live window, not just in the stored
  // values.
  host_.changed.clear();
  ASSERT_EQ(S_OK, ctrl_->put_Appearance(zrmm3d));
  ASSERT_EQ(S_OK, ctrl_->put_BorderStyle(zrmmFixedSingle));
  ASSERT_EQ(S_OK, ctrl_->put_MousePointer(zrmmCustom));
  EXPECT_EQ((std::vector<DISPID>{DISPID_APPEARANCE, DISPID_BORDERSTYLE, DISPID_MOUSEPOINTER}), host_.changed);
  EXPECT_TRUE(GetWindowLongW(Window(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_TRUE(GetWindowLongW(Window(), GWL_STYLE) & WS_BORDER);
  // The client area shrank by the edges: the scale follows.
  RECT client{};
  GetClientRect(Window(), &client);
  EXPECT_LT(client.right, 400);
  EXPECT_EQ(float(client.right), Get(&IzrmmPlayCtrl::get_ScaleWidth));
}

TEST_F(PlayCtrlTest, NotificationsBecomeEvents) {
  Activate(ctrl_);
  TakeEvents();
  zrmmMediaEvent record{zrmmEC_BUILT, 7, -8};
  // The code goes in wParam and its value in lParam. Packed pairs are read differently: a state
  // change gives the high word first, a selection the low word first. The halves are unsigned, so
  // 0xFFFF0001 becomes "1 65535" and not -1. An error is a signed whole, so E_FAIL prints as
  // -2147467259. A null record and an unknown code fire nothing.
  struct Case {
    WPARAM code;
    LPARAM value;
    const char* event;  // null: none
  } cases[] = {
      {0, (1 << 16) | 3, "StateChanged 1 3"},
      {1, LPARAM(LONG(E_FAIL)), "ErrorAbort -2147467259"},
      {1, 5, "ErrorAbort 5"},
      {2, 4711, "TrackingPositionChanged 4711"},
      {3, (200 << 16) | 100, "TrackingSelectionChanged 100 200"},
      {3, LPARAM(LONG(0xFFFF0001)), "TrackingSelectionChanged 1 65535"},
      {4, reinterpret_cast<LPARAM>(&record), "MediaEvent 768 7 -8"},
      {4, 0, nullptr},
      {9, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(0, SendMessageW(Window(), 2024, c.code, c.value));
    EXPECT_EQ(c.event ? Strings{c.event} : Strings{}, TakeEvents());
  }
}

TEST_F(PlayCtrlTest, ScaleModesThroughTheControl) {
  Activate(ctrl_);
  EXPECT_EQ(400.0f, Get(&IzrmmPlayCtrl::get_ScaleWidth));
  EXPECT_EQ(300.0f, Get(&IzrmmPlayCtrl::get_ScaleHeight));
  EXPECT_EQ(320.0f, Get(&IzrmmPlayCtrl::get_VideoWidth));
  const double dpiX = CzrmmPlayCtrl::ScreenDpi(false), dpiY = CzrmmPlayCtrl::ScreenDpi(true);
  // Width and height need separate factors because the character unit is not square, 12 to the
  // inch across and 6 down. At 96 dpi the 400 x 300 control is 50 characters wide and 18.75 high.
  struct Case {
    zrmmScaleMode mode;
    double perInchX, perInchY;
  } cases[] = {
      {zrmmTwips, 1440, 1440},  {zrmmPoints, 72, 72},  {zrmmCharacters, 12, 6},          {zrmmInches, 1, 1},
      {zrmmMillimeters, 25.4, 25.4}, {zrmmCentimeters, 2.54, 2.54}, {zrmmPixels, dpiX, dpiY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    host_.changed.clear();
    ASSERT_EQ(S_OK, ctrl_->put_ScaleMode(c.mode));
    // 61 is the identifier of ScaleMode. The dependent width and height change with it, but the
    // host hears of the mode alone.
    EXPECT_EQ(std::vector<DISPID>{61}, host_.changed);
    EXPECT_NEAR(400 * c.perInchX / dpiX, Get(&IzrmmPlayCtrl::get_ScaleWidth), 1e-3);
    EXPECT_NEAR(300 * c.perInchY / dpiY, Get(&IzrmmPlayCtrl::get_ScaleHeight), 1e-3);
    EXPECT_EQ(0.0f, Get(&IzrmmPlayCtrl::get_ScaleLeft));
    EXPECT_NEAR(320 * c.perInchX / dpiX, Get(&IzrmmPlayCtrl::get_VideoWidth), 1e-3);
    EXPECT_NEAR(240 * c.perInchY / dpiY, Get(&IzrmmPlayCtrl::get_VideoHeight), 1e-3);
    // The video window's position goes back in pixels.
    g_playCalls.clear();
    float inch = float(c.perInchX);
    // One inch from the left, two wide and one high, written in the current unit. In characters at
    // 96 dpi that is 12, 0, 24, 6 and must reach the object as 96 0 192 96.
    ASSERT_EQ(S_OK, ctrl_->SetVideoWindowPos(inch, 0, 2 * inch, float(c.perInchY)));
    EXPECT_EQ(Strings{"SetVideoWindowPos " + std::to_string(LONG(dpiX)) + " 0 " + std::to_string(LONG(2 * dpiX)) + " " +
                      std::to_string(LONG(dpiY))},
              g_playCalls);
  }
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_ScaleMode(zrmmScaleMode(8)));
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_ScaleMode(zrmmScaleMode(-1)));
  g_playCalls.clear();
  // The mode is still pixels from the last row, so 3e9 exceeds a LONG as it stands. One argument
  // that cannot be converted must stop the call before anything is handed on.
  EXPECT_EQ(CTL_E_OVERFLOW, ctrl_->SetVideoWindowPos(3e9f, 0, 1, 1));
  EXPECT_EQ(Strings{}, g_playCalls);

  // A user rectangle: ScaleWidth 100 over 400 pixels; the mouse at 200 pixels is ScaleLeft + 50.
  ASSERT_EQ(S_OK, ctrl_->put_ScaleMode(zrmmPixels));
  // Writing any part of the rectangle switches the control to the user mode. The height keeps the
  // 300 units it had in pixels, so vertical values below stay equal to pixels.
  ASSERT_EQ(S_OK, ctrl_->put_ScaleLeft(10));
  ASSERT_EQ(S_OK, ctrl_->put_ScaleWidth(100));
  zrmmScaleMode mode{};
  ctrl_->get_ScaleMode(&mode);
  EXPECT_EQ(zrmmUser, mode);
  TakeEvents();
  SendMessageW(Window(), WM_MOUSEMOVE, 0, MAKELPARAM(200, 150));
  // Across, 10 + 200 / 4 = 60; down, 150 stays 150.
  EXPECT_EQ(Strings{"MouseMove 0 0 60 150"}, TakeEvents());
  // Resizing keeps the unit: 800 pixels are 200 units.
  SetWindowPos(Window(), nullptr, 0, 0, 800, 300, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(200.0f, Get(&IzrmmPlayCtrl::get_ScaleWidth));
  EXPECT_EQ(Strings{"Resize"}, TakeEvents());
  // A window sized to nothing and back keeps the user's unit.
  SetWindowPos(Window(), nullptr, 0, 0, 0, 300, SWP_NOZORDER | SWP_NOMOVE);
  SetWindowPos(Window(), nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(100.0f, Get(&IzrmmPlayCtrl::get_ScaleWidth));
  g_playCalls.clear();
  // 10 is the left edge and so pixel 0, and a width of 50 units at 4 pixels is 200. The result
  // also shows that the zero width in between did not disturb the ratio.
  ASSERT_EQ(S_OK, ctrl_->SetVideoWindowPos(10, 0, 50, 300));
  EXPECT_EQ(Strings{"SetVideoWindowPos 0 0 200 300"}, g_playCalls);

  // A rectangle written before the window exists stays; the window's first size is the one the
  // rectangle covers.
  CComPtr<IzrmmPlayCtrl> early = Create();
  // Listed at once, so TearDown closes this control even when an assertion below leaves the test
  // early.
  extra_.push_back(early);
  ASSERT_EQ(S_OK, early->put_ScaleWidth(1000));
  ASSERT_EQ(S_OK, early->put_ScaleHeight(30));
  Activate(early);
  float width = 0, height = 0;
  early->get_ScaleWidth(&width);
  early->get_ScaleHeight(&height);
  EXPECT_EQ(1000.0f, width);
  EXPECT_EQ(30.0f, height);
  TakeEvents();
  SendMessageW(Window(early), WM_MOUSEMOVE, 0, MAKELPARAM(200, 150));
  // 1000 units over 400 pixels and 30 over 300: pixel 200 is 500 and pixel 150 is 15. A rectangle
  // replaced by the first window size would give 200 150.
  EXPECT_EQ(Strings{"MouseMove 0 0 500 15"}, TakeEvents());
}

// Mouse sequences on a 400 x 300 control: each step a message, the events it fires, and the
// capture afterwards.
TEST_F(PlayCtrlTest, MouseSequences) {
  Activate(ctrl_);
  // The event texts carry button, shift state, x and y, with 1 for left, 2 for right and 4 for
  // middle, and the sum of held buttons for a move. The messages are sent with wParam 0, so the
  // expected buttons must come from what the control remembers of earlier presses.
  struct Step {
    UINT msg;
    int x, y;
    Strings events;
    bool captured;
  };
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  } sequences[] = {
      {"click",
       {{WM_LBUTTONDOWN, 10, 20, {"MouseDown 1 0 10 20"}, true},
        {WM_LBUTTONUP, 11, 21, {"MouseUp 1 0 11 21", "Click"}, false}}},
      {"double click",
       {{WM_LBUTTONDOWN, 5, 5, {"MouseDown 1 0 5 5"}, true},
        {WM_LBUTTONUP, 5, 5, {"MouseUp 1 0 5 5", "Click"}, false},
        {WM_LBUTTONDBLCLK, 5, 5, {"DblClick"}, true},
        {WM_LBUTTONUP, 5, 5, {"MouseUp 1 0 5 5"}, false}}},
      {"drag out",
       {{WM_RBUTTONDOWN, 390, 10, {"MouseDown 2 0 390 10"}, true},
        {WM_MOUSEMOVE, 420, 10, {"MouseMove 2 0 420 10"}, true},
        {WM_RBUTTONUP, 420, -5, {"MouseUp 2 0 420 -5"}, false}}},
      {"release without press", {{WM_MBUTTONUP, 1, 1, {}, false}}},
      {"right held, left clicked",
       {{WM_RBUTTONDOWN, 1, 1, {"MouseDown 2 0 1 1"}, true},
        {WM_LBUTTONDOWN, 2, 2, {"MouseDown 1 0 2 2"}, true},
        {WM_LBUTTONUP, 2, 2, {"MouseUp 1 0 2 2", "Click"}, true},
        {WM_RBUTTONUP, 1, 1, {"MouseUp 2 0 1 1", "Click"}, false}}},
      {"move with left and middle",
       {{WM_LBUTTONDOWN, 1, 1, {"MouseDown 1 0 1 1"}, true},
        {WM_MBUTTONDOWN, 1, 1, {"MouseDown 4 0 1 1"}, true},
        {WM_MOUSEMOVE, 3, 4, {"MouseMove 5 0 3 4"}, true},
        {WM_CANCELMODE, 0, 0, {}, false},
        {WM_LBUTTONUP, 3, 4, {}, false},
        {WM_MOUSEMOVE, 3, 4, {"MouseMove 0 0 3 4"}, false}}},
      {"middle double click",
       {{WM_MBUTTONDBLCLK, 7, 8, {"DblClick"}, true}, {WM_MBUTTONUP, 7, 8, {"MouseUp 4 0 7 8"}, false}}},
  };
  // The sequences run on one control, so each must end with no button held and the capture
  // released, or it would spoil the next. Click needs a release inside the 400 x 300 area after a
  // plain press: 420, -5 fires none, nor does the release that ends a double click. Capture lasts
  // until the last button is up.
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    for (const Step& step : s.steps) {
      SCOPED_TRACE(step.msg);
      TakeEvents();
      EXPECT_EQ(0, SendMessageW(Window(), step.msg, 0, MAKELPARAM(step.x, step.y)));
      EXPECT_EQ(step.events, TakeEvents());
      EXPECT_EQ(step.captured, GetCapture() == Window());
    }
  }
  EXPECT_EQ(Window(), GetFocus()) << "the left button gives the control the focus";
}

TEST_F(PlayCtrlTest, KeysAndCharacters) {
  Activate(ctrl_);
  TakeEvents();
  SHORT setTo = 0;
  bool changeKeys = false;
  // Dispatch arguments arrive in reverse order, so the key code of KeyDown and KeyUp is at index
  // 1, behind the shift state, and the single argument of KeyPress is at 0. They are passed by
  // reference, which the & in the event texts marks, and a handler changes the key by writing
  // through the pointer.
  sink_.onEvent = [&](DISPID id, DISPPARAMS* dp) {
    if (!changeKeys) return;
    if (id == DISPID_zrmmPlayCtrl_KeyDown || id == DISPID_zrmmPlayCtrl_KeyUp) *dp->rgvarg[1].piVal = setTo;
    if (id == DISPID_zrmmPlayCtrl_KeyPress) *dp->rgvarg[0].piVal = setTo;
  };
  SendMessageW(Window(), WM_KEYDOWN, 'A', 0);
  SendMessageW(Window(), WM_SYSKEYUP, VK_F10, 0);
  SendMessageW(Window(), WM_CHAR, 'a', 0);
  EXPECT_EQ((Strings{"KeyDown &65 0", "KeyUp &121 0", "KeyPress &97"}), TakeEvents());
  // A handler may change or cancel a key.
  changeKeys = true;
  // Zero cancels the key and 'B' replaces it. Either way the event itself is still fired, so two
  // rounds of two messages make four events.
  for (SHORT value : {SHORT(0), SHORT('B')}) {
    setTo = value;
    SendMessageW(Window(), WM_KEYDOWN, 'A', 0);
    SendMessageW(Window(), WM_CHAR, 'a', 0);
  }
  EXPECT_EQ(4u, TakeEvents().size());
  changeKeys = false;
  // A double-byte character in two messages is one KeyPress, and its second message is taken.
  Object(ctrl_)->m_charCodePage = 932;
  // Empties the queue of character messages from the steps above, so the checks below count just
  // what they post themselves.
  MSG left;
  while (PeekMessageW(&left, Window(), WM_CHAR, WM_CHAR, PM_REMOVE)) {
  }
  // The second byte is posted before the first is sent, so it already waits in the queue when the
  // control handles 0x82 and looks for its partner. Joined they are 0x82A0, which a SHORT holds as
  // -32096.
  PostMessageW(Window(), WM_CHAR, 0xA0, 0);
  SendMessageW(Window(), WM_CHAR, 0x82, 0);
  EXPECT_EQ(Strings{"KeyPress &" + std::to_string(SHORT(0x82A0))}, TakeEvents());
  EXPECT_FALSE(PeekMessageW(&left, Window(), WM_CHAR, WM_CHAR, PM_NOREMOVE));
  // A handler that turns the double-byte character into another one: the new one goes on as
  // lead byte now and its second byte next, and characters typed after it stay.
  changeKeys = true;
  setTo = SHORT(0x88A1);
  PostMessageW(Window(), WM_CHAR, 0xA0, 0);
  PostMessageW(Window(), WM_CHAR, 'z', 0);
  SendMessageW(Window(), WM_CHAR, 0x82, 0);
  EXPECT_EQ(Strings{"KeyPress &" + std::to_string(SHORT(0x82A0))}, TakeEvents());
  // The replacement 0x88A1 is split again, and its second byte 0xA1 must come out ahead of the 'z'
  // that was already waiting. Appended to the end of the queue it would pair with the wrong
  // neighbour.
  ASSERT_TRUE(PeekMessageW(&left, Window(), WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(WPARAM(0xA1), left.wParam);
  ASSERT_TRUE(PeekMessageW(&left, Window(), WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(WPARAM('z'), left.wParam);
  // Turned into a single-byte one: its second message goes, the next character stays.
  setTo = SHORT('Q');
  PostMessageW(Window(), WM_CHAR, 0xA0, 0);
  PostMessageW(Window(), WM_CHAR, 'z', 0);
  SendMessageW(Window(), WM_CHAR, 0x82, 0);
  TakeEvents();
  ASSERT_TRUE(PeekMessageW(&left, Window(), WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(WPARAM('z'), left.wParam);
  EXPECT_FALSE(PeekMessageW(&left, Window(), WM_CHAR, WM_CHAR, PM_NOREMOVE));
  changeKeys = false;
  // A single-byte character is not joined with what follows.
  PostMessageW(Window(), WM_CHAR, 'y', 0);
  // 'x' is not a lead byte in code page 932, so the waiting 'y' must be left alone.
  SendMessageW(Window(), WM_CHAR, 'x', 0);
  EXPECT_EQ(Strings{"KeyPress &120"}, TakeEvents());
  EXPECT_TRUE(PeekMessageW(&left, Window(), WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(WPARAM('y'), left.wParam);
}

TEST_F(PlayCtrlTest, AHandlerMayDestroyTheControl) {
  Activate(ctrl_);
  TakeEvents();
  // Destroys the window and drops the test's reference while the control is still inside its own
  // message handler. The control has to keep itself alive until the handler returns and must not
  // use the window afterwards. Mouse and character handling are tried separately, each on a fresh
  // control.
  sink_.onEvent = [&](DISPID id, DISPPARAMS*) {
    if (id != DISPID_zrmmPlayCtrl_MouseDown && id != DISPID_zrmmPlayCtrl_KeyPress) return;
    CComQIPtr<IOleInPlaceObject> inplace(ctrl_);
    inplace->InPlaceDeactivate();
    Close(ctrl_);  // the last reference goes while the event is fired
  };
  // Kept in a local, because the control pointer is null after the message and Window() could not
  // be called any more.
  HWND window = Window();
  SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(ctrl_);
  EXPECT_EQ(Strings{"MouseDown 1 0 1 1"}, TakeEvents());
  ctrl_ = Create();
  Activate(ctrl_);
  TakeEvents();
  window = Window();
  SendMessageW(window, WM_CHAR, 'q', 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Strings{"KeyPress &113"}, TakeEvents());
  sink_.onEvent = nullptr;
}

TEST_F(PlayCtrlTest, CursorAndBackground) {
  host_.userMode = Bool(true);
  Activate(ctrl_);
  // The low word is the hit-test code and the high word the mouse message that caused the query.
  // The border case below differs in the low word alone.
  const LPARAM client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  ASSERT_EQ(S_OK, ctrl_->put_MousePointer(zrmmCrosshair));
  // TRUE tells Windows that the cursor has been set and that default processing must not replace
  // it.
  EXPECT_EQ(TRUE, SendMessageW(Window(), WM_SETCURSOR, WPARAM(Window()), client));
  EXPECT_EQ(LoadCursorA(nullptr, IDC_CROSS), GetCursor());
  ASSERT_EQ(S_OK, ctrl_->put_MousePointer(zrmmArrowQuestion));
  SendMessageW(Window(), WM_SETCURSOR, WPARAM(Window()), client);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_HELP), GetCursor());
  // Custom without a picture, the border, and design mode leave the cursor to default processing.
  SetCursor(nullptr);
  ASSERT_EQ(S_OK, ctrl_->put_MousePointer(zrmmCustom));
  SendMessageW(Window(), WM_SETCURSOR, WPARAM(Window()), client);
  ASSERT_EQ(S_OK, ctrl_->put_MousePointer(zrmmIbeam));
  SendMessageW(Window(), WM_SETCURSOR, WPARAM(Window()), MAKELPARAM(HTBORDER, WM_MOUSEMOVE));
  // Changed while the control is active and without telling it, so the check holds if the control
  // asks the host again when the message arrives.
  host_.userMode = Bool(false);
  SendMessageW(Window(), WM_SETCURSOR, WPARAM(Window()), client);
  // Default processing may set a cursor of its own, so the test asks just that the I-beam chosen
  // above is not the current one.
  EXPECT_NE(LoadCursorA(nullptr, IDC_IBEAM), GetCursor());
  // The background colour fills what the video does not cover.
  ASSERT_EQ(S_OK, ctrl_->put_BackColor(RGB(10, 200, 30)));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 30);
  HGDIOBJ old = SelectObject(memory, bitmap);
  CComQIPtr<IViewObject> view(ctrl_);
  RECTL bounds{0, 0, 40, 30};
  ASSERT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr, nullptr, 0));
  // The middle of the 40 x 30 picture, away from any edge that might be drawn.
  EXPECT_EQ(RGB(10, 200, 30), GetPixel(memory, 20, 15));
  // A nonzero answer means the background is already erased.
  EXPECT_EQ(1, SendMessageW(Window(), WM_ERASEBKGND, WPARAM(memory), 0));
  // The bitmap has to leave the device context before it is deleted, since GDI does not delete a
  // selected object.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

TEST_F(PlayCtrlTest, SavesAndLoadsThroughStreamAndPropertyBag) {
  ASSERT_EQ(S_OK, ctrl_->put_Appearance(zrmm3d));
  ASSERT_EQ(S_OK, ctrl_->put_BackColor(RGB(1, 2, 3)));
  ASSERT_EQ(S_OK, ctrl_->put_MousePointer(zrmmHourglass));
  ASSERT_EQ(S_OK, ctrl_->put_AutoStart(VARIANT_FALSE));
  ASSERT_EQ(S_OK, ctrl_->put_Volume(-250));
  ASSERT_EQ(S_OK, ctrl_->put_sourcefile(CComBSTR(u"/media/saved.mp4")));
  // The mode is written last because writing the width or height switches to the user mode. The
  // saved state is thus twips with a rectangle of 1000 x 500.
  ASSERT_EQ(S_OK, ctrl_->put_ScaleWidth(1000));
  ASSERT_EQ(S_OK, ctrl_->put_ScaleHeight(500));
  ASSERT_EQ(S_OK, ctrl_->put_ScaleMode(zrmmTwips));  // no window: the rectangle stays

  CComPtr<IStream> stream;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  CComQIPtr<IPersistStreamInit> persist(ctrl_);
  // The TRUE asks the control to clear its dirty flag, which the next line confirms.
  ASSERT_EQ(S_OK, persist->Save(stream, TRUE));
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  ctrltest::MapBag bag;
  CComQIPtr<IPersistPropertyBag> bagPersist(ctrl_);
  // The second TRUE asks for all properties, including those still at their defaults. That is why
  // names such as BorderStyle, which this test does not set, must be in the bag.
  ASSERT_EQ(S_OK, bagPersist->Save(&bag, TRUE, TRUE));
  const char* names[] = {"_cx", "_cy", "Appearance", "BackColor", "BorderStyle", "Enabled", "MousePointer",
                         "AutoRewind", "AutoSize", "AutoStart", "Balance", "Mute", "PlayCount", "ScaleLeft",
                         "ScaleTop", "ScaleWidth", "ScaleHeight", "ScaleMode", "SourceFile", "VideoWindowSizeMode",
                         "Volume"};
  for (const char* n : names) EXPECT_EQ(1u, bag.values.count(std::u16string(n, n + strlen(n)))) << n;

  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form ? "property bag" : "stream");
    g_playCalls.clear();
    CComPtr<IzrmmPlayCtrl> other = Create();
    extra_.push_back(other);
    if (form == 0) {
      // Saving left the position at the end of the stream, so without the seek the load would find
      // nothing to read.
      LARGE_INTEGER zero{};
      stream->Seek(zero, STREAM_SEEK_SET, nullptr);
      ASSERT_EQ(S_OK, CComQIPtr<IPersistStreamInit>(other)->Load(stream));
    } else {
      ASSERT_EQ(S_OK, CComQIPtr<IPersistPropertyBag>(other)->Load(&bag, nullptr));
    }
    // Loading writes the properties but must not count as an edit, or a host would offer to save a
    // form that was just opened.
    EXPECT_EQ(S_FALSE, CComQIPtr<IPersistStreamInit>(other)->IsDirty());
    // The forwarded ones reached the object at once; source and auto start wait for a window.
    EXPECT_EQ(1, std::count(g_playCalls.begin(), g_playCalls.end(), "Volume -250"));
    EXPECT_EQ(0, std::count(g_playCalls.begin(), g_playCalls.end(), "sourcefile /media/saved.mp4"));
    zrmmAppearance appearance{};
    other->get_Appearance(&appearance);
    EXPECT_EQ(zrmm3d, appearance);
    OLE_COLOR color = 0;
    other->get_BackColor(&color);
    EXPECT_EQ(OLE_COLOR(RGB(1, 2, 3)), color);
    zrmmMousePointer pointer{};
    other->get_MousePointer(&pointer);
    EXPECT_EQ(zrmmHourglass, pointer);
    zrmmScaleMode mode{};
    other->get_ScaleMode(&mode);
    EXPECT_EQ(zrmmTwips, mode);
    float width = 0;
    other->get_ScaleWidth(&width);
    EXPECT_EQ(1000.0f, width);
    // In a running host the saved file opens when the window is made, after auto start.
    g_playCalls.clear();
    host_.userMode = Bool(true);
    Activate(other);
    EXPECT_EQ((Strings{"SetNotifyWindow window 2024", "VideoWindowFrame window", "AutoStart 0",
                       "sourcefile /media/saved.mp4"}),
              g_playCalls);
    EXPECT_TRUE(GetWindowLongW(Window(other), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    // Releases the local reference. The list keeps its own until TearDown, which closes the same
    // control once more.
    Close(other);
  }
}

}  // namespace

// The interface versions' members in slot order with their identifiers, as the control's
// documentation lists them, against the library's type information.
TEST_F(PlayCtrlTest, TypeInformationListsTheMembersInSlotOrder) {
  const char* versions[] = {
      "BackColor -501, BorderStyle -504, Enabled -514, Window -515, Appearance -520, MousePointer -521, MouseIcon -522, sourcefile 1, Run 2, Pause 3, Stop 4, Rate 5, Volume 6, Balance 7, State 8, CurrentPosition 9, Duration 10, CurrentFramePosition 11, FrameDuration 12, Mute 13, FullScreenMode 14, Author 15, title 16, Copyright 17, Description 18, Rating 19, CurrentTrackingPosition 21, PlayCount 22, VideoWidth 23, VideoHeight 24, SelectionStart 25, SelectionEnd 26, AutoStart 27, AutoRewind 28, TrackingSelectionStart 29, TrackingSelectionEnd 30, VideoWindowSizeMode 31, NextFrame 32, PreviousFrame 33, CheckSeekingCapabilities 34, SeekSelectionStart 35, SeekSelectionEnd 36, MarkSelectionStart 37, MarkSelectionEnd 38, SeekStart 39, SeekEnd 40, ToggleFullScreenMode 41, VideoWindowWidth 42, VideoWindowHeight 43, VideoWindowLeft 44, VideoWindowTop 45, AudioProcessors 46, VideoProcessors 47, SelectedAudioProcessors 48, SelectedVideoProcessors 49, HasDialog 50, ShowDialog 51, SourceType 52, SourceHGlobal 53, SourceArray 54, SourceObject 55, ResetSource 56, ScaleLeft 57, ScaleTop 58, ScaleWidth 59, ScaleHeight 60, ScaleMode 61, AutoSize 62",
      "AudioRenderers 63, GetSubObject 64, EditGraph 65",
      "GetStillPicture 66, GetStillDIB 67, RenderedStreams 68, UnrenderedStreams 69",
      "CloseCaptioning 70, ToggleCloseCaptioning 71, VideoWindowHandle 72, SourceVideoType 73, SourceAudioType 74, SourceVideoFOURCC 75, SourceAudioFormat 76, AllowedStreams 77, GetSubObjectDispatch 78, MidiRenderers 79, DVDecoderResolution 80, SetVideoWindowPos 81, sourcestream 82, IsRateSupported 83, SaveStillDIB 84, UsingDVDecoder 85",
      "StillTap 86, SaveStillBitmap 87, SaveSettingsToStream 88, SaveSettingsToFile 89, LoadSettingsFromStream 90, LoadSettingsFromFile 91, CanSaveObjectSettings 92",
      "DVDControl 93",
      "PreferredMPEG2Splitter 94",
      "UseDVDSource 95",
      "SetPreferredFilter 96, GetPreferredFilter 97",
  };
  // Runs parallel to the table above: entry by entry the interface that adds those members, with
  // the unnumbered one as the ninth and newest. A new version needs a line in both.
  const IID* iids[] = {&__uuidof(IzrmmPlayCtrl1), &__uuidof(IzrmmPlayCtrl2), &__uuidof(IzrmmPlayCtrl3),
                       &__uuidof(IzrmmPlayCtrl4), &__uuidof(IzrmmPlayCtrl5), &__uuidof(IzrmmPlayCtrl6),
                       &__uuidof(IzrmmPlayCtrl7), &__uuidof(IzrmmPlayCtrl8), &__uuidof(IzrmmPlayCtrl)};
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, ctrl_->GetTypeInfo(0, 0, &info));
  CComPtr<ITypeLib> lib;
  UINT index = 0;
  ASSERT_EQ(S_OK, info->GetContainingTypeLib(&lib, &index));
  std::string expected;  // each version with the members of those before it
  for (size_t v = 0; v < std::size(iids); ++v) {
    SCOPED_TRACE(v + 1);
    // Each interface inherits the members before it, so the text grows: the second version must
    // list identifiers 63 to 65 after the whole first line.
    expected += (expected.empty() ? "" : ", ") + std::string(versions[v]);
    CComPtr<ITypeInfo> version;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*iids[v], &version));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, version->GetTypeAttr(&attr));
    std::string listed;  // "Name id, ..." with each name once, in slot order
    std::vector<std::string> seen;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* f = nullptr;
      ASSERT_EQ(S_OK, version->GetFuncDesc(i, &f));
      CComBSTR name;
      version->GetDocumentation(f->memid, &name, nullptr, nullptr, nullptr);
      std::string n = Narrow(name);
      // A property appears once for each of its accessors under the same name. Recording the first
      // occurrence gives one entry per member and keeps the order of the slots.
      if (std::find(seen.begin(), seen.end(), n) == seen.end()) {
        seen.push_back(n);
        listed += (listed.empty() ? "" : ", ") + n + " " + std::to_string(f->memid);
      }
      version->ReleaseFuncDesc(f);
    }
    version->ReleaseTypeAttr(attr);
    EXPECT_EQ(expected, listed);
  }
  // The stock properties: write (and write by reference) before read.
  CComPtr<ITypeInfo> first;
  ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(__uuidof(IzrmmPlayCtrl1), &first));
  std::vector<INVOKEKIND> icon;
  // The bound must reach through the three MouseIcon functions that are collected here. Function 0
  // belongs to BackColor, the first member of the list, and must be its write accessor.
  for (UINT i = 0; i < 14; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(S_OK, first->GetFuncDesc(i, &f));
    if (f->memid == DISPID_MOUSEICON) icon.push_back(f->invkind);
    if (i == 0) {
      EXPECT_EQ(INVOKE_PROPERTYPUT, f->invkind);
    }
    first->ReleaseFuncDesc(f);
  }
  EXPECT_EQ((std::vector<INVOKEKIND>{INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF, INVOKE_PROPERTYGET}), icon);
}

TEST_F(PlayCtrlTest, PropertyPagesAreShownAndApplied) {
  CAUUID pages{};
  ASSERT_EQ(S_OK, CComQIPtr<ISpecifyPropertyPages>(ctrl_)->GetPages(&pages));
  ASSERT_EQ(2u, pages.cElems);
  EXPECT_EQ(CLSID_StockColorPage, pages.pElems[0]);
  EXPECT_EQ(CLSID_StockPicturePage, pages.pElems[1]);
  // The array was allocated for the caller, who has to free it.
  CoTaskMemFree(pages.pElems);
  Activate(ctrl_);
  // The properties verb runs the frame over the pages; the colour page sets BackColor.
  std::string property;
  // Runs while the verb below is still blocked in the modal frame, and works the page as a user
  // would: list 200 holds the property names, 201 the values. The property is selected before the
  // colour, so the colour has something to apply to. OK then applies it and ends the frame.
  zrtest::ModalDrive() = [&](HWND frame) {
    HWND names = FindDescendant(frame, 200);
    HWND colors = FindDescendant(frame, 201);
    if (!names || !colors) return;
    property = ListText(names, 0);
    SelectRow(names, 0);
    SelectRow(colors, 9);  // red
    if (const char* folder = getenv("ZR_SCREENS_DIR")) {
      // Paints the frame and its children at once, so the saved image does not depend on paint
      // messages that are still waiting.
      RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      EXPECT_TRUE(zr::ui::SaveWindowImage(frame, (std::string(folder) + "/play_ctrl_pages.png").c_str()));
    }
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(frame, IDOK)));
  };
  // Posted and not sent: the message must wait in the queue until the frame's own message loop
  // runs, because DoVerb does not return before the frame is closed.
  PostMessageW(host_.window, WM_USER, 0, 0);
  CComQIPtr<IOleObject> ole(ctrl_);
  EXPECT_EQ(S_OK, ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, &host_, 0, host_.window, &host_.pos));
  // The handler refers to a local variable of this test and must not stay installed.
  zrtest::ModalDrive() = nullptr;
  EXPECT_EQ("BackColor", property);
  OLE_COLOR color = 0;
  ASSERT_EQ(S_OK, ctrl_->get_BackColor(&color));
  EXPECT_EQ(OLE_COLOR(RGB(255, 0, 0)), color);

  // The picture page: MouseIcon, set to nothing.
  HDC screen = GetDC(nullptr);
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof(desc);
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  CComPtr<IPictureDisp> icon;
  // TRUE passes ownership of the bitmap to the picture, so the test does not delete it.
  ASSERT_EQ(S_OK, OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&icon)));
  ASSERT_EQ(S_OK, ctrl_->putref_MouseIcon(icon));
  CComPtr<IPropertyPage> page;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StockPicturePage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   reinterpret_cast<void**>(&page)));
  IUnknown* objects[] = {ctrl_};
  // The page needs its objects before it is activated, since the list of properties is built from
  // them.
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  RECT area{0, 0, 340, 200};
  ASSERT_EQ(S_OK, page->Activate(host_.window, &area, TRUE));
  HWND names = FindDescendant(host_.window, 200);
  ASSERT_TRUE(names);
  ASSERT_EQ(1, SendMessageW(names, LB_GETCOUNT, 0, 0));
  EXPECT_EQ("MouseIcon", ListText(names, 0));
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  SelectRow(FindDescendant(host_.window, 201), 0);  // (None)
  EXPECT_EQ(S_OK, page->IsPageDirty());
  // Selecting a row marks the page dirty but leaves the control alone. Apply is the step that
  // writes the empty picture.
  EXPECT_EQ(S_OK, page->Apply());
  CComPtr<IPictureDisp> now;
  ASSERT_EQ(S_OK, ctrl_->get_MouseIcon(&now));
  EXPECT_FALSE(now);
  page->Deactivate();
  // Takes the control away from the page again, so the page holds no reference to it when TearDown
  // closes it.
  page->SetObjects(0, nullptr);
}

// ---- with the real playback object ----

class PlayCtrlRealTest : public PlayCtrlTest {
 protected:
  bool UseStandIn() const override { return false; }
  // Pumps messages until the events hold one of the text, or a real-time watchdog runs out.
  bool WaitForEvent(const std::string& event) {
    // A thousand waits of at most 10 ms bound the time to roughly ten seconds, and less when
    // messages keep arriving, since each of them ends a wait early. The text must match an event
    // exactly, and the events stay in the sink for the caller.
    for (int i = 0; i < 1000; ++i) {
      if (std::find(sink_.events.begin(), sink_.events.end(), event) != sink_.events.end()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      PumpMessages();
    }
    return false;
  }
};

TEST_F(PlayCtrlRealTest, PlaysAFileInsideItsWindow) {
  const std::string clip = graphtest::ClipPath(graphtest::Clip::Mp4H264Aac);
  ASSERT_FALSE(clip.empty());
  ASSERT_EQ(S_OK, ctrl_->put_sourcefile(CComBSTR(std::u16string(clip.begin(), clip.end()).c_str())));
  ASSERT_EQ(S_OK, ctrl_->put_BackColor(RGB(40, 40, 48)));
  ASSERT_EQ(S_OK, ctrl_->put_Appearance(zrmm3d));
  host_.userMode = Bool(true);
  Activate(ctrl_);
  // Auto start: built and running from the window's creation on.
  ASSERT_TRUE(WaitForEvent("StateChanged 1 3")) << ::testing::PrintToString(sink_.events);
  // Forwarded transport: paused, the state change arrives as an event inside the call.
  ASSERT_EQ(S_OK, ctrl_->Pause());
  // The old state comes first: 3 is running and 2 is paused. Reading the last event without
  // pumping messages shows that it was fired before Pause returned.
  EXPECT_EQ("StateChanged 3 2", sink_.events.back());
  LONG state = 0;
  ASSERT_EQ(S_OK, ctrl_->get_State(&state));
  EXPECT_EQ(zrmmPlay_State_Paused, state);
  CComPtr<IzrmmPlay> inner;
  {
    // The block ends the life of the untyped reference, leaving inner as the test's one hold on
    // the playback object.
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, CComQIPtr<IzrmmObjectWrapper>(ctrl_)->GetWrappedObject(&unknown));
    inner = CComQIPtr<IzrmmPlay>(unknown);
  }
  ASSERT_TRUE(inner);
  LONG width = 0, height = 0;
  ASSERT_EQ(S_OK, inner->get_VideoWidth(&width));
  ASSERT_EQ(S_OK, inner->get_VideoHeight(&height));
  EXPECT_GT(width, 0);
  // The scaled reads are the object's pixels in the control's unit.
  EXPECT_EQ(float(width), Get(&IzrmmPlayCtrl::get_VideoWidth));
  ASSERT_EQ(S_OK, ctrl_->put_ScaleMode(zrmmInches));
  // Pixels divided by dpi are inches: a height of 240 at 96 dpi would read 2.5.
  EXPECT_NEAR(height / CzrmmPlayCtrl::ScreenDpi(true), Get(&IzrmmPlayCtrl::get_VideoHeight), 1e-4);
  // The video plays inside the control: the renderer's window belongs to the control's.
  CComPtr<IUnknown> renderer;
  ASSERT_EQ(S_OK, ctrl_->GetSubObject(zrmmPlay_Object_VideoRenderer, &renderer));
  CComQIPtr<IVideoWindow> video(renderer);
  ASSERT_TRUE(video);
  OAHWND owner = 0;
  ASSERT_EQ(S_OK, video->get_Owner(&owner));
  EXPECT_EQ(Window(), reinterpret_cast<HWND>(owner));
  // A picture of the container with the paused control, when asked for (ZR_SCREENS_DIR=folder).
  if (const char* folder = getenv("ZR_SCREENS_DIR")) {
    PumpMessages();
    std::string png = std::string(folder) + "/play_ctrl.png";
    EXPECT_TRUE(zr::ui::SaveWindowImage(host_.window, png.c_str()));
  }
  ASSERT_EQ(S_OK, ctrl_->Stop());
  ASSERT_EQ(S_OK, ctrl_->get_State(&state));
  EXPECT_EQ(zrmmPlay_State_Stopped, state);
  double duration = 0;
  ASSERT_EQ(S_OK, ctrl_->get_Duration(&duration));
  EXPECT_NEAR(1.0, duration, 0.1);
  // Deactivated, the object keeps its source and gives the window back.
  CComQIPtr<IOleInPlaceObject>(ctrl_)->InPlaceDeactivate();
  // Preset to a nonzero value, so the zero checked below must come from the renderer. The video
  // pointer still works at this point because the test holds its own reference to it.
  owner = 1;
  video->get_Owner(&owner);
  EXPECT_EQ(0, owner);
}
