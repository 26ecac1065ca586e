// The capture object as a client drives it: created by ProgID, given the virtual camera and
// microphone of the runtime, a target format and a target file, started and stopped while the
// message loop runs, and watched through the notifications on a window of the test. Recordings
// are checked with ffprobe, the picture by PSNR against the device's colour bars and the sound by
// its tone.
#include <gtest/gtest.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_ctrl.h"
#include <zr_virtualcapture.h>

#include <iterator>
#include "control_test_host.h"
#include "ff_support.h"
#include "media/settings_backends.h"
#include "media/settings_serialize.h"
#include "object_test_modules.h"
#include "object_test_probe.h"
#include "object_test_text.h"
#include "object_test_ticker.h"
#include "server/error_text.h"
#include "system_objects.h"
#include "zr_test.h"
#include "zr_ui.h"

namespace {

// Drives a capture object and the control that wraps it through COM, early bound and by member
// name, then checks results by return codes, notifications and the files written. Notifications
// reach ClientProc, which appends them to g_notes; Count reads that list, so tests clear it just
// before the step they want to measure. CaptureTest holds the shared runtime, the object and a
// manual clock, and time passes for the object while a test waits in PumpFor. CaptureRecordTest
// repeats one recording over a table of formats, and CaptureCtrlTest adds a container and an event
// sink around the control. Probe, Psnr and ToneFrequency judge recordings from outside by running
// the ffmpeg tools.
constexpr UINT kNotifyMessage = WM_APP + 23;

// The compressor lists are searched with these moniker texts through Find, not with friendly
// names, so the text has to match the registered encoder as it stands. A mismatch shows up as a
// negative index in the recording test.
const char16_t kH264[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H264 Encoder (4.0)";
const char16_t kAac[] = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";

using objtest::Narrow;
using objtest::Wide;

// One notification as it arrived. The value is the raw message parameter, which for a media event
// is a pointer; the event code is copied out beside it so that nobody has to follow that pointer
// once the message has been handled.
struct Note {
  LONG code = 0;
  LPARAM value = 0;
  LONG event = 0;
};

// Shared by all windows of the client class, since a window procedure has no access to the
// fixture. SetUp empties the list, and a test clears it again when device selection or other
// preparation has already added entries it does not want to count.
std::vector<Note> g_notes;
std::function<void(const Note&)> g_onNote;

// Runs on the thread that owns the window, either inside a call that sends the message or from the
// pump. The media event record is read here, while the sender still holds it. The note is stored
// before the callback runs, so a callback that uses Count already sees the note it was called for.
LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kNotifyMessage) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Note n{LONG(wParam), lParam, 0};
  if (n.code == zrmmCapture_Notify_MediaEvent) n.event = reinterpret_cast<zrmmMediaEvent*>(lParam)->lEventCode;
  g_notes.push_back(n);
  if (g_onNote) g_onNote(n);
  return 0;
}

// Counts notes with the given code. A negative event, the default, accepts whatever event code the
// note has; otherwise both must match. For example, Count(zrmmCapture_Notify_MediaEvent,
// zrmmEC_BUILT) tells how often a graph was built since the list was last cleared.
int Count(LONG code, LONG event = -1) {
  int n = 0;
  for (const Note& note : g_notes) n += note.code == code && (event < 0 || note.event == event);
  return n;
}

// The result is keyed by section and field, such as video.nb_read_frames or format.duration. The
// frame count is filled only because -count_frames makes ffprobe decode the stream, so it is what
// can be read back and not what a header claims. A field that is absent reads as an empty string
// through the map's operator[], which atof and atoi turn into 0.
std::map<std::string, std::string> Probe(const std::string& path) {
  return objtest::Probe(path,
                        "format=format_name,duration:stream=codec_type,codec_name,width,height,nb_read_frames,duration,"
                        "sample_rate",
                        "-count_frames");
}

// The device's picture: eight bars at 75%, 160 x 120.
std::string MakeBars(const std::string& path) {
  std::string filter =
      "color=c=0xBFBFBF:s=20x120,color=c=0xBFBF00:s=20x120,color=c=0x00BFBF:s=20x120,color=c=0x00BF00:s=20x120,"
      "color=c=0xBF00BF:s=20x120,color=c=0xBF0000:s=20x120,color=c=0x0000BF:s=20x120,color=c=0x000000:s=20x120";
  std::string inputs;
  const char* colours[] = {"BFBFBF", "BFBF00", "00BFBF", "00BF00", "BF00BF", "BF0000", "0000BF", "000000"};
  for (const char* c : colours) inputs += std::string(" -f lavfi -i color=c=0x") + c + ":s=20x120:d=1";
  // Eight inputs of 20 pixels stacked side by side give the width of 160. A single frame is
  // enough, because Psnr loops the reference over the length of the recording.
  fftest::Run("ffmpeg -nostdin -v error -y" + inputs +
              " -filter_complex '[0][1][2][3][4][5][6][7]hstack=inputs=8' -frames:v 1 '" + path + "'");
  return path;
}

// Both pictures are brought to 160 x 120 and the same pixel format first, because the filter
// compares only equal sizes; a 320 x 240 recording is therefore scaled down before it is judged.
// The reference loops without end, so shortest=1 ends the run with the recording. The summary goes
// to the error output, which is why the log level is info and 2>&1 is there.
double Psnr(const std::string& recording, const std::string& reference) {
  std::string t = fftest::Run("ffmpeg -nostdin -v info -i '" + recording + "' -loop 1 -i '" + reference +
                              "' -lavfi '[0:v]scale=160:120,format=yuv444p[a];[1:v]format=yuv444p[b];[a][b]psnr=shortest=1' "
                              "-f null - 2>&1");
  // The text after the eight characters of the label up to the next blank is the value in dB.
  // Identical pictures are reported as inf, mapped to 99 so that a greater-than check passes; a
  // missing summary gives -1, which fails such a check.
  size_t p = t.find("average:");
  if (p == std::string::npos) return -1;
  std::string v = t.substr(p + 8, t.find(' ', p + 8) - p - 8);
  return v == "inf" ? 99 : std::atof(v.c_str());
}

// The loudest frequency of the first audio stream, by the count of zero crossings.
double ToneFrequency(const std::string& recording) {
  // The sound is decoded to raw 16-bit mono at 44100 Hz beside the recording, so that samples can
  // be read without parsing a container.
  std::string raw = recording + ".s16";
  fftest::Run("ffmpeg -nostdin -v error -y -i '" + recording + "' -vn -ac 1 -ar 44100 -f s16le '" + raw + "'");
  std::ifstream in(raw, std::ios::binary);
  std::vector<int16_t> s;
  int16_t v;
  while (in.read(reinterpret_cast<char*>(&v), 2)) s.push_back(v);
  // Less than a second of sound cannot fill the window below: from would wrap below zero. With
  // exactly 44100 samples from is 0. The return value of 0 lies far from the expected tone, so the
  // caller's check fails.
  if (s.size() < 44100) return 0;
  // One second from the middle.
  size_t from = s.size() / 2 - 22050, crossings = 0;
  // A change of sign between neighbours counts as one crossing, and a sine crosses twice per
  // period. A 1000 Hz tone gives about 2000 crossings in the second, and half of that is the
  // frequency, in steps of 0.5 Hz. The middle of the recording keeps the start and the end out of
  // the count.
  for (size_t i = from + 1; i < from + 44100; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  return crossings / 2.0;
}


// ---- a script's view: members by name ----

CComVariant Invoke(IDispatch* object, const char16_t* name, WORD flags, std::vector<CComVariant> args = {}) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  EXPECT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) << Narrow(name);
  // DISPPARAMS wants the arguments last first. These are plain VARIANT copies that share strings
  // and interface pointers with args, which stays the owner and clears them; clearing the copies
  // as well would free them twice.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // A property put must name its value argument with DISPID_PROPERTYPUT, so the named argument
  // list has one entry for a put and is empty for gets and method calls.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(reversed.size()),
                    flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  CComVariant result;
  EXCEPINFO info{};
  HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, nullptr);
  EXPECT_EQ(S_OK, hr) << Narrow(name) << " " << Narrow(info.bstrDescription);
  // The strings of the exception record belong to the caller after the call. They are still null
  // when no exception was raised, and SysFreeString accepts null.
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  return result;
}
CComVariant Get(IDispatch* o, const char16_t* name) { return Invoke(o, name, DISPATCH_PROPERTYGET); }
void Put(IDispatch* o, const char16_t* name, CComVariant value) { Invoke(o, name, DISPATCH_PROPERTYPUT, {value}); }
CComVariant Call(IDispatch* o, const char16_t* name, std::vector<CComVariant> args = {}) {
  return Invoke(o, name, DISPATCH_METHOD, std::move(args));
}
// Takes the variant by value, so the conversion changes the copy and the caller's variant keeps
// its type. This lets a test compare a number without caring which integer type the member
// returned.
LONG AsLong(CComVariant v) {
  v.ChangeType(VT_I4);
  return v.lVal;
}
double AsDouble(CComVariant v) {
  v.ChangeType(VT_R8);
  return v.dblVal;
}

// Selects the device of the collection (a property of the object) whose friendly name is the text.
void SelectByFriendlyName(IDispatch* capture, const char16_t* collection, const char16_t* name) {
  // Goes only through names, so the same helper serves the capture object and the control. Item
  // and Selection use the same index, counted from 0 to Count - 1, and the first device with an
  // equal name is taken. The ASSERT and FAIL macros leave this helper only; the calling test goes
  // on with the failure recorded.
  CComVariant devices = Get(capture, collection);
  ASSERT_EQ(VT_DISPATCH, devices.vt);
  LONG count = AsLong(Get(devices.pdispVal, u"Count"));
  for (LONG i = 0; i < count; ++i) {
    CComVariant item = Call(devices.pdispVal, u"Item", {CComVariant(i)});
    ASSERT_EQ(VT_DISPATCH, item.vt);
    CComVariant friendly = Get(item.pdispVal, u"FriendlyName");
    if (friendly.vt == VT_BSTR && std::u16string(friendly.bstrVal) == name) {
      Put(devices.pdispVal, u"Selection", CComVariant(i));
      return;
    }
  }
  FAIL() << "no device " << Narrow(name);
}

