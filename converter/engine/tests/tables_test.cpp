// The engine's tables and the notification window, without the library: the target-format table
// walked row by row, the device map and the offered set's order; the media file filters; the
// window's reservations, its code-to-message mapping, broadcasts and ticks on the manual clock;
// the numbered log names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/exception.h"
#include "engine/converter.h"
#include "engine/media_file_filters.h"
#include "engine/notification_target_wnd.h"
#include "engine/target_formats.h"
#include "text/message_catalogue.h"
#include "zr_test.h"
#include "message_pump.h"

namespace {

// ---- target formats ----

struct Row {
  INT32 id;
  const char* name;
  const char* extensions;  // "video/audio/mixed"
  // The mask is compared as a whole, so a bit added to or dropped from a format in the engine has
  // to be changed here too.
  INT32 capabilities;
  INT32 libraryFormat;     // what the converter hands the library
};

// The id is the key, since 6 and 22 share the name MP3. Ids up to 1000 map to themselves in the
// last column. Those above 1000 are devices and map to an ordinary format, so 1012 gives 0 (AVI)
// and 1016 gives 20 (MP4).
const Row kRows[] = {
    {0, "AVI", "avi/avi/avi", 0x03E, 0},
    {7, "DVSD-AVI", "avi/avi/avi", 0x00C, 7},
    {12, "OGG", "ogg/ogg/ogg", 0x03E, 12},
    {13, "DVSD-OGG", "ogg/ogg/ogg", 0x00C, 13},
    {9, "WMV (Custom Codecs - Vorn Mux)", "asf/asf/asf", 0x12E, 9},
    {8, "WMV (Windows Media Codecs - Vorn Mux)", "wmv/wma/wmv", 0x10E, 8},
    {1, "WMV (Windows Media Codecs)", "wmv/wma/wmv", 0x10C, 1},
    {2, "WAVE", "/wav/", 0x022, 2},
    {6, "MP3", "/mp3/", 0x002, 6},
    {22, "MP3", "/mp3/", 0x002, 22},
    {16, "Vorn MP3", "/mp3/", 0x002, 16},
    {4, "DICOM", "dic//", 0x004, 4},
    {14, "MPEG1 System", "mpg/mpg/mpg", 0x06C, 14},
    {15, "MPEG2 Program", "mpg/mpg/mpg", 0x06C, 15},
    {23, "MPEG2 Transport", "mpg/mpg/mpg", 0x06C, 23},
    {10, "Still Images", "//", 0x204, 10},
    {20, "MP4 (H264\\MPEG4)", "m4v/m4a/mp4", 0x0AE, 20},
    {24, "FLV", "flv/flv/flv", 0x86E, 24},
    {25, "Flash (FLV)", "flv/flv/flv", 0x80E, 25},
    {26, "Flash HD (MP4)", "f4v/f4v/f4v", 0x80E, 26},
    {11, "Using Source's Encoding", "mpg/mpg/mpg", 0x00E, 11},
    {1001, "SmartPhones (WMV)", "wmv/wma/wmv", 0x10E, 8},
    {1002, "SmartPhones (MPEG4 - Large Display)", "mp4/mp4/mp4", 0x06E, 20},
    {1003, "SmartPhones (MPEG4 - Small Display)", "mp4/mp4/mp4", 0x06E, 20},
    {1004, "SmartPhones (3GP)", "3gp/3gp/3gp", 0x06E, 20},
    {1011, "PSP", "m4v/m4a/mp4", 0x068, 20},
    {1005, "iPod", "m4v/m4a/mp4", 0x06E, 20},
    {1006, "iPad", "m4v/m4a/mp4", 0x06E, 20},
    {1007, "Android", "m4v/m4a/mp4", 0x06E, 20},
    {1017, "myVU", "m4v/m4a/mp4", 0x06E, 20},
    {1008, "iPhone", "m4v/m4a/mp4", 0x06E, 20},
    {1009, "iPhone 4", "m4v/m4a/mp4", 0x06E, 20},
    {1010, "BlackBerry", "m4v/m4a/mp4", 0x06E, 20},
    {1012, "ZEN (AVI)", "avi/avi/avi", 0x07C, 0},
    {1013, "ZEN (WMV)", "wmv/wma/wmv", 0x10E, 8},
    {1014, "Zune", "wmv/wma/wmv", 0x10E, 8},
    {1015, "Windows Phone 7 (Windows Media)", "wmv/wma/wmv", 0x10E, 8},
    {1016, "Windows Phone 7 (H264/AAC)", "m4v/m4a/mp4", 0x06E, 20},
    {30, "MXF", "mxf/mxf/mxf", 0x0AE, 30},
    {31, "DVSD-MXF", "mxf/mxf/mxf", 0x00C, 31},
};

// Joins the three extensions in the form used by kRows. An empty part keeps its slash, so an
// audio-only format reads "/wav/" and one with no extensions reads "//".
std::string Extensions(const CZRTargetFormat& f) {
  return std::string(f.GetVideoExtension()) + "/" + std::string(f.GetAudioExtension()) + "/" +
         std::string(f.GetMixedExtension());
}

TEST(TargetFormatTable, EveryRow) {
  SmartPtr<CZRConverterTargetFormats> formats(new CZRConverterTargetFormats);
  // The loop below only proves that the listed rows exist. The count catches a format that was
  // added to the engine's table but not to kRows.
  EXPECT_EQ(formats->GetTable().GetCount(), static_cast<int>(std::size(kRows)));
  EXPECT_EQ(formats->GetCount(), 0);  // nothing offered yet
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.id);
    SmartPtr<CZRTargetFormat> f;
    // ASSERT rather than EXPECT, because f is dereferenced in the following checks and a failed
    // lookup must end the test here.
    ASSERT_TRUE(formats->LookupTable(r.id, f));
    EXPECT_STREQ(f->GetName(), r.name);
    EXPECT_EQ(Extensions(*f), r.extensions);
    EXPECT_EQ(f->GetCapabilities(), r.capabilities);
    // An ordinary id comes back unchanged, while a device id is replaced by the format that stands
    // behind it.
    EXPECT_EQ(formats->MapToLibraryFormat(r.id), r.libraryFormat);
    EXPECT_EQ(formats->IsDeviceFormat(r.id), r.id > 1000);
    // A row with default compressors has a default bit.
    if (!f->GetDefaultVideoCompressor().IsEmpty()) EXPECT_TRUE(f->HasFlag0x40Or0x80()) << r.name;
  }
}

