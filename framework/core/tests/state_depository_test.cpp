/*
 * Tests a snapshot holder that serialises an object into memory and later reads the bytes back
 * into the same or another object. A small record counts its Serialize calls and can fail once on
 * request, which shows when the holder calls it and what is left after an error. Other tests pin
 * down the stored bytes, damaged data and copying state directly between two objects.
 */
#include "core/state_depository.h"

#include <gtest/gtest.h>

#include "archive_util.h"
#include "core/exception.h"
#include "core/property.h"

using fwtest::FromHex;
using fwtest::LoadBytes;
using fwtest::StoreBytes;
using fwtest::ToHex;

namespace {

// A settings record: a 32-bit number and a text.
class Settings : public IZRSerializable {
 public:
  void Serialize(CArchive& ar) override {
    ++calls;
    if (failNext) {
      // The failure happens once, so the next call works again. When storing, the number is
      // already written before the exception; when loading, nothing has been read.
      failNext = false;
      if (ar.IsStoring()) ar << number;
      throw CZRException("broken");
    }
    if (ar.IsStoring()) ar << number << name;
    else ar >> number >> name;
  }
  INT32 number = 0;
  CString name;
  int calls = 0;
  bool failNext = false;
};

TEST(StateDepositoryTest, NewDepositoryRestoresNothing) {
  SmartPtr<CZRStateDepository> d(new CZRStateDepository);
  Settings s;
  d->RestoreState(&s);
  EXPECT_EQ(s.calls, 0);
  d->SaveState(nullptr);  // no target
  EXPECT_EQ(d->GetSnapshotLength(), 0u);
  d->RestoreState(&s);
  EXPECT_EQ(s.calls, 0);
}

TEST(StateDepositoryTest, UndoOfADialog) {
  Settings s;
  s.number = 5;
  s.name = "ab";
  SmartPtr<CZRStateDepository> d(new CZRStateDepository(&s));
  d->SaveState();  // the target
  // Four bytes for the number, one for the text's length and two for "ab" make seven.
  EXPECT_EQ(d->GetSnapshotLength(), 7u);
  s.number = 9;
  s.name = "changed";
  d->RestoreState(&s);
  EXPECT_EQ(s.number, 5);
  EXPECT_STREQ(s.name, "ab");
  s.number = 10;
  d->RestoreState(&s);  // the snapshot is kept
  EXPECT_EQ(s.number, 5);
  d->RestoreState(nullptr);  // no fallback to the target
  // One save and two restores make three calls; the restore with a null pointer adds none.
  EXPECT_EQ(s.calls, 3);
}

TEST(StateDepositoryTest, StoredFormGolden) {
  Settings s;
  s.number = 5;
  s.name = "ab";
  SmartPtr<CZRStateDepository> d(new CZRStateDepository);
  EXPECT_EQ(ToHex(StoreBytes(*d)), "00 00 00 00");
  d->SaveState(&s);
  // The first four bytes are the snapshot's length, 7, lowest byte first. Then come the number 5
  // and the text, a length byte of 2 before its characters.
  const char golden[] = "07 00 00 00  05 00 00 00  02 61 62";
  EXPECT_EQ(ToHex(StoreBytes(*d)), ToHex(FromHex(golden)));
  SmartPtr<CZRStateDepository> other(new CZRStateDepository);
  LoadBytes(*other, FromHex(golden));
  EXPECT_EQ(other->GetSnapshotLength(), 7u);
  Settings t;
  other->RestoreState(&t);
  EXPECT_EQ(t.number, 5);
  EXPECT_STREQ(t.name, "ab");
  // Loading an empty one empties it.
  LoadBytes(*other, FromHex("00 00 00 00"));
  EXPECT_EQ(other->GetSnapshotLength(), 0u);
}

TEST(StateDepositoryTest, DamagedCountRunsIntoTheEndOfData) {
  SmartPtr<CZRStateDepository> d(new CZRStateDepository);
  // The count claims 0x7FFFFFFF bytes but only two follow.
  EXPECT_TRUE(fwtest::ThrowsMfc<CArchiveException>([&] { LoadBytes(*d, FromHex("FF FF FF 7F 01 02")); }));
}

TEST(StateDepositoryTest, FailedRestoreRewindsAndPassesTheException) {
  Settings s;
  s.number = 3;
  s.name = "x";
  SmartPtr<CZRStateDepository> d(new CZRStateDepository);
  d->SaveState(&s);
  s.failNext = true;
  EXPECT_THROW(d->RestoreState(&s), CZRException);
  // Clearing the number ensures that the 3 below can only come from the snapshot, read again from
  // its start.
  s.number = 0;
  d->RestoreState(&s);
  EXPECT_EQ(s.number, 3);
  // A snapshot cut short: the archive's end-of-file passes through, and the snapshot stays.
  SmartPtr<CZRStateDepository> cut(new CZRStateDepository);
  // The length 3 matches the three bytes that follow, so loading works. Restoring then fails
  // because the number needs four.
  LoadBytes(*cut, FromHex("03 00 00 00  05 00 00"));
  Settings t;
  EXPECT_TRUE(fwtest::ThrowsMfc<CArchiveException>([&] { cut->RestoreState(&t); }));
  EXPECT_EQ(cut->GetSnapshotLength(), 3u);
}

TEST(StateDepositoryTest, FailedSaveLeavesAPartialSnapshot) {
  Settings s;
  s.number = 1;
  s.failNext = true;
  SmartPtr<CZRStateDepository> d(new CZRStateDepository);
  EXPECT_THROW(d->SaveState(&s), CZRException);
  // Only the number's four bytes were written before the exception, and they stay in the snapshot.
  EXPECT_EQ(d->GetSnapshotLength(), 4u);
}

TEST(StateDepositoryTest, CopySerializableState) {
  CZRPropertyBag source, destination;
  source.AddInt("width", 320);
  source.AddString("name", "clip");
  destination.AddInt("other", 1);
  CopySerializableState(&destination, &source);
  // The destination's own entry is gone: the state is replaced, not merged, or there would be
  // three.
  EXPECT_EQ(destination.GetCount(), 2);
  EXPECT_EQ(ToHex(StoreBytes(destination)), ToHex(StoreBytes(source)));
}

}  // namespace