// The suite functions run once per test suite, so a fixture derived from this class starts and
// stops the runtime again around its own tests. The object and its window are new for each test,
// and no setting carries over from one test to the next.
class CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The modules have to be loaded before a ProgID or an encoder can be found. After a fatal
    // failure the directory is not created, and TearDownTestSuite copes with that because deleting
    // a null pointer does nothing.
    runtime_.Start({ZRMM17_PATH, ZMMUX_PATH, ZMH264ENC_PATH, ZMAACENC_PATH});
    if (HasFatalFailure()) return;
    dir_ = new zrtest::TempDir;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = u"CaptureTestClient";
    // The result is not looked at here; a class that cannot be used shows in SetUp, where the
    // window must not be null.
    RegisterClassW(&wc);
  }

  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    runtime_.Stop();
  }

  void SetUp() override {
    g_notes.clear();
    g_onNote = nullptr;
    window_ = CreateWindowW(u"CaptureTestClient", u"client", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window_);
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmCapture", &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmCapture),
                                     reinterpret_cast<void**>(&capture_)));
    // The interface passes window handles as LONG, hence the cast through intptr_t. From here on
    // the object's notifications arrive in ClientProc with this message number.
    ASSERT_EQ(S_OK, capture_->SetNotifyWindow(LONG(reinterpret_cast<intptr_t>(window_)), kNotifyMessage));
  }

  // GoogleTest calls this even when SetUp stopped at a fatal failure, so the object and the window
  // may be null. The callback goes first because it may refer to locals of the finished test. The
  // object is released while its notify window still exists, and messages left in the queue are
  // handled before that window is destroyed.
  void TearDown() override {
    g_onNote = nullptr;
    if (capture_) capture_->Release();
    capture_ = nullptr;
    Pump();
    if (window_) DestroyWindow(window_);
  }

  // Handles what is queued and returns without waiting. The object's timers and notifications need
  // this thread to fetch its messages, so a test that only slept would see nothing move.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // Runs the message loop for the time on the manual clock (which the ticker moves on while the
  // loop waits), or until the predicate holds.
  static bool PumpFor(double seconds, const std::function<bool()>& until = nullptr) {
    // GetTickCount64 follows the manual clock, so PumpFor(1.0) means one second of the capture's
    // time, which may take more or less real time.
    uint64_t deadline = GetTickCount64() + uint64_t(seconds * 1000);
    while (GetTickCount64() < deadline) {
      // The predicate is asked before each wait, so a condition that already holds costs no time,
      // and once more after the deadline, so work done in the last step still counts. Without a
      // predicate the result is true, which only says that the time has passed.
      if (until && until()) return true;
      // The wait is what lets the ticker move the clock on; a loop that only polled would never
      // reach the deadline. It returns after at most 10 ms or when a message comes in, and the
      // reason does not matter because Pump handles both cases.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      Pump();
    }
    return until ? until() : true;
  }

  // Selects the device of the collection whose friendly name is the text.
  void SelectDevice(bool video, const char16_t* name) {
    // The early bound counterpart of SelectByFriendlyName, for tests that hold the typed
    // interface. A device without a friendly name leaves the string null and is passed over.
    // Selecting a device can take down a built graph and so add notifications.
    CComPtr<IzrmmDevices> devices;
    ASSERT_EQ(S_OK, video ? capture_->get_VideoDevices(&devices) : capture_->get_AudioDevices(&devices));
    LONG count = 0;
    ASSERT_EQ(S_OK, devices->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IzrmmDevice> item;
      ASSERT_EQ(S_OK, devices->Item(i, &item));
      CComBSTR friendly;
      item->get_FriendlyName(&friendly);
      if (friendly && std::u16string(friendly) == name) {
        ASSERT_EQ(S_OK, devices->put_Selection(i));
        return;
      }
    }
    FAIL() << "no device " << Narrow(name);
  }

  void SelectCompressor(bool video, const char16_t* moniker) {
    CComPtr<IzrmmCompressors> list;
    ASSERT_EQ(S_OK, video ? capture_->get_VideoCompressors(&list) : capture_->get_AudioCompressors(&list));
    LONG index = -1;
    ASSERT_EQ(S_OK, list->Find(CComBSTR(moniker), &index));
    ASSERT_GE(index, 0) << Narrow(moniker);
    ASSERT_EQ(S_OK, list->put_Selection(index));
  }

  // Tests that capture choose both devices, even for a video-only mode, so that the sources are
  // the runtime's own and do not depend on the machine's hardware.
  void SelectVirtualDevices() {
    SelectDevice(true, u"ZR Virtual Video Capture");
    SelectDevice(false, u"ZR Virtual Audio Capture");
  }

  static objtest::SuiteRuntime runtime_;
  static zrtest::TempDir* dir_;
  // The devices, the graph's clock, the object's timers and its waits run on the manual clock,
  // moved on in 10 ms steps whenever the test's thread waits and the work of the last step is
  // done: a capture holds the same frames however busy the machine.
  zrtest::ManualClockScope clock_;
  // Declared after clock_ because it is constructed from it; members are destroyed in reverse
  // order, so the ticker ends before the clock does. It takes the identifier of the thread that
  // builds the fixture, the one that later waits in the test.
  objtest::Ticker ticker_{clock_, GetCurrentThreadId()};
  HWND window_ = nullptr;
  IzrmmCapture* capture_ = nullptr;
};

objtest::SuiteRuntime CaptureTest::runtime_;
zrtest::TempDir* CaptureTest::dir_ = nullptr;

// ---- the model ----

TEST_F(CaptureTest, NewObjectHoldsItsDefaults) {
  LONG l = 0;
  double d = 0;
  VARIANT_BOOL b = 0;
  // Pointers to the getters let a single loop check many properties of the same type. To add a
  // default, add a line here; a getter of another type needs its own table or its own check.
  const std::pair<HRESULT (STDMETHODCALLTYPE IzrmmCapture::*)(LONG*), LONG> longs[] = {
      {&IzrmmCapture::get_Volume, -600},          {&IzrmmCapture::get_Balance, 0},
      {&IzrmmCapture::get_MasterStream, 1},       {&IzrmmCapture::get_PreviewSource, 1},
      {&IzrmmCapture::get_PreviewTap, 1},         {&IzrmmCapture::get_TargetType, 1},
      {&IzrmmCapture::get_State, 0},              {&IzrmmCapture::get_CaptureStillDelay, 0},
      {&IzrmmCapture::get_TargetFormat, 0},       {&IzrmmCapture::get_InterleaveMode, 3}};
  for (auto [getter, value] : longs) {
    EXPECT_EQ(S_OK, (capture_->*getter)(&l));
    EXPECT_EQ(value, l);
  }
  const std::pair<HRESULT (STDMETHODCALLTYPE IzrmmCapture::*)(VARIANT_BOOL*), VARIANT_BOOL> bools[] = {
      {&IzrmmCapture::get_UseFrameRate, VARIANT_TRUE},      {&IzrmmCapture::get_ShowDialogPreview, VARIANT_TRUE},
      {&IzrmmCapture::get_UseVideoDeviceAudio, VARIANT_TRUE}, {&IzrmmCapture::get_IndexMode, VARIANT_TRUE},
      {&IzrmmCapture::get_Preview, VARIANT_FALSE},          {&IzrmmCapture::get_Mute, VARIANT_FALSE}};
  for (auto [getter, value] : bools) {
    EXPECT_EQ(S_OK, (capture_->*getter)(&b));
    EXPECT_EQ(value, b);
  }
  EXPECT_EQ(S_OK, capture_->get_FrameRate(&d));
  EXPECT_EQ(15.0, d);
  EXPECT_EQ(S_OK, capture_->get_AudioBufferSize(&d));
  EXPECT_EQ(0.5, d);
  CComBSTR target;
  EXPECT_EQ(S_OK, capture_->get_TargetFile(&target));
  // A null string cannot be turned into a u16string, so this has to stop the test. Below, only the
  // last 12 characters are compared, a backslash and capture.avi, because the folder is not fixed
  // by the test.
  ASSERT_TRUE(target);
  std::u16string t(target);
  EXPECT_EQ(u"\\capture.avi", t.substr(t.size() - 12));
}