TEST(TargetFormatTable, EdgeCases) {
  SmartPtr<CZRConverterTargetFormats> formats(new CZRConverterTargetFormats);
  SmartPtr<CZRTargetFormat> mp4, wave, mp3, mp3Short, zen;
  ASSERT_TRUE(formats->LookupTable(20, mp4));
  // The flags are "has video" and "has audio": both give the mixed extension, one gives its own,
  // and neither gives the literal "unknown".
  EXPECT_STREQ(mp4->GetExtension(true, true), "mp4");
  EXPECT_STREQ(mp4->GetExtension(true, false), "m4v");
  EXPECT_STREQ(mp4->GetExtension(false, true), "m4a");
  EXPECT_STREQ(mp4->GetExtension(false, false), "unknown");
  EXPECT_STREQ(mp4->GetDefaultAudioCompressor(),
               "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}");
  EXPECT_STREQ(mp4->GetDefaultVideoCompressor(),
               "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG4 Encoder (2.0)");
  ASSERT_TRUE(formats->LookupTable(2, wave));
  // A format that has no video extension answers with an empty string here, not with "unknown",
  // which is kept for the case of no streams at all.
  EXPECT_STREQ(wave->GetExtension(true, false), "");
  ASSERT_TRUE(formats->LookupTable(6, mp3));
  ASSERT_TRUE(formats->LookupTable(22, mp3Short));
  // The two MP3 entries cannot be told apart by name. IsShortForm separates id 22 from id 6.
  EXPECT_STREQ(mp3->GetName(), mp3Short->GetName());
  EXPECT_FALSE(mp3->IsShortForm());
  EXPECT_TRUE(mp3Short->IsShortForm());
  ASSERT_TRUE(formats->LookupTable(1012, zen));
  EXPECT_STREQ(zen->GetDefaultAudioCompressor(), "@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\85MPEG Layer-3");
  EXPECT_TRUE(zen->HasFlag0x10());

  try {
    // Id 5 is not in the table, so selecting it must throw with the catalogue's text 134. Reaching
    // the next line means that nothing was thrown.
    formats->SelectFormat(5);
    ADD_FAILURE() << "format 5 offered";
  } catch (const CZRInvalidArgumentException& e) {
    EXPECT_STREQ(e.GetMessage(), GetMessageText(134));
  }
  SmartPtr<CZRTargetFormat> zune;
  // Lookup searches the offered set only. Zune is in the table from the start, but is found here
  // only after SelectFormat has offered it.
  EXPECT_FALSE(formats->Lookup(1014, zune));
  formats->SelectFormat(1014);
  ASSERT_TRUE(formats->Lookup(1014, zune));
  EXPECT_STREQ(zune->GetName(), "Zune");
  SmartPtr<CZRTargetFormat> shared;
  formats->LookupTable(1014, shared);
  EXPECT_EQ(shared.Get(), zune.Get());  // one record for table and offered set

  // Starts at -1 so that the 0 expected for id 1012 is known to have been written by the call.
  INT32 library = -1;
  // 1000 and 1018 lie just outside the device ids, which run from 1001 to 1017.
  EXPECT_FALSE(formats->IsDeviceFormat(1000));
  EXPECT_FALSE(formats->IsDeviceFormat(1018));
  EXPECT_TRUE(formats->GetLibraryFormat(1012, library));
  EXPECT_EQ(library, 0);
  EXPECT_TRUE(formats->GetLibraryFormat(1016, library));
  EXPECT_EQ(library, 20);
  // False means "not a device format", not "unknown format": 24 is in the table, and
  // MapToLibraryFormat returns it unchanged.
  EXPECT_FALSE(formats->GetLibraryFormat(24, library));
}