TEST_F(CaptureTest, SettersCheckTheirRangesAndKeepTheValue) {
  // Each value lies just outside a limit, such as 1 above the highest volume of 0 and -10001 below
  // the lowest of -10000. The reads that follow show that a refused value leaves the old one in
  // place.
  EXPECT_EQ(E_INVALIDARG, capture_->put_Volume(1));
  EXPECT_EQ(E_INVALIDARG, capture_->put_Volume(-10001));
  EXPECT_EQ(E_INVALIDARG, capture_->put_Balance(10001));
  EXPECT_EQ(E_INVALIDARG, capture_->put_PreviewTap(3));
  EXPECT_EQ(E_INVALIDARG, capture_->put_PreviewTap(-1));
  EXPECT_EQ(E_INVALIDARG, capture_->put_VideoWindowSizeMode(zrmmSizeMode(6)));
  EXPECT_EQ(E_INVALIDARG, capture_->put_CaptureStillDelay(-1));
  EXPECT_EQ(E_INVALIDARG, capture_->ReadyCapture(9));
  EXPECT_EQ(E_INVALIDARG, capture_->ReadyCapture(-1));
  LONG l = 0;
  capture_->get_Volume(&l);
  EXPECT_EQ(-600, l);
  capture_->get_PreviewTap(&l);
  EXPECT_EQ(1, l);

  // With Mute the stored volume changes and the audible one stays off.
  EXPECT_EQ(S_OK, capture_->put_Mute(VARIANT_TRUE));
  EXPECT_EQ(S_OK, capture_->put_Volume(-2000));
  capture_->get_Volume(&l);
  EXPECT_EQ(-2000, l);

  double d = 0;
  // The limit is kept in whole milliseconds and cut, not rounded: 1.9999 s becomes 1999 ms and
  // reads back as 1.999, where rounding would give 2.0.
  EXPECT_EQ(S_OK, capture_->put_TimeLimit(1.9999));
  capture_->get_TimeLimit(&d);
  EXPECT_DOUBLE_EQ(1.999, d);

  // A byte array is the only array type; a wrong one keeps the file target.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_I1;
  v.parray = SafeArrayCreateVector(VT_I1, 0, 4);
  // The variant is a well-formed array of four signed bytes, so it is the element type alone that
  // makes the call fail. The target type is read afterwards to show that the failed call did not
  // switch the object to an array target.
  EXPECT_EQ(E_INVALIDARG, capture_->put_TargetArray(v));
  capture_->get_TargetType(&l);
  EXPECT_EQ(zrmmCapture_Target_File, l);
  VariantClear(&v);

  // Nothing runs: stop, run and pause answer by the state.
  EXPECT_EQ(S_OK, capture_->StopCapture());
  EXPECT_EQ(VFW_E_WRONG_STATE, capture_->RunCapture());
  EXPECT_EQ(VFW_E_WRONG_STATE, capture_->PauseCapture());
  LONG dib = 0;
  EXPECT_EQ(VFW_E_WRONG_STATE, capture_->GetStillDIB(200, &dib));
  EXPECT_EQ(E_FAIL, capture_->CaptureFrame());
  CComPtr<IUnknown> none;
  EXPECT_EQ(E_NOINTERFACE, capture_->GetSubObject(25, &none));
  EXPECT_EQ(E_NOINTERFACE, capture_->GetSubObject(1280, &none));
  // Neither the refused setters nor the stop of an idle object may notify the client; a Complete
  // here would look like the end of a capture that never began.
  EXPECT_TRUE(g_notes.empty());
}

// The array target is the object's own copy: the caller's array may go at once.
TEST_F(CaptureTest, TargetArrayIsCopied) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, 16);
  ASSERT_EQ(S_OK, capture_->put_TargetArray(v));
  // Destroys the caller's array before the property is read. If the object had kept the pointer,
  // the size check below would read freed memory. The array handed back is the caller's again and
  // is cleared separately.
  VariantClear(&v);
  VARIANT back;
  VariantInit(&back);
  ASSERT_EQ(S_OK, capture_->get_TargetArray(&back));
  ASSERT_EQ(VT_ARRAY | VT_UI1, back.vt);
  ASSERT_NE(nullptr, back.parray);
  EXPECT_EQ(16u, back.parray->rgsabound[0].cElements);
  VariantClear(&back);
}

// Calling SetNotifyWindow again with the same window and another message number succeeds but has
// no effect. ClientProc passes kNotifyMessage + 1 on to DefWindowProcW, so a count above zero
// proves that the first number is still in use.
TEST_F(CaptureTest, NotifyWindowChangesOnlyWithTheWindow) {
  HWND w = window_;
  ASSERT_EQ(S_OK, capture_->SetNotifyWindow(LONG(reinterpret_cast<intptr_t>(w)), kNotifyMessage + 1));
  SelectVirtualDevices();
  // The device selection unbuilds: the old message still arrives.
  EXPECT_GT(Count(zrmmCapture_Notify_MediaEvent, zrmmEC_UNBUILT), 0);
}


TEST_F(CaptureTest, HasDialogAnswersFromWhatTheGraphHolds) {
  auto has = [&](LONG dialog) {
    // Starts as true, so a false answer must have been written by the call. An unknown dialog
    // number, such as 5000 below, is answered with S_OK and false and is not treated as an error.
    VARIANT_BOOL b = VARIANT_TRUE;
    EXPECT_EQ(S_OK, capture_->HasDialog(dialog, &b));
    return b == VARIANT_TRUE;
  };
  EXPECT_TRUE(has(zrmmCapture_Dlg_AudioProcessors));
  EXPECT_TRUE(has(zrmmCapture_Dlg_PreviewVideoProcessors));
  EXPECT_FALSE(has(zrmmCapture_Dlg_AudioFormat));
  EXPECT_FALSE(has(zrmmCapture_Dlg_VideoCompressor));
  EXPECT_FALSE(has(zrmmCapture_Dlg_TargetFormat));
  EXPECT_FALSE(has(zrmmCapture_Dlg_SelAudioProcessor));
  EXPECT_FALSE(has(5000));
  SelectVirtualDevices();
  EXPECT_TRUE(has(zrmmCapture_Dlg_AudioFormat));  // the microphone's pin has a stream configuration
}

// ---- settings text ----

std::string StreamBytes(IStream* stream) {
  STATSTG st{};
  stream->Stat(&st, STATFLAG_NONAME);
  std::string bytes(size_t(st.cbSize.QuadPart), '\0');
  // The size comes from Stat, but a stream that was just written stands at its end, so it is moved
  // to the start before reading. Afterwards it stands at the end again, and a later load has to
  // rewind it.
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  return bytes;
}

// Puts a zero byte after each character, which is UTF-16 in little-endian order for ASCII text
// only. The result holds zero bytes, so it must be passed on as a std::string and not as a C
// string.
std::string Utf16(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The stream frees its memory with its last reference. It is handed out standing behind the
// written bytes, so the loads that use it pass zrmmCapture_Settings_Rewind; without that flag
// there would be nothing left to read.
CComPtr<IStream> StreamOf(const std::string& bytes) {
  CComPtr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  ULONG written = 0;
  s->Write(bytes.data(), ULONG(bytes.size()), &written);
  return s;
}

TEST_F(CaptureTest, SettingsTextGoldenBytes) {
  CComPtr<IStream> stream;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  ASSERT_EQ(S_OK, capture_->SaveSettingsToStream(stream, zrmmCapture_Settings_MiscControls));
  // The order of this table is part of the format under test, since the whole output is compared
  // byte for byte. The values are the defaults of a new object, so a change to one of these
  // defaults also changes this text.
  const char* params[][2] = {{"Volume", "-600"},         {"Balance", "0"},
                             {"Mute", "false"},          {"VideoWindowSizeMode", "0"},
                             {"CloseCaptioning", "false"}, {"DVDecoderResolution", "0"},
                             {"ShowDialogPreview", "true"}, {"Preview", "false"},
                             {"PreviewTap", "1"},        {"PreviewSource", "1"},
                             {"FrameDelay", "0"},        {"AudioBufferSize", "0.5"},
                             {"FrameRate", "15"},        {"UseFrameRate", "true"},
                             {"TimeLimit", "0"},         {"UseTimeLimit", "false"},
                             {"InterleaveMode", "3"},    {"TargetFormat", "0"}};
  std::string body;
  for (auto& p : params) body += std::string("<PARAM name=\"") + p[0] + "\" value=\"" + p[1] + "\"/>\r\n";
  body += "</ZRMMCAPTURE>\r\n";
  // The first line is written in single bytes and what follows in two-byte characters, which is
  // why only the body goes through Utf16.
  EXPECT_EQ("<ZRMMCAPTURE version=\"2\">\r\n" + Utf16(body), StreamBytes(stream));
}

TEST_F(CaptureTest, SettingsTextReadsValuesAndResetsTheRest) {
  // Both values differ from the defaults and neither occurs in the text below. After the load they
  // read 0 and 15, which shows that a setting of the loaded group missing from the text is reset
  // and not kept.
  ASSERT_EQ(S_OK, capture_->put_Balance(300));
  ASSERT_EQ(S_OK, capture_->put_FrameRate(25));
  std::string text = "<ZRMMCAPTURE version=\"2\">\r\n" +
                     Utf16("<PARAM name=\"Volume\" value=\"-1200\"/>\r\n<param NAME='Mute' value='yes'/>\r\n"
                           "<PARAM name=\"UseFrameRate\" value=\"0\"/>\r\n<PARAM name=\"FrameDelay\" value=\"0x10\"/>\r\n"
                           "<PARAM name=\"FrameDelay\" value=\"250\"/>\r\n<PARAM name=\"UseTimeLimit\" value=\"1\"/>\r\n"
                           "</ZRMMCAPTURE>\r\n");
  // The text mixes tag and attribute case, both kinds of quotes and the boolean spellings yes, 0
  // and 1, all of which the reader has to accept. FrameDelay occurs twice; the second value, 250
  // ms, wins and reads back as 0.25 s.
  ASSERT_EQ(S_OK, capture_->LoadSettingsFromStream(StreamOf(text), zrmmCapture_Settings_MiscControls |
                                                                        zrmmCapture_Settings_Rewind));
  LONG l = 0;
  double d = 0;
  VARIANT_BOOL b = 0;
  capture_->get_Volume(&l);
  EXPECT_EQ(-1200, l);
  capture_->get_Balance(&l);
  EXPECT_EQ(0, l);
  capture_->get_FrameRate(&d);
  EXPECT_EQ(15.0, d);
  capture_->get_Mute(&b);
  EXPECT_EQ(VARIANT_TRUE, b);
  capture_->get_UseFrameRate(&b);
  EXPECT_EQ(VARIANT_FALSE, b);
  capture_->get_UseTimeLimit(&b);
  EXPECT_EQ(VARIANT_TRUE, b);
  capture_->get_FrameDelay(&d);
  EXPECT_DOUBLE_EQ(0.25, d);  // the later one
}

// A text that is not a capture text of a known version is refused and nothing changes.
TEST_F(CaptureTest, SettingsTextWithoutRootOrOfANewerVersionIsRefused) {
  // A value that is neither the default -600 nor the -5 in the texts, so both a reset and a
  // partial load would be noticed. The four texts are an empty one, one with a foreign root, one
  // with a later version and one without a version.
  ASSERT_EQ(S_OK, capture_->put_Volume(-100));
  const std::string texts[] = {
      "",
      "<ZRMMCONVERT version=\"2\">\r\n" + Utf16("</ZRMMCONVERT>\r\n"),
      "<ZRMMCAPTURE version=\"3\">\r\n" + Utf16("<PARAM name=\"Volume\" value=\"-5\"/>\r\n</ZRMMCAPTURE>\r\n"),
      "<ZRMMCAPTURE>\r\n" + Utf16("<PARAM name=\"Volume\" value=\"-5\"/>\r\n</ZRMMCAPTURE>\r\n"),
  };
  for (const std::string& text : texts) {
    EXPECT_TRUE(FAILED(capture_->LoadSettingsFromStream(StreamOf(text), zrmmCapture_Settings_All |
                                                                           zrmmCapture_Settings_Rewind)));
    LONG l = 0;
    capture_->get_Volume(&l);
    EXPECT_EQ(-100, l);
  }
  // A damaged text stops where it breaks; what came before stays applied.
  std::string damaged = "<ZRMMCAPTURE version=\"2\">\r\n" +
                        Utf16("<PARAM name=\"Volume\" value=\"-700\"/>\r\n<PARAM name=\"Balance\" value=\"12");
  // The result is not checked, because only the effect matters here: Volume is complete and
  // applied, while the text breaks off inside the value of Balance.
  capture_->LoadSettingsFromStream(StreamOf(damaged), zrmmCapture_Settings_MiscControls | zrmmCapture_Settings_Rewind);
  LONG l = 0;
  capture_->get_Volume(&l);
  EXPECT_EQ(-700, l);
}

// Values with a double quote are written so that the reader gets them back.
TEST_F(CaptureTest, SettingsValuesWithQuotesComeBack) {
  CComPtr<IStream> stream;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  {
    // The inner scope ends the writer before a reader is attached to the same stream.
    CSerializeStream writer;
    ASSERT_EQ(S_OK, writer.Attach(stream, TRUE));
    ASSERT_EQ(S_OK, writer.WriteStringA("<ZRMMCAPTURE version=\"2\">\r\n"));
    ASSERT_EQ(S_OK, writer.WriteParam(u"VideoInput", u"Composite \"front\""));
    ASSERT_EQ(S_OK, writer.WriteParam(u"Other", u"it's"));
    // A value with both a single and a double quote is refused, as the tag then has no quote
    // character left to enclose it. The writer stays usable after the refusal, as the closing tag
    // shows.
    EXPECT_EQ(E_INVALIDARG, writer.WriteParam(u"Both", u"it's \"x\""));
    ASSERT_EQ(S_OK, writer.WriteString(u"</ZRMMCAPTURE>\r\n"));
  }
  CSerializeStream reader;
  ASSERT_EQ(S_OK, reader.Attach(stream, TRUE));
  ASSERT_EQ(S_OK, reader.BeginRead(u"ZRMMCAPTURE", 2));
  LPWSTR value = nullptr;
  ASSERT_EQ(S_OK, reader.ReadParam(u"VideoInput", &value));
  EXPECT_EQ(u"Composite \"front\"", std::u16string(value));
  // ReadParam hands out a string that the caller frees. NextTag then has to move the reader on
  // before the following parameter can be read.
  CoTaskMemFree(value);
  ASSERT_EQ(S_OK, reader.NextTag(u"ZRMMCAPTURE"));
  ASSERT_EQ(S_OK, reader.ReadParam(u"Other", &value));
  EXPECT_EQ(u"it's", std::u16string(value));
  CoTaskMemFree(value);
}

// Saves the settings of one object and loads them into a second one, so the values cannot come
// from state left in the first. MasterStream is set to 2 and must still be 1 in the second object,
// which pins down that it is left out of the text.
TEST_F(CaptureTest, SettingsRoundTripWithDevices) {
  SelectVirtualDevices();
  ASSERT_EQ(S_OK, capture_->put_Volume(-1500));
  ASSERT_EQ(S_OK, capture_->put_MasterStream(2));
  CComPtr<IStream> stream;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  ASSERT_EQ(S_OK, capture_->SaveSettingsToStream(stream, zrmmCapture_Settings_All));
  std::string text = StreamBytes(stream);
  EXPECT_NE(std::string::npos, text.find(Utf16("<VIDEODEVICE")));
  EXPECT_NE(std::string::npos, text.find(Utf16("<AUDIODEVICE")));

  CComPtr<IzrmmCapture> other;
  ASSERT_EQ(S_OK, other.CoCreateInstance(CLSID_zrmmCapture));
  // StreamBytes has read the stream to its end, so the load needs the rewind flag.
  ASSERT_EQ(S_OK, other->LoadSettingsFromStream(stream, zrmmCapture_Settings_All | zrmmCapture_Settings_Rewind));
  LONG l = 0;
  other->get_Volume(&l);
  EXPECT_EQ(-1500, l);
  other->get_MasterStream(&l);
  EXPECT_EQ(1, l);  // not part of the text
  CComPtr<IzrmmDevices> devices;
  other->get_VideoDevices(&devices);
  devices->get_Selection(&l);
  // An index of 0 or more means that the device named in the text was found again in the second
  // object's list.
  EXPECT_GE(l, 0);
}


// ---- control, timer and stills ----

DWORD g_manualTick = 0;
// SetTickSource takes a plain function, so the time it returns lives in a global. This tick is
// separate from clock_: it drives only the object's measure of capture time, while timers and
// devices go on with clock_.
DWORD ManualTick() { return g_manualTick; }

TEST_F(CaptureTest, TimeLimitEndsTheRunOnTheManualClock) {
  // The object of the library behind the interface: its clock becomes the test's.
  static_cast<CzrmmCapture*>(capture_)->SetTickSource(ManualTick);
  SelectVirtualDevices();
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(dir_->file("limit.avi")).c_str())));
  ASSERT_EQ(S_OK, capture_->put_UseTimeLimit(VARIANT_TRUE));
  ASSERT_EQ(S_OK, capture_->put_TimeLimit(10.0));
  // Start value of the run. With a limit of 10.0 s the end is due at 1000 + 10000 = 11000, so
  // 10999 must still be running and 11000 must not. The tick is set before StartCapture, which
  // takes its starting time from it.
  g_manualTick = 1000;
  g_notes.clear();
  ASSERT_EQ(S_OK, capture_->StartCapture(zrmmCapture_Mode_VideoAndAudio));
  // A second ready of the same mode changes nothing.
  EXPECT_EQ(S_OK, capture_->RunCapture());
  g_manualTick = 1000 + 9999;
  // Gives the object's timer time to fire on the other clock. Progress arrives, but Complete does
  // not, because by the object's own tick one millisecond is still missing.
  PumpFor(0.3);
  LONG state = 0;
  capture_->get_State(&state);
  EXPECT_EQ(zrmmCapture_State_Running, state);
  EXPECT_EQ(0, Count(zrmmCapture_Notify_Complete));
  EXPECT_GT(Count(zrmmCapture_Notify_Progress), 0);
  g_manualTick = 1000 + 10000;
  ASSERT_TRUE(PumpFor(10, [] { return Count(zrmmCapture_Notify_Complete) > 0; }));
  capture_->get_State(&state);
  EXPECT_NE(zrmmCapture_State_Running, state);
  double t = 0;
  capture_->get_CaptureTime(&t);
  // An exact comparison is possible because the tick stands at 11000 from the moment the limit is
  // reached until the capture has ended, so the time spent stopping adds nothing.
  EXPECT_DOUBLE_EQ(10.0, t);
  EXPECT_EQ(VFW_E_WRONG_STATE, capture_->PauseCapture());
}

TEST_F(CaptureTest, ReadyTwiceAndInhibitRun) {
  SelectVirtualDevices();
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(dir_->file("ready.avi")).c_str())));
  VARIANT_BOOL available = VARIANT_TRUE;
  g_notes.clear();
  // The inhibit flag is added to the mode number and prepares the graph without running it. The
  // second call asks for the same mode, finds it ready and builds nothing, hence a single BUILT
  // event. The mode reads back without the flag.
  ASSERT_EQ(S_OK, capture_->ReadyCapture(zrmmCapture_Mode_InhibitRun + zrmmCapture_Mode_Video));
  ASSERT_EQ(S_OK, capture_->ReadyCapture(zrmmCapture_Mode_Video));
  EXPECT_EQ(1, Count(zrmmCapture_Notify_MediaEvent, zrmmEC_BUILT));
  LONG state = 0, mode = -1;
  capture_->get_State(&state);
  capture_->get_Mode(&mode);
  EXPECT_EQ(zrmmCapture_State_Pending, state);
  EXPECT_EQ(zrmmCapture_Mode_Video, mode);
  EXPECT_EQ(S_OK, capture_->IsModeAvailable(zrmmCapture_Mode_Video, &available));
  EXPECT_EQ(VARIANT_FALSE, available);  // nothing is available while a capture is prepared
  // A target change is refused while prepared.
  EXPECT_EQ(VFW_E_WRONG_STATE, capture_->put_TargetFormat(zrmmConvert_TargetFormat_WMV));
  LONG format = -1;
  capture_->get_TargetFormat(&format);
  EXPECT_EQ(0, format);
  EXPECT_EQ(S_OK, capture_->StopCapture());
  EXPECT_EQ(0, Count(zrmmCapture_Notify_Complete));  // from Pending: no Complete
  // Mode 6 needs no target; mode 0 does.
  ASSERT_EQ(S_OK, capture_->put_TargetType(zrmmCapture_Target_None));
  // Edit calls are paired: two enters need two leaves. The modes are asked about only after the
  // last leave, when the object is out of editing again.
  ASSERT_EQ(S_OK, capture_->EnterEdit());
  ASSERT_EQ(S_OK, capture_->EnterEdit());
  ASSERT_EQ(S_OK, capture_->LeaveEdit());
  ASSERT_EQ(S_OK, capture_->LeaveEdit());
  EXPECT_EQ(S_OK, capture_->IsModeAvailable(zrmmCapture_Mode_Still, &available));
  EXPECT_EQ(VARIANT_TRUE, available);
  EXPECT_EQ(S_OK, capture_->IsModeAvailable(zrmmCapture_Mode_VideoOrAudio, &available));
  EXPECT_EQ(VARIANT_FALSE, available);
}