// The offered set is walked bucket by bucket ((id / 16) mod 257), the newest entry of a bucket
// first: the first entry is the fallback of a new target format.
TEST(TargetFormatTable, OfferedOrder) {
  SmartPtr<CZRConverterTargetFormats> formats(new CZRConverterTargetFormats);
  // The ids are offered out of order on purpose, so that the expected sequence can come only from
  // the buckets and not from the order of insertion or of the numbers.
  for (INT32 id : {1005, 20, 0, 2, 1014, 1016, 24}) formats->SelectFormat(id);
  // Were 20 removed and inserted anew, it would become the newest entry of bucket 1 and come out
  // before 24.
  formats->SelectFormat(20);  // again: replaced in place
  std::vector<INT32> ids;
  // GetNextFormat moves pos on and leaves it null after the last entry, which ends the loop.
  for (POSITION pos = formats->GetStartPosition(); pos;) {
    INT32 id = 0;
    SmartPtr<CZRTargetFormat> f;
    formats->GetNextFormat(pos, id, f);
    ids.push_back(id);
  }
  // Buckets: 0 and 2 -> 0 (2 inserted later, so first); 20 and 24 -> 1; 1005 -> 62; 1014 and
  // 1016 -> 63.
  EXPECT_EQ(ids, (std::vector<INT32>{2, 0, 24, 20, 1005, 1016, 1014}));
}

// ---- media file filters ----

TEST(MediaFileFilters, List) {
  CStringList list;
  BuildMediaFileFilterList(list);
  // Filters 0 to 29 make 30 entries, and the "All Files" entry at the tail makes 31.
  ASSERT_EQ(list.GetCount(), 31);
  EXPECT_EQ(CString(list.GetHead()).Find("All Supported Media Files|*.avi;*.qt;"), 0);
  // Matroska and WebM, which the Matroska splitter opens, are among them.
  EXPECT_GE((CString(list.GetHead()) + ";").Find(";*.mkv;"), 0);
  // The semicolon added to the list lets its last pattern match as well, and the one in front of
  // the searched text keeps it from matching the end of a longer pattern.
  EXPECT_GE((CString(list.GetHead()) + ";").Find(";*.webm;"), 0);
  // So are DVD images.
  EXPECT_GE((CString(list.GetHead()) + ";").Find(";*.iso;"), 0);
  // The tail carries the double bar that closes an MFC-style filter string, so this entry has to
  // stay last.
  EXPECT_STREQ(list.GetTail(), "All Files (*.*)|*.*||");
  // The label shows *.ifo, but the pattern is narrowed to video_ts.ifo, so other .ifo files are
  // not listed under this type.
  EXPECT_STREQ(GetMediaFilterText(19), "DVD Video File (*.ifo;*.iso)|video_ts.ifo;*.iso");
  EXPECT_STREQ(GetMediaFilterText(29), "FLV Files (*.flv)|*.flv");
  EXPECT_THROW(GetMediaFilterText(30), CZRInvalidArgumentException);
  EXPECT_THROW(GetMediaFilterText(-1), CZRInvalidArgumentException);
  // Every type's patterns are among the all-supported ones.
  CString all = GetMediaFilterText(0);
  // Keeps what follows the bar, the patterns without the label. With a semicolon added, each
  // pattern ends in one.
  CString patterns = all.Mid(all.Find('|') + 1) + ";";
  // Starts at 1 because entry 0 is the all-supported list itself.
  for (int id = 1; id < ZR_MEDIA_FILTER_COUNT; ++id) {
    CString entry = GetMediaFilterText(id);
    CString own = entry.Mid(entry.Find('|') + 1) + ";";
    int start = 0;
    // Cuts out one pattern at a time with its semicolon. For "video_ts.ifo;*.iso;" the first
    // semicolon is at 12, so Mid(0, 13) gives "video_ts.ifo;" and the search goes on at 13.
    // Keeping the semicolon stops a short pattern from being found as the beginning of a longer
    // one.
    for (int semi; (semi = own.Find(';', start)) >= 0; start = semi + 1)
      EXPECT_GE(patterns.Find(own.Mid(start, semi - start + 1)), 0) << entry;
  }
}