TEST_F(CaptureTest, ManualFramesPassOnePerRequest) {
  SelectVirtualDevices();
  std::string out = dir_->file("frames.avi");
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(out).c_str())));
  ASSERT_EQ(S_OK, capture_->StartCapture(zrmmCapture_Mode_ManualFrames));
  // In this mode a frame reaches the file only on request. The count is read right after the fifth
  // call without pumping messages, so CaptureFrame must not return before its frame has passed.
  // The file must then hold the same five frames.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(S_OK, capture_->CaptureFrame());
  LONG passed = 0;
  capture_->get_NumNotDropped(&passed);
  EXPECT_EQ(5, passed);
  ASSERT_EQ(S_OK, capture_->StopCapture());
  EXPECT_EQ("5", Probe(out)["video.nb_read_frames"]);
}

// Stills: the device's frame, counted; the formats and the waits as the members check them.
TEST_F(CaptureTest, StillsDuringCaptureAreTheDevicesFrame) {
  SelectVirtualDevices();
  // Stills need no file, so the target is switched off before the start; the target type cannot be
  // changed while a capture is prepared or running.
  ASSERT_EQ(S_OK, capture_->put_TargetType(zrmmCapture_Target_None));
  ASSERT_EQ(S_OK, capture_->StartCapture(zrmmCapture_Mode_Still));
  CComPtr<IPictureDisp> picture;
  ASSERT_EQ(S_OK, capture_->GetStillPicture(2000, &picture));
  LONG dib = 0;
  ASSERT_EQ(S_OK, capture_->GetStillDIB(2000, &dib));
  ASSERT_NE(0, dib);
  // The bitmap is global memory that belongs to the caller once the call has succeeded.
  GlobalFree(reinterpret_cast<HGLOBAL>(intptr_t(dib)));
  std::string bmp = dir_->file("still.bmp");
  ASSERT_EQ(S_OK, capture_->SaveStillDIB(CComBSTR(Wide(bmp).c_str()), 2000));
  EXPECT_EQ(S_OK, capture_->SaveStillBitmap(CComBSTR(Wide(dir_->file("still0.bmp")).c_str()), 0, 0, 1, 2000));
  // This call and the next are refused for their arguments, although a capture is running and
  // frames are available. The save after them has valid arguments and fails with another code,
  // because its folder does not exist.
  EXPECT_EQ(E_INVALIDARG, capture_->SaveStillBitmap(CComBSTR(Wide(dir_->file("x.jpg")).c_str()), 6, 0, 0, 2000));
  EXPECT_EQ(E_INVALIDARG, capture_->SaveStillBitmap(CComBSTR(Wide(dir_->file("x.jpg")).c_str()), 2, 0, 1, 2000));
  EXPECT_EQ(STG_E_INVALIDNAME,
            capture_->SaveStillDIB(CComBSTR(Wide(dir_->file("missing/still.bmp")).c_str()), 2000));
  LONG stills = 0;
  capture_->get_NumNotDropped(&stills);
  EXPECT_EQ(3, stills);
  ASSERT_EQ(S_OK, capture_->StopCapture());

  // 160 x 120 RGB24: offset 54, size 54 + 57600; the picture the device draws.
  std::ifstream in(bmp, std::ios::binary);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 54u);
  uint32_t size = 0, offset = 0;
  // The file size stands at byte 2 of a BMP header and the offset of the pixels at byte 10.
  // Copying avoids reading a 32-bit value from an odd address. A row has 160 * 3 = 480 bytes,
  // already a multiple of four, so 480 * 120 = 57600 needs no padding.
  std::memcpy(&size, bytes.data() + 2, 4);
  std::memcpy(&offset, bytes.data() + 10, 4);
  EXPECT_EQ("BM", bytes.substr(0, 2));
  EXPECT_EQ(54u, offset);
  EXPECT_EQ(54u + 57600u, size);
  // The still is not compressed, so it has to come closer to the reference than the recordings,
  // which are held to 30 dB.
  EXPECT_GT(Psnr(bmp, MakeBars(dir_->file("still_bars.png"))), 40.0);
}

// A device that stops delivering: the waits end with an error instead of holding the caller.
TEST_F(CaptureTest, WaitsOnADeviceThatStopsDeliveringAreBounded) {
  SelectVirtualDevices();
  CComPtr<IUnknown> device;
  ASSERT_EQ(S_OK, capture_->GetSubObject(zrmmCapture_Object_VideoCaptureFilter, &device));
  CComQIPtr<IZrVirtualCapture> virtualDevice(device);
  ASSERT_TRUE(virtualDevice);
  // After three frames the virtual device falls silent while the graph keeps running. The limit
  // must be set before the start, and the half second of pumping below lets those frames go by, so
  // the still is asked for when no more are coming.
  ASSERT_EQ(S_OK, virtualDevice->SetFrameLimit(3));
  ASSERT_EQ(S_OK, capture_->put_TargetType(zrmmCapture_Target_None));
  ASSERT_EQ(S_OK, capture_->StartCapture(zrmmCapture_Mode_Still));
  PumpFor(0.5);
  LONG dib = 0;
  uint64_t start = GetTickCount64();
  EXPECT_EQ(E_FAIL, capture_->GetStillDIB(200, &dib));
  uint64_t took = GetTickCount64() - start;
  // The time is taken from the manual clock. The bound is ten times the 200 ms asked for, which
  // leaves room for the steps of the ticker while still catching a wait that ignores its limit.
  EXPECT_LT(took, 2000u);
  // No limit asked: the wait still ends.
  EXPECT_TRUE(FAILED(capture_->GetStillDIB(-1, &dib)));
  EXPECT_EQ(0, dib);
  ASSERT_EQ(S_OK, capture_->StopCapture());
}


// The preview runs beside the recording and again after it.
TEST_F(CaptureTest, PreviewRunsBesideTheRecording) {
  HWND frame = CreateWindowW(u"CaptureTestClient", u"preview", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_EQ(S_OK, capture_->put_VideoWindowFrame(LONG(reinterpret_cast<intptr_t>(frame))));
  SelectVirtualDevices();
  // The preview starts as soon as it is switched on, without a start call, and the state says so.
  // It needs a device to show, so the devices are selected first.
  ASSERT_EQ(S_OK, capture_->put_Preview(VARIANT_TRUE));
  LONG state = 0;
  capture_->get_State(&state);
  EXPECT_EQ(zrmmCapture_State_Previewing, state);
  CComPtr<IUnknown> renderer;
  EXPECT_EQ(S_OK, capture_->GetSubObject(zrmmCapture_Object_VideoRenderer, &renderer));
  std::string out = dir_->file("preview.avi");
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(out).c_str())));
  ASSERT_EQ(S_OK, capture_->put_FrameRate(30.0));
  ASSERT_EQ(S_OK, capture_->StartCapture(zrmmCapture_Mode_VideoAndAudio));
  PumpFor(1.0);
  // CComPtr expects to be empty when its address is taken for an output, so the old reference is
  // given up before the renderer is asked for again. That the call succeeds shows the preview has
  // a renderer during the recording too.
  renderer.Release();
  EXPECT_EQ(S_OK, capture_->GetSubObject(zrmmCapture_Object_VideoRenderer, &renderer));
  ASSERT_EQ(S_OK, capture_->StopCapture());
  capture_->get_State(&state);
  EXPECT_EQ(zrmmCapture_State_Previewing, state);
  double captured = 0;
  LONG passed = 0;
  capture_->get_CaptureTime(&captured);
  capture_->get_NumNotDropped(&passed);
  // A second of the device's 30 frames a second, and more when the stop came late on a busy
  // machine: no more than the capture time (counted to the end of the stop) holds.
  auto p = Probe(out);
  double frames = std::atof(p["video.nb_read_frames"].c_str());
  EXPECT_GE(frames, 30 - 2) << "captured " << captured;
  // With a capture time of 1.1 s, for example, the file may hold up to 33 + 2 frames, while 28 are
  // enough in any case. The bounds follow the measured time so that a late stop does not fail the
  // test.
  EXPECT_LE(frames, captured * 30 + 2) << "captured " << captured;
  EXPECT_EQ(LONG(frames), passed);
  ASSERT_EQ(S_OK, capture_->put_Preview(VARIANT_FALSE));
  // The object lets go of the frame window before that window is destroyed.
  capture_->put_VideoWindowFrame(0);
  DestroyWindow(frame);
}


// A new file name during a capture to a file switches the writer and the capture goes on.
TEST_F(CaptureTest, TargetFileSwitchesDuringTheCapture) {
  SelectVirtualDevices();
  std::string first = dir_->file("first.avi"), second = dir_->file("second.avi");
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(first).c_str())));
  ASSERT_EQ(S_OK, capture_->StartCapture(zrmmCapture_Mode_Video));
  PumpFor(1.0);
  // Allowed in the running state only because the target stays a file. The state is read straight
  // after the call, before any pumping, so the capture must not leave Running for the switch.
  // Frames in both files show that the first was finished and the second was started.
  ASSERT_EQ(S_OK, capture_->put_TargetFile(CComBSTR(Wide(second).c_str())));
  LONG state = 0;
  capture_->get_State(&state);
  EXPECT_EQ(zrmmCapture_State_Running, state);
  CComBSTR name;
  capture_->get_TargetFile(&name);
  EXPECT_EQ(Wide(second), std::u16string(name));
  PumpFor(1.0);
  ASSERT_EQ(S_OK, capture_->StopCapture());
  EXPECT_GT(std::atoi(Probe(first)["video.nb_read_frames"].c_str()), 0);
  EXPECT_GT(std::atoi(Probe(second)["video.nb_read_frames"].c_str()), 0);
  // Any other target change waits for the end of the capture.
  ASSERT_EQ(S_OK, capture_->StartCapture(zrmmCapture_Mode_Video));
  // A change of the target type is refused even though a new file name was accepted in the same
  // state.
  EXPECT_EQ(VFW_E_WRONG_STATE, capture_->put_TargetType(zrmmCapture_Target_None));
  ASSERT_EQ(S_OK, capture_->StopCapture());
}

// ---- recording ----

struct Recording {
  // Serves as the file name of the recording and as the name of the test, so it has to be unique
  // in the table and made of letters, digits and underscores.
  const char* label;
  LONG format;
  // True selects the H.264 and AAC encoders by moniker before the start. False leaves the
  // compressor selection as the object has it.
  bool compressors;
  // The format name exactly as ffprobe prints it, which for MP4 is a whole list of names separated
  // by commas.
  const char* container;
  const char* videoCodec;
  const char* audioCodec;
  const char* size;
  // Set as the time limit and used as the base of the checks: 10 s at 30 frames a second must give
  // at least 298 frames, 3 s at least 88.
  double seconds;
};

// Adds the parameter to the common fixture. The base SetUp still creates its own capture_, which
// stays idle in these tests; the recording is made by a second object.
class CaptureRecordTest : public CaptureTest, public ::testing::WithParamInterface<Recording> {};

// As a script records: the object by its ProgID, every member by name.
TEST_P(CaptureRecordTest, RecordsTheVirtualDevices) {
  const Recording& r = GetParam();
  CComPtr<IDispatch> script;
  ASSERT_EQ(S_OK, script.CoCreateInstance(u"ZRMM.zrmmCapture"));
  // Both objects notify the same window with the same message. As the fixture's object does
  // nothing here, the notes counted below come from the one driven by name.
  Call(script, u"SetNotifyWindow", {CComVariant(LONG(reinterpret_cast<intptr_t>(window_))), CComVariant(LONG(kNotifyMessage))});
  SelectByFriendlyName(script, u"VideoDevices", u"ZR Virtual Video Capture");
  SelectByFriendlyName(script, u"AudioDevices", u"ZR Virtual Audio Capture");
  Put(script, u"FrameRate", CComVariant(30.0));
  Put(script, u"TargetFormat", CComVariant(r.format));
  if (r.compressors) {
    // Each list is fetched, searched and given its selection in turn. The index returned by Find
    // is valid for that list only, and a negative one means that the encoder is not registered.
    for (auto [collection, moniker] : {std::pair{u"VideoCompressors", kH264}, std::pair{u"AudioCompressors", kAac}}) {
      CComVariant list = Get(script, collection);
      LONG index = AsLong(Call(list.pdispVal, u"Find", {CComVariant(moniker)}));
      ASSERT_GE(index, 0) << Narrow(moniker);
      Put(list.pdispVal, u"Selection", CComVariant(index));
    }
  }
  std::string out = dir_->file(std::string(r.label) + "." + (r.format == zrmmConvert_TargetFormat_ISO ? "mp4" : r.format == 0 ? "avi" : "wmv"));
  Put(script, u"TargetFile", CComVariant(Wide(out).c_str()));
  Put(script, u"UseTimeLimit", CComVariant(true));
  Put(script, u"TimeLimit", CComVariant(r.seconds));
  // Selecting devices and compressors may already have produced media events. Clearing here makes
  // the counts of one Started and one BUILT cover the start alone.
  g_notes.clear();
  Call(script, u"StartCapture", {CComVariant(LONG(zrmmCapture_Mode_VideoAndAudio))});
  EXPECT_EQ(zrmmCapture_State_Running, AsLong(Get(script, u"State")));
  EXPECT_EQ(1, Count(zrmmCapture_Notify_Started));
  EXPECT_EQ(1, Count(zrmmCapture_Notify_MediaEvent, zrmmEC_BUILT));
  // The time limit ends the run, and no stop is called. The extra 10 s on the manual clock only
  // bound the wait, so a capture that never completes fails the test instead of hanging it.
  ASSERT_TRUE(PumpFor(r.seconds + 10, [] { return Count(zrmmCapture_Notify_Complete) > 0; }));
  EXPECT_GT(Count(zrmmCapture_Notify_Progress), 0);
  double captured = AsDouble(Get(script, u"CaptureTime"));
  EXPECT_GE(captured, r.seconds);
  LONG dropped = AsLong(Get(script, u"NumDropped"));
  LONG passed = AsLong(Get(script, u"NumNotDropped"));
  // The counters have been read by now, since they go with the object. The checks below work on
  // the file alone.
  script.Release();

  auto p = Probe(out);
  EXPECT_EQ(r.container, p["format.format_name"]) << out;
  EXPECT_EQ(r.videoCodec, p["video.codec_name"]);
  EXPECT_EQ(r.audioCodec, p["audio.codec_name"]);
  EXPECT_EQ(r.size, p["video.width"] + "x" + p["video.height"]);
  // The device's 30 frames a second over the time the gate was open: from the start to the timer
  // tick that found the limit reached. On a busy machine that tick, and the capture time counted
  // up to the end of the stop, come later: no fewer frames than the limit, no more than the
  // capture time, within a frame and a tick.
  double frames = std::atof(p["video.nb_read_frames"].c_str());
  EXPECT_GE(frames, r.seconds * 30 - 2) << "captured " << captured;
  EXPECT_LE(frames, captured * 30 + 2) << "captured " << captured;
  // The object's own count of frames passed must equal what a decoder finds in the file, which
  // ties NumNotDropped to the recording and not just to the time.
  EXPECT_EQ(LONG(frames), passed);
  EXPECT_EQ(0, dropped);
  double audio = std::atof(p["audio.duration"].c_str());
  // Some containers give no duration for a single stream; the field then reads as 0 and the
  // duration of the whole file takes its place.
  if (audio == 0) audio = std::atof(p["format.duration"].c_str());
  EXPECT_GE(audio, r.seconds - 0.15);
  EXPECT_LE(audio, captured + 0.15);
  EXPECT_GT(Psnr(out, MakeBars(dir_->file(std::string(r.label) + "_bars.png"))), 30.0);
  // The virtual microphone delivers a 1000 Hz tone. The margin of 5 Hz allows for lossy audio
  // coding, while a wrong sample rate would shift the tone much further.
  EXPECT_NEAR(1000.0, ToneFrequency(out), 5.0);
}

const Recording kRecordings[] = {
    {"Mp4H264Aac", zrmmConvert_TargetFormat_ISO, true, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", "160x120", 10.0},
    {"Avi", zrmmConvert_TargetFormat_Avi, false, "avi", "rawvideo", "pcm_s16le", "160x120", 3.0},
    {"Wmv", zrmmConvert_TargetFormat_WMV, false, "asf", "wmv2", "wmav2", "320x240", 3.0},
};

// The label becomes the last part of the test name, so a single format can be run with a filter
// such as Targets/CaptureRecordTest.RecordsTheVirtualDevices/Avi.
INSTANTIATE_TEST_SUITE_P(Targets, CaptureRecordTest, ::testing::ValuesIn(kRecordings),
                         [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.label); });

// ---- the capture control ----

const std::map<DISPID, const char*> kCaptureCtrlEvents = {
    {DISPID_zrmmCtrl_Click, "Click"},         {DISPID_zrmmCtrl_DblClick, "DblClick"},
    {DISPID_zrmmCtrl_KeyDown, "KeyDown"},     {DISPID_zrmmCtrl_KeyPress, "KeyPress"},
    {DISPID_zrmmCtrl_KeyUp, "KeyUp"},         {DISPID_zrmmCtrl_MouseDown, "MouseDown"},
    {DISPID_zrmmCtrl_MouseMove, "MouseMove"}, {DISPID_zrmmCtrl_MouseUp, "MouseUp"},
    {DISPID_zrmmCaptureCtrl_Started, "Started"},
    {DISPID_zrmmCaptureCtrl_Complete, "Complete"},
    {DISPID_zrmmCaptureCtrl_ErrorAbort, "ErrorAbort"},
    {DISPID_zrmmCaptureCtrl_Progress, "Progress"},
    {DISPID_zrmmCaptureCtrl_Resize, "Resize"},
    {DISPID_zrmmCaptureCtrl_MediaEvent, "MediaEvent"},
    {DISPID_zrmmCaptureCtrl_RestartApplication, "RestartApplication"}};

// The control by its ProgID in a test container's window (offscreen), the capture object inside.
class CaptureCtrlTest : public CaptureTest {
 protected:
  // The windows are drawn only with the UI layer up: for a picture (ZR_SCREENS_DIR), not in the
  // thread-sanitized runs.
  static void SetUpTestSuite() {
    // The runtime comes up before the drawing layer and goes down after it. Without the
    // environment variable the UI layer is neither started nor shut down, and the control is
    // tested without being drawn.
    CaptureTest::SetUpTestSuite();
    if (getenv("ZR_SCREENS_DIR")) {
      ASSERT_TRUE(zr::ui::Initialize());
    }
  }
  static void TearDownTestSuite() {
    if (getenv("ZR_SCREENS_DIR")) zr::ui::Shutdown();
    CaptureTest::TearDownTestSuite();
  }
  void SetUp() override {
    CaptureTest::SetUp();
    host_.window = CreateWindowW(u"CaptureTestClient", u"form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host_.window);
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmCaptureCtrl", &clsid));
    // The ProgID used by forms and the class identifier used by compiled clients have to lead to
    // the same control.
    ASSERT_EQ(CLSID_zrmmCaptureCtrl, clsid);
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmCaptureCtrl),
                                     reinterpret_cast<void**>(&ctrl_)));
    CComQIPtr<IConnectionPointContainer> cpc(ctrl_);
    CComPtr<IConnectionPoint> events, notify;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID__IzrmmCaptureCtrlEvents, &events));
    // The sink and the container are members of the fixture and not objects on the heap, so the
    // control has to be gone before the fixture is destroyed; TearDown sees to that.
    ASSERT_EQ(S_OK, events->Advise(static_cast<IDispatch*>(&sink_), &cookie));
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(IID_IPropertyNotifySink, &notify));
    ASSERT_EQ(S_OK, notify->Advise(static_cast<IPropertyNotifySink*>(&host_), &cookie));
  }
  // Closing ends the in-place activation, and clearing the site makes the control give up its
  // pointer to host_. Only then is the reference released and the parent window destroyed, as the
  // control's own window lies inside it. The base class comes last because it destroys what SetUp
  // made first.
  void TearDown() override {
    if (ctrl_) {
      CComQIPtr<IOleObject> ole(ctrl_);
      ole->Close(OLECLOSE_NOSAVE);
      ole->SetClientSite(nullptr);
      ctrl_.Release();
    }
    if (host_.window) DestroyWindow(host_.window);
    CaptureTest::TearDown();
  }
  // Kept apart from Activate so that a test can have a site with its ambient properties but no
  // window. A test for design time sets host_.userMode before this call.
  void SetSite() {
    CComQIPtr<IOleObject> ole(ctrl_);
    ASSERT_EQ(S_OK, ole->SetClientSite(&host_));
  }
  // Uses host_.pos as the position of the control, so a test that needs a certain size sets it
  // beforehand. DoVerb needs the site, which is why that is set first.
  void Activate() {
    SetSite();
    CComQIPtr<IOleObject> ole(ctrl_);
    ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &host_, 0, host_.window, &host_.pos));
    ASSERT_TRUE(IsWindow(Window()));
  }
  // Reaches through the interface into the class behind it, which works only because the control
  // lives in the same process and is built from the same headers. There is no window before
  // Activate.
  HWND Window() { return static_cast<CzrmmCaptureCtrl*>(ctrl_.p)->m_hWnd; }
  // The pointer is lent without a reference of its own, so callers must not release it. Reading
  // through it shows what has really reached the capture object, past the control's own checks.
  IzrmmCapture* Inner() { return static_cast<CzrmmCaptureCtrl*>(ctrl_.p)->m_inner; }
  // Empties the sink as it reads, so that each call returns only what was fired since the one
  // before. Tests also call it just to drop events from their preparation.
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> e;
    e.swap(sink_.events);
    return e;
  }

  // The map turns event numbers into names, and an event is kept as one line of text with its
  // arguments behind the name, such as "MouseDown 1 0 25 10".
  ctrltest::EventSink sink_{DIID__IzrmmCaptureCtrlEvents, kCaptureCtrlEvents};
  ctrltest::Container host_;
  CComPtr<IzrmmCaptureCtrl> ctrl_;
};