// ---- the notification window ----

struct Seen {
  int id;
  // Progress or error code; stays 0 for messages of other kinds.
  INT32 value;
  // Param2 of the general messages that OnNotify picks out, otherwise 0.
  LONG_PTR object;
  std::string text;
};

// Stands in for a target or a subscriber. It copies what the tests need out of each message, so
// the checks can run after delivery without holding on to the message.
class Recorder : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject* subject, IMessage* message) override {
    // Messages from the window are expected to come without a subject.
    EXPECT_EQ(subject, nullptr);
    Seen s{message->GetId(), 0, 0, ""};
    // The id decides the message's concrete type, so each cast has to stay behind its id test.
    if (s.id == ZRMSG_NTW_CONVERT_PROGRESS) s.value = static_cast<CZRProgressMessage*>(message)->Progress;
    if (s.id == ZRMSG_NTW_CONVERT_ERROR || s.id == ZRMSG_NTW_CAPTURE_ERROR) {
      s.value = static_cast<CZRErrorMessage*>(message)->Code;
      s.text = static_cast<CZRErrorMessage*>(message)->Text;
    }
    if (s.id == ZRMSG_NTW_CONVERT_MEDIA_EVENT || s.id == ZRMSG_NTW_PLAY_ERROR || s.id == ZRMSG_NTW_PLAY_STATE_CHANGED)
      s.object = static_cast<CZRGeneralMessage*>(message)->Param2;
    seen.push_back(s);
    // Runs after the message is recorded, so a callback that unsubscribes this recorder does not
    // lose the record.
    if (then) then(message);
  }
  std::vector<Seen> seen;
  std::function<void(IMessage*)> then;
};

class TargetWndTest : public testing::Test {
 protected:
  // Drops the shared window and then delivers what is still pending. The body runs before clock_
  // is destroyed, so this last pumping still happens on the manual clock.
  ~TargetWndTest() override {
    CZRNotificationTargetWnd::ReleaseShared();
    zrtest::PumpMessages();
  }
  zrtest::ManualClockScope clock_;
};