using Strings = std::vector<std::string>;

std::string ErrorText() {
  CComPtr<IErrorInfo> info;
  // GetErrorInfo takes the error object away from the thread, so the text can be fetched once per
  // failure. A second call without a new error gives an empty string.
  if (GetErrorInfo(0, &info) != S_OK || !info) return "";
  CComBSTR text;
  info->GetDescription(&text);
  return Narrow(text);
}

TEST_F(CaptureCtrlTest, InterfacesDefaultsAndOwnSetters) {
  for (const IID* iid : {&__uuidof(IzrmmCaptureCtrl1), &__uuidof(IzrmmCaptureCtrl9), &IID_IViewObjectEx,
                         &IID_IOleInPlaceObjectWindowless, &IID_IPersistStreamInit, &IID_IPersistPropertyBag,
                         &IID_IPersistStorage, &IID_IQuickActivate, &IID_IDataObject, &IID_IRunnableObject,
                         &IID_IOleLink, &IID_IProvideClassInfo2, &__uuidof(IzrmmObjectWrapper)}) {
    CComPtr<IUnknown> p;
    EXPECT_EQ(S_OK, ctrl_->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
  }
  CComQIPtr<ISupportErrorInfo> support(ctrl_);
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(__uuidof(IzrmmCaptureCtrl5)));
  // Error information is promised for the control's own interfaces only. S_FALSE is a success
  // code, so the exact value has to be compared.
  EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(__uuidof(IzrmmCapture)));
  CComQIPtr<IzrmmObjectWrapper> wrapper(ctrl_);
  CComPtr<IUnknown> wrapped;
  EXPECT_EQ(E_POINTER, wrapper->GetWrappedObject(nullptr));
  ASSERT_EQ(S_OK, wrapper->GetWrappedObject(&wrapped));
  EXPECT_TRUE(CComQIPtr<IzrmmCapture>(wrapped));
  EXPECT_EQ(E_NOTIMPL, wrapper->SetWrappedObject(nullptr));

  zrmmScaleMode mode{};
  EXPECT_EQ(S_OK, ctrl_->get_ScaleMode(&mode));
  EXPECT_EQ(zrmmPixels, mode);
  // Starts with a value other than the default, so the check below fails if the getter leaves the
  // variable untouched.
  zrmmMousePointer pointer = zrmmCustom;
  EXPECT_EQ(S_OK, ctrl_->get_MousePointer(&pointer));
  EXPECT_EQ(zrmmDefault, pointer);
  EXPECT_EQ(E_POINTER, ctrl_->get_MousePointer(nullptr));
  EXPECT_EQ(E_POINTER, ctrl_->get_Appearance(nullptr));
  EXPECT_EQ(E_POINTER, ctrl_->get_BorderStyle(nullptr));
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_MousePointer(zrmmMousePointer(16)));
  EXPECT_EQ(S_OK, ctrl_->put_MousePointer(zrmmCustom));
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_ScaleMode(zrmmScaleMode(8)));
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_Appearance(zrmmAppearance(2)));
  EXPECT_EQ(E_INVALIDARG, ctrl_->put_BorderStyle(zrmmBorderStyle(-1)));
  // Setting one edge of the scale by hand switches the mode to user units, although the mode
  // itself was never assigned.
  EXPECT_EQ(S_OK, ctrl_->put_ScaleLeft(10.0f));
  EXPECT_EQ(S_OK, ctrl_->get_ScaleMode(&mode));
  EXPECT_EQ(zrmmUser, mode);

  // The forwarded members answer as the object does, with the control's error information.
  EXPECT_EQ(S_OK, ctrl_->put_FrameRate(25.0));
  double rate = 0;
  EXPECT_EQ(S_OK, Inner()->get_FrameRate(&rate));
  EXPECT_DOUBLE_EQ(25.0, rate);
  double inner = Inner()->put_FrameRate(-1.0);
  // A value the inner object refuses must come back from the control with the same error code, not
  // a general one.
  EXPECT_EQ(HRESULT(inner), ctrl_->put_FrameRate(-1.0));
}

TEST_F(CaptureCtrlTest, DesignTimeRefusesReadsButNotSettersOrSavedProperties) {
  host_.userMode = CComVariant(false);
  SetSite();
  VARIANT_BOOL preview = VARIANT_TRUE;
  EXPECT_EQ(CTL_E_GETNOTSUPPORTED, ctrl_->get_Preview(&preview));
  // The refusal comes before the pointer is looked at: even a null pointer gives
  // CTL_E_GETNOTSUPPORTED and not E_POINTER.
  EXPECT_EQ(HRESULT(CTL_E_GETNOTSUPPORTED), ctrl_->get_State(nullptr));
  zrmmSizeMode size{};
  EXPECT_EQ(S_OK, ctrl_->get_VideoWindowSizeMode(&size));
  VARIANT_BOOL autoSize = VARIANT_TRUE;
  EXPECT_EQ(S_OK, ctrl_->get_AutoSize(&autoSize));
  EXPECT_EQ(S_OK, ctrl_->put_TimeLimit(5.0));
  double limit = 0;
  // Read from the inner object, because the control itself would refuse this getter at design
  // time. It shows that the setter went through.
  Inner()->get_TimeLimit(&limit);
  EXPECT_DOUBLE_EQ(5.0, limit);
  // The same getter works as soon as the container reports run time. The site is not set again, so
  // the control must not hold on to the mode it found earlier.
  host_.userMode = CComVariant(true);
  EXPECT_EQ(S_OK, ctrl_->get_Preview(&preview));
}

TEST_F(CaptureCtrlTest, SavedPropertiesRunTheChangeProtocolAndComeBack) {
  SetSite();
  host_.changed.clear();
  EXPECT_EQ(S_OK, ctrl_->put_AutoSize(VARIANT_FALSE));
  EXPECT_EQ(S_OK, ctrl_->put_VideoWindowSizeMode(zrmmStretch));
  // These are the identifiers of AutoSize and VideoWindowSizeMode in the order of the two calls,
  // the same numbers that NamesTakeTheControlsIdentifiers expects.
  EXPECT_EQ((std::vector<DISPID>{62, 37}), host_.changed);
  host_.refuseEdit = true;
  // When the container denies the edit, the setter answers S_FALSE, which is not a failure code,
  // and changes nothing: the mode read below is still zrmmStretch.
  EXPECT_EQ(S_FALSE, ctrl_->put_VideoWindowSizeMode(zrmmFit));
  EXPECT_EQ(S_FALSE, ctrl_->put_ScaleMode(zrmmTwips));
  host_.refuseEdit = false;
  zrmmSizeMode size{};
  Inner()->get_VideoWindowSizeMode(&size);
  EXPECT_EQ(zrmmStretch, size);
  ASSERT_EQ(S_OK, ctrl_->put_ScaleMode(zrmmInches));

  ctrltest::MapBag bag;
  CComQIPtr<IPersistPropertyBag> save(ctrl_);
  ASSERT_EQ(S_OK, save->Save(&bag, TRUE, TRUE));
  // The bag may hold the value in another type, so it is converted before the boolean member is
  // read.
  EXPECT_EQ(S_OK, bag.values[u"AutoSize"].ChangeType(VT_BOOL));
  EXPECT_EQ(VARIANT_FALSE, bag.values[u"AutoSize"].boolVal);
  EXPECT_EQ(LONG(zrmmStretch), bag.values[u"VideoWindowSizeMode"].lVal);
  EXPECT_EQ(0u, bag.values.count(u"FrameRate")) << "no other capture setting is saved";

  CComPtr<IzrmmCaptureCtrl> other;
  ASSERT_EQ(S_OK, other.CoCreateInstance(CLSID_zrmmCaptureCtrl));
  CComQIPtr<IPersistPropertyBag> load(other);
  // A second control reads the same bag, so the values checked below can only come from what was
  // saved.
  ASSERT_EQ(S_OK, load->Load(&bag, nullptr));
  VARIANT_BOOL autoSize = VARIANT_TRUE;
  other->get_AutoSize(&autoSize);
  EXPECT_EQ(VARIANT_FALSE, autoSize);
  other->get_VideoWindowSizeMode(&size);
  EXPECT_EQ(zrmmStretch, size);
  zrmmScaleMode mode{};
  other->get_ScaleMode(&mode);
  EXPECT_EQ(zrmmInches, mode);
}