TEST_F(TargetWndTest, WindowAndReservations) {
  SmartPtr<CZRNotificationTargetWnd> wnd = CZRNotificationTargetWnd::GetShared();
  ASSERT_FALSE(wnd.IsNull());
  EXPECT_EQ(CZRNotificationTargetWnd::GetShared().Get(), wnd.Get());
  char cls[64] = {};
  GetClassName(wnd->GetSafeHwnd(), cls, sizeof cls);
  EXPECT_STREQ(cls, "ZRNOTIFICATIONTARGETWND");
  EXPECT_FALSE(IsWindowVisible(wnd->GetSafeHwnd()));

  SmartPtr<Recorder> a(new Recorder), b(new Recorder);
  // Later counts are compared with this one, because the shared slot and the local pointer already
  // hold references.
  LONG uses = wnd->GetRefCount();
  // The offset is shared by the ranges.
  EXPECT_EQ(wnd->RegisterTarget(a, ZR_NTW_CONVERT_BASE), 1279u);
  // The numbers are 256 apart: 255 for the size of a range, plus one for the shared offset, which
  // moved on with the first registration.
  EXPECT_EQ(wnd->RegisterTarget(b, ZR_NTW_PLAY_BASE), 1535u);
  // Each bound number holds a reference on the window, so the window outlives its callers while a
  // target is registered.
  EXPECT_EQ(wnd->GetRefCount(), uses + 2);
  EXPECT_EQ(wnd->GetTarget(1279), a.Get());
  wnd->UnregisterTarget(1279);
  wnd->UnregisterTarget(1279);  // unbound: nothing
  // Only one reference was given back, although 1279 was unregistered twice.
  EXPECT_EQ(wnd->GetRefCount(), uses + 1);
  wnd->UnregisterTarget(1535);

  // A full range refuses after 510 tries and binds nothing.
  for (UINT i = 0; i < ZR_NTW_RANGE_SIZE; ++i) wnd->RegisterTarget(a, ZR_NTW_CAPTURE_BASE);
  // The same object may be bound many times; every registration takes a number of its own.
  EXPECT_EQ(wnd->GetTargetCount(), 255);
  EXPECT_THROW(wnd->RegisterTarget(a, ZR_NTW_CAPTURE_BASE), CZRInternalException);
  EXPECT_EQ(wnd->GetTargetCount(), 255);
  // The capture range ends where the convert range begins, so this frees all its numbers.
  for (UINT n = ZR_NTW_CAPTURE_BASE; n < ZR_NTW_CONVERT_BASE; ++n) wnd->UnregisterTarget(n);
  // Back at the starting count, which also shows that the refused registration left no reference
  // behind.
  EXPECT_EQ(wnd->GetRefCount(), uses);
}

struct CodeCase {
  UINT base;
  WPARAM code;
  LPARAM value;
  // A pointer, because the message ids are int variables; the value is read when the case is
  // checked.
  int* message;    // null: nothing made
  INT32 expected;  // progress or error code
};