TEST_F(CaptureCtrlTest, ScaleUnitsMouseAndNotifications) {
  host_.pos = RECT{0, 0, 200, 100};
  Activate();
  RECT client{};
  GetClientRect(Window(), &client);
  ASSERT_EQ(200, client.right);
  // Drops whatever activation has fired, so that the lists compared below hold only the events of
  // this test.
  TakeEvents();

  // User units: 0..100 over 200 pixels; a press at pixel 50 is at 25.
  ASSERT_EQ(S_OK, ctrl_->put_ScaleLeft(0.0f));
  // 100 units over 200 pixels make two pixels a unit. Only the horizontal scale is changed, so y
  // stays in pixels: the point (50, 10) is reported as 25 10, and x = 300 as 150.
  ASSERT_EQ(S_OK, ctrl_->put_ScaleWidth(100.0f));
  SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
  SendMessageW(Window(), WM_LBUTTONUP, 0, MAKELPARAM(50, 10));
  SendMessageW(Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  SendMessageW(Window(), WM_RBUTTONUP, 0, MAKELPARAM(300, 10));  // released outside: no Click
  SendMessageW(Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageW(Window(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  Strings events = TakeEvents();
  const Strings expected = {"MouseDown 1 0 25 10", "MouseUp 1 0 25 10", "Click",   "MouseDown 2 0 5 10",
                            "MouseUp 2 0 150 10",  "DblClick",          "MouseUp 1 0 5 10"};
  EXPECT_EQ(expected, events);
  // Twice as wide: the unit stays, the extent follows.
  SetWindowPos(Window(), nullptr, 0, 0, 400, 100, SWP_NOZORDER | SWP_NOMOVE);
  float width = 0;
  ASSERT_EQ(S_OK, ctrl_->get_ScaleWidth(&width));
  // 400 pixels at two pixels a unit.
  EXPECT_FLOAT_EQ(200.0f, width);
  EXPECT_EQ(Strings{"Resize"}, TakeEvents());

  // A size the window cannot have is refused with the error information, nothing else done.
  ASSERT_EQ(S_OK, ctrl_->put_ScaleMode(zrmmPixels));
  // 3.0e10 lies above 2147483647, the largest 32-bit signed number, so the conversion from float
  // is refused before any window is moved.
  EXPECT_EQ(CTL_E_OVERFLOW, ctrl_->SetVideoWindowPos(0, 0, 3.0e10f, 10));
  EXPECT_EQ("Overflow in converting float to long/int", ErrorText());

  // The capture object's notifications.
  zrmmMediaEvent media{zrmmEC_BUILT, 7, 8};
  // The test plays the part of the capture object and sends its messages to the control directly,
  // so no recording is needed to see them turned into events. SendMessageW returns only after the
  // message is handled, which keeps the local media record valid for as long as the control reads
  // it.
  const UINT kNotify = zrmm::kInnerObjectNotify;
  SendMessageW(Window(), kNotify, zrmmCapture_Notify_Started, 0);
  SendMessageW(Window(), kNotify, zrmmCapture_Notify_Progress, 1500);
  SendMessageW(Window(), kNotify, zrmmCapture_Notify_MediaEvent, 0);  // no record: nothing
  SendMessageW(Window(), kNotify, zrmmCapture_Notify_MediaEvent, reinterpret_cast<LPARAM>(&media));
  SendMessageW(Window(), kNotify, zrmmCapture_Notify_ErrorAbort, LPARAM(E_FAIL));
  SendMessageW(Window(), kNotify, zrmmCapture_Notify_RestartApplication, 0);
  SendMessageW(Window(), kNotify, 6, 0);  // unknown: nothing
  SendMessageW(Window(), kNotify, zrmmCapture_Notify_Complete, 0);
  const Strings notified = {"Started",
                            "Progress 1500",
                            "MediaEvent " + std::to_string(zrmmEC_BUILT) + " 7 8",
                            "ErrorAbort " + std::to_string(int(E_FAIL)),
                            "RestartApplication",
                            "Complete"};
  EXPECT_EQ(notified, TakeEvents());

  // Twips at the screen's resolution.
  ASSERT_EQ(S_OK, ctrl_->put_ScaleMode(zrmmTwips));
  SendMessageW(Window(), WM_MOUSEMOVE, 0, MAKELPARAM(96, 0));
  const double dpi = CVornScaleMode<CzrmmCaptureCtrl, CLSID_zrmmCaptureCtrl>::ScreenDpi(false);
  // An inch has 1440 twips, so 96 pixels are 1440 twips at 96 dpi and 720 at 192. The expected
  // number is worked out from the screen's real resolution, since the test machine may have
  // another one. The y position is 0 and so needs no second resolution.
  EXPECT_EQ(Strings{"MouseMove 0 0 " + std::to_string(int(96 * 1440 / dpi)) + " 0"}, TakeEvents());
}

TEST_F(CaptureCtrlTest, NamesTakeTheControlsIdentifiers) {
  CComQIPtr<IDispatch> script(ctrl_);
  // A client compiled against the control calls these members by number, so a changed number would
  // break it even though the name still resolves. The numbers are the control's own and are listed
  // here as fixed values for that reason.
  const std::pair<const char16_t*, DISPID> cases[] = {
      {u"BackColor", DISPID_BACKCOLOR}, {u"StartCapture", 1},   {u"VideoDevices", 16},
      {u"VideoInputs", 17},             {u"CaptureTime", 28},   {u"PreviewSource", 30},
      {u"CapturePicture", 34},          {u"VideoWindowSizeMode", 37}, {u"ResetTarget", 56},
      {u"ScaleMode", 61},               {u"AutoSize", 62},      {u"PauseCapture", 63},
      {u"SetVideoWindowPos", 81},       {u"IndexMode", 111},    {u"PreviewVideoProcessors", 113}};
  for (auto [name, id] : cases) {
    DISPID found = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(S_OK, script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found)) << Narrow(name);
    EXPECT_EQ(id, found) << Narrow(name);
  }
  // These members exist on the capture object but not on the control, which provides the window
  // and receives the notifications itself. A script must not find them.
  for (const char16_t* absent : {u"VideoWindowFrame", u"SetNotifyWindow"}) {
    DISPID found = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(absent)};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found));
  }
  // Scaled through the dispatch interface too: an R4 in twips.
  ASSERT_EQ(S_OK, ctrl_->put_ScaleMode(zrmmTwips));
  EXPECT_EQ(VT_R4, Get(script, u"ScaleWidth").vt);
}

// As a form records: the control in place, the virtual devices chosen by name through its
// dispatch interface, a short clip whose events arrive through the control.
TEST_F(CaptureCtrlTest, RecordsAShortClipInsideItsWindow) {
  // Activation comes first, because the preview has to be given the control's window, and that
  // exists only from here on.
  Activate();
  CComQIPtr<IDispatch> script(ctrl_);
  SelectByFriendlyName(script, u"VideoDevices", u"ZR Virtual Video Capture");
  SelectByFriendlyName(script, u"AudioDevices", u"ZR Virtual Audio Capture");
  std::string out = dir_->file("control.avi");
  Put(script, u"TargetFile", CComVariant(Wide(out).c_str()));
  Put(script, u"FrameRate", CComVariant(30.0));
  Put(script, u"Preview", CComVariant(true));
  // The preview shows in the control's window.
  CComPtr<IUnknown> renderer;
  ASSERT_EQ(S_OK, ctrl_->GetSubObject(zrmmCapture_Object_VideoRenderer, &renderer));
  CComQIPtr<IVideoWindow> video(renderer);
  ASSERT_TRUE(video);
  OAHWND owner = 0;
  ASSERT_EQ(S_OK, video->get_Owner(&owner));
  // The renderer's window belongs to the control and not to the container's form, so the preview
  // moves and disappears with the control.
  EXPECT_EQ(Window(), reinterpret_cast<HWND>(owner));
  float width = AsDouble(Get(script, u"VideoWidth"));
  // The width is in the scale units of the control, which are pixels by default, so it equals the
  // width of the device's picture.
  EXPECT_FLOAT_EQ(160.0f, width);
  // Switching on the preview builds a graph of its own and fires events for it. They are dropped
  // so that the single BUILT event below is the one of the recording.
  TakeEvents();
  Call(script, u"StartCapture", {CComVariant(LONG(zrmmCapture_Mode_VideoAndAudio))});
  PumpFor(1.0);
  // A picture of the form with the control previewing, when asked for (ZR_SCREENS_DIR=folder).
  if (const char* folder = getenv("ZR_SCREENS_DIR")) {
    RedrawWindow(host_.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    std::string png = std::string(folder) + "/capture_ctrl.png";
    EXPECT_TRUE(zr::ui::SaveWindowImage(host_.window, png.c_str()));
  }
  // No messages are pumped between this call and the reading of the events, so Complete must have
  // been fired by the time StopCapture returns.
  Call(script, u"StopCapture");
  Strings events = TakeEvents();
  EXPECT_EQ(1, std::count(events.begin(), events.end(), std::string("Started")));
  EXPECT_EQ(1, std::count(events.begin(), events.end(), std::string("Complete")));
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "MediaEvent " + std::to_string(zrmmEC_BUILT) + " 0 0"));
  Put(script, u"Preview", CComVariant(false));
  auto p = Probe(out);
  EXPECT_EQ("avi", p["format.format_name"]);
  EXPECT_EQ("160", p["video.width"]);
  // The clip ends by a call and not by a time limit, so its length depends on when the stop takes
  // effect. The margins of 4 frames and 0.2 s allow for that.
  EXPECT_NEAR(30.0, std::atof(p["video.nb_read_frames"].c_str()), 4);
  EXPECT_EQ("pcm_s16le", p["audio.codec_name"]);
  double audio = std::atof(p["audio.duration"].c_str());
  if (audio == 0) audio = std::atof(p["format.duration"].c_str());
  EXPECT_NEAR(1.0, audio, 0.2);
}

}  // namespace