TEST_F(TargetWndTest, CodesBecomeMessages) {
  SmartPtr<CZRNotificationTargetWnd> wnd = CZRNotificationTargetWnd::GetShared();
  ASSERT_FALSE(wnd.IsNull());
  SmartPtr<Recorder> target(new Recorder);
  // Its address travels as the message value and is compared below, so it must live until the loop
  // is done.
  ZRLibraryMediaEvent event{258, 3};
  // A code has meaning only within its range: 4 is progress for converting, nothing for capturing
  // and a media event for playing. Progress is held to 0..100, so 150 becomes 100 and -5 becomes
  // 0.
  const CodeCase cases[] = {
      {ZR_NTW_CONVERT_BASE, 0, 0, &ZRMSG_NTW_CONVERT_STARTED, 0},
      {ZR_NTW_CONVERT_BASE, 1, 0, &ZRMSG_NTW_CONVERT_COMPLETE, 0},
      {ZR_NTW_CONVERT_BASE, 2, E_FAIL, &ZRMSG_NTW_CONVERT_ERROR, E_FAIL},
      {ZR_NTW_CONVERT_BASE, 3, 0, &ZRMSG_NTW_CONVERT_USER_ABORT, 0},
      {ZR_NTW_CONVERT_BASE, 4, 150, &ZRMSG_NTW_CONVERT_PROGRESS, 100},
      {ZR_NTW_CONVERT_BASE, 4, -5, &ZRMSG_NTW_CONVERT_PROGRESS, 0},
      {ZR_NTW_CONVERT_BASE, 4, 42, &ZRMSG_NTW_CONVERT_PROGRESS, 42},
      {ZR_NTW_CONVERT_BASE, 5, reinterpret_cast<LPARAM>(&event), &ZRMSG_NTW_CONVERT_MEDIA_EVENT, 0},
      {ZR_NTW_CONVERT_BASE, 6, 0, nullptr, 0},
      {ZR_NTW_CAPTURE_BASE, 0, 0, &ZRMSG_NTW_CAPTURE_STARTED, 0},
      {ZR_NTW_CAPTURE_BASE, 2, E_ABORT, &ZRMSG_NTW_CAPTURE_ERROR, E_ABORT},
      {ZR_NTW_CAPTURE_BASE, 3, 0, &ZRMSG_NTW_CAPTURE_PROGRESS, 0},
      {ZR_NTW_CAPTURE_BASE, 4, 0, nullptr, 0},
      {ZR_NTW_CAPTURE_BASE, 5, 0, nullptr, 0},
      {ZR_NTW_PLAY_BASE, 0, 77, &ZRMSG_NTW_PLAY_STATE_CHANGED, 0},
      {ZR_NTW_PLAY_BASE, 1, 77, &ZRMSG_NTW_PLAY_ERROR, 0},
      {ZR_NTW_PLAY_BASE, 4, 77, &ZRMSG_NTW_PLAY_MEDIA_EVENT, 0},
      {ZR_NTW_PLAY_BASE, 5, 77, nullptr, 0},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " code " << c.code);
    // The window tells the range from the number, so each case registers anew under its own base.
    UINT number = wnd->RegisterTarget(target, c.base);
    target->seen.clear();
    // SendMessage returns after the window procedure has run, so the result can be checked without
    // pumping.
    SendMessage(wnd->GetSafeHwnd(), number, c.code, c.value);
    // Unregistered before the checks, so that neither the continue nor a failing ASSERT leaves the
    // number bound.
    wnd->UnregisterTarget(number);
    if (!c.message) {
      EXPECT_TRUE(target->seen.empty());
      continue;
    }
    ASSERT_EQ(target->seen.size(), 1u);
    const Seen& s = target->seen[0];
    EXPECT_EQ(s.id, *c.message);
    if (s.id == ZRMSG_NTW_CONVERT_PROGRESS || s.id == ZRMSG_NTW_CONVERT_ERROR || s.id == ZRMSG_NTW_CAPTURE_ERROR)
      EXPECT_EQ(s.value, c.expected);
    // The text of a convert error comes from the catalogue, that of a capture error is a fixed
    // string.
    if (s.id == ZRMSG_NTW_CONVERT_ERROR) EXPECT_EQ(s.text, std::string(GetMessageText(117)));
    if (s.id == ZRMSG_NTW_CAPTURE_ERROR) EXPECT_EQ(s.text, "Error occurred during capturing");
    if (s.id == ZRMSG_NTW_CONVERT_MEDIA_EVENT) EXPECT_EQ(s.object, reinterpret_cast<LONG_PTR>(&event));
    // The 77 sent with a state change does not show up in Param2, whereas a play error passes it
    // on there.
    if (s.id == ZRMSG_NTW_PLAY_STATE_CHANGED) EXPECT_EQ(s.object, 0);
    if (s.id == ZRMSG_NTW_PLAY_ERROR) EXPECT_EQ(s.object, 77);
  }
}

// An unbound number reaches every subscriber; a subscriber may leave (and make another leave)
// during the broadcast without changing who is told this time.
TEST_F(TargetWndTest, BroadcastsAndUnsubscribing) {
  SmartPtr<CZRNotificationTargetWnd> wnd = CZRNotificationTargetWnd::GetShared();
  ASSERT_FALSE(wnd.IsNull());
  SmartPtr<Recorder> a(new Recorder), b(new Recorder);
  LONG uses = wnd->GetRefCount();
  wnd->Subscribe(a);
  wnd->Subscribe(b);
  // A second subscription of the same observer is not counted: two subscribers, two references.
  wnd->Subscribe(a);
  EXPECT_EQ(wnd->GetRefCount(), uses + 2);
  // The first one told removes both. b must still get this message, so the broadcast cannot walk
  // the live list. The captures are references, which keeps a from owning itself through its own
  // callback.
  a->then = [&](IMessage*) {
    wnd->Unsubscribe(a);
    wnd->Unsubscribe(b);
  };
  // No target is registered in this test, so the number is unbound and the message goes to the
  // subscribers.
  SendMessage(wnd->GetSafeHwnd(), ZR_NTW_CONVERT_BASE + 7, 0, 0);
  EXPECT_EQ(a->seen.size(), 1u);
  EXPECT_EQ(b->seen.size(), 1u);
  EXPECT_EQ(wnd->GetSubscriberCount(), 0);
  EXPECT_EQ(wnd->GetRefCount(), uses);
  wnd->Unsubscribe(a);  // twice: the count moves once
  EXPECT_EQ(wnd->GetRefCount(), uses);
}

TEST_F(TargetWndTest, TicksOnTheManualClock) {
  SmartPtr<Recorder> observer(new Recorder);
  {
    // The local pointer ends with this block; from here on the window is kept by the shared slot
    // and the subscription.
    SmartPtr<CZRNotificationTargetWnd> wnd = CZRNotificationTargetWnd::GetShared();
    ASSERT_FALSE(wnd.IsNull());
    wnd->Subscribe(observer);
  }
  // Pumps after every 100 ms step, because Win32 merges pending timer messages of one timer and a
  // single jump of 5000 ms could yield fewer ticks.
  for (int i = 0; i < 50; ++i) {
    clock_.Advance(100);
    zrtest::PumpMessages();
  }
  int t100 = 0, t500 = 0, t5000 = 0;
  for (const Seen& s : observer->seen) {
    t100 += s.id == ZRMSG_TICK_100MS;
    t500 += s.id == ZRMSG_TICK_500MS;
    t5000 += s.id == ZRMSG_TICK_5000MS;
  }
  // 50 steps of 100 ms make 5000 ms: 50, 10 and 1 ticks, the slowest falling due exactly on the
  // last step.
  EXPECT_EQ(t100, 50);
  EXPECT_EQ(t500, 10);
  EXPECT_EQ(t5000, 1);
  // Gives back the reference that the subscription holds, so that the fixture's release can be the
  // last one.
  CZRNotificationTargetWnd::GetShared()->Unsubscribe(observer);
}

// ---- numbered log names ----

class LogNameTest : public testing::Test {
 protected:
  // The log settings outlive a test, so they are reset here, before dir_ goes and the folder
  // setting would point at nothing.
  ~LogNameTest() override { ResetLoggingSettings(); }
  zrtest::TempDir dir_;
};

// Each name is new: an earlier log is never emptied by a later opening.
TEST_F(LogNameTest, EachOpeningTakesANewNumber) {
  SetLoggingOn(TRUE);
  SetLogFolder(dir_.path().c_str());
  // The argument limits how many numbers are tried, counting from 0000.
  CString first = MakeNumberedLogFileName(100);
  EXPECT_EQ(std::string(first), dir_.file("log_0000.txt"));
  { std::ofstream(dir_.file("log_0000.txt")) << "first run"; }
  CString second = MakeNumberedLogFileName(100);
  EXPECT_EQ(std::string(second), dir_.file("log_0001.txt"));
  std::ifstream in(dir_.file("log_0000.txt"));
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "first run");
  // The test never wrote log_0001.txt, yet it counts as taken: the call itself creates the file
  // whose name it returns.
  EXPECT_EQ(std::string(MakeNumberedLogFileName(100)), dir_.file("log_0002.txt"));
  // All taken: the catalogue's advice.
  try {
    // With a limit of 3 the candidates are 0000 to 0002, all taken by now, so the call gives up.
    MakeNumberedLogFileName(3);
    ADD_FAILURE();
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), GetMessageText(122));
  }
}

TEST_F(LogNameTest, MissingFolderAndLongNames) {
  // A folder that does not exist yet is no error; the first name in it is still returned.
  SetLogFolder(dir_.file("not/there").c_str());
  EXPECT_EQ(std::string(MakeNumberedLogFileName(100)), dir_.file("not/there/log_0000.txt"));
  // 250 characters plus the 13 of "/log_0000.txt" make 263 even before the temporary path is
  // counted. This is reported with its own text, 121, not as "all taken".
  SetLogFolder((dir_.path() + "/" + std::string(250, 'x')).c_str());
  try {
    MakeNumberedLogFileName(100);
    ADD_FAILURE();
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), GetMessageText(121));
  }
  // A folder that cannot be written: every candidate is tried.
  std::string locked = dir_.file("locked");
  // Mode 0500 lets the owner list and enter the folder but not create files in it.
  mkdir(locked.c_str(), 0500);
  SetLogFolder(locked.c_str());
  // Root is not held back by permission bits, so under root the call would succeed and the check
  // is left out.
  if (geteuid() != 0) {
    try {
      MakeNumberedLogFileName(100);
      ADD_FAILURE();
    } catch (const CZRException& e) {
      // A file that cannot be created is treated like a taken number, so the search runs to its
      // limit and ends with the same text, 122.
      EXPECT_STREQ(e.GetMessage(), GetMessageText(122));
    }
  }
  // Write permission is restored before the fixture's temporary folder goes, so that its cleanup
  // does not meet a locked folder.
  chmod(locked.c_str(), 0700);
}

}  // namespace
