/*
 * Checks named variant properties, the ordered bags that hold them, the bytes a bag is stored as
 * and the enumerated items built on a bag. A property holds its value as a variant and converts it
 * when it is read. A bag finds names without regard to case; adding a name it already holds
 * removes the old property, appends the new one and sends one change notice. Loading empties the
 * bag and then adds the records one by one in the same way, so a failure part way leaves the
 * earlier ones in place. Items pass the notices on to a callback.
 */
#include "core/property.h"

#include <gtest/gtest.h>

#include "archive_util.h"
#include "core/com_error.h"
#include "core/exception.h"
#include "core/subject.h"

using fwtest::FromHex;
using fwtest::LoadBytes;
using fwtest::StoreBytes;
using fwtest::ToHex;

namespace {

// A bag that counts its NotifyChanged calls.
class CountingBag : public CZRPropertyBag {
 public:
  void NotifyChanged(SmartPtr<IZRProperty> property) override {
    ++changes;
    lastName = property->GetName();
  }
  int changes = 0;
  CString lastName;
};

// An enumerated item as the converter counts its jobs.
typedef CRefCountImpl2<CZREnumeratedItem, CZRSafeSubject<CZRSubjectObserver>> TestItem;

// The item is kept as a plain pointer without a reference. It is there to be compared and must not
// be used after the item is gone.
class RecordingCallback : public IZREnumeratedItemCB {
 public:
  void OnItemChanged(SmartPtr<IZREnumeratedItem> item) override {
    ++changed;
    last = item.Get();
  }
  void OnItemSelectionChanged(SmartPtr<IZREnumeratedItem> item) override {
    ++selectionChanged;
    last = item.Get();
  }
  int changed = 0;
  int selectionChanged = 0;
  IZREnumeratedItem* last = nullptr;
};

TEST(PropertyTest, NameIsStoredLowerCaseAndFoundIgnoringCase) {
  SmartPtr<CZRProperty> p(new CZRProperty("FrameRate"));
  EXPECT_STREQ(p->GetName(), "framerate");
  p->SetName("MiXeD");
  EXPECT_STREQ(p->GetName(), "mixed");
  // Lower-casing must reach beyond ASCII: Ö becomes ö here.
  p->SetName("GRÖSSE");
  EXPECT_STREQ(p->GetName(), "grösse");
  CZRPropertyBag bag;
  bag.AddInt("VideoWidth", 320);
  EXPECT_EQ(bag.Find("VIDEOWIDTH"), 0);
  EXPECT_EQ(bag.Find("videowidth"), 0);
  EXPECT_EQ(bag.Find("width"), -1);
  // Stored as "größe". For the lookup below just the Ö has to be folded, since ß is the same in
  // both spellings; the index is 1 because "videowidth" came first.
  bag.AddInt("Größe", 1);
  EXPECT_EQ(bag.Find("GRÖßE"), 1);
}

TEST(PropertyTest, SettersChooseTheVariantTypes) {
  SmartPtr<CZRProperty> p(new CZRProperty);
  EXPECT_EQ(p->GetType(), VT_EMPTY);
  EXPECT_STREQ(p->GetName(), "");
  p->SetInt(7);
  EXPECT_EQ(p->GetType(), VT_INT);
  p->SetDouble(2.5);
  EXPECT_EQ(p->GetType(), VT_R8);
  // Two of the five characters take two bytes each in UTF-8, so the text goes through a real
  // change of encoding on the way in and again on the way out.
  p->SetString("Grüße");
  EXPECT_EQ(p->GetType(), VT_BSTR);
  // The text is held in UTF-16.
  EXPECT_EQ(std::u16string(p->GetValue().bstrVal), std::u16string(u"Grüße"));
  CString back;
  p->GetString(back);
  EXPECT_STREQ(back, "Grüße");
}

TEST(PropertyTest, GettersConvert) {
  // The getter chosen, not the setter used before, decides the type that comes out: text "42"
  // reads as an integer or a double, 12 as text and 3.0 as an integer.
  SmartPtr<CZRProperty> p(new CZRProperty("n"));
  p->SetString("42");
  INT32 n = 0;
  p->GetInt(n);
  EXPECT_EQ(n, 42);
  double x = 0;
  p->GetDouble(x);
  EXPECT_DOUBLE_EQ(x, 42.0);
  p->SetInt(12);
  CString text;
  p->GetString(text);
  EXPECT_STREQ(text, "12");
  p->SetDouble(3.0);
  p->GetInt(n);
  EXPECT_EQ(n, 3);
}

TEST(PropertyTest, RefusedConversionThrowsComError) {
  SmartPtr<CZRProperty> p(new CZRProperty("n"));
  p->SetString("not a number");
  // A starting value that must survive, as a refused conversion leaves the caller's variable
  // alone.
  INT32 n = 5;
  try {
    p->GetInt(n);
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
  }
  EXPECT_EQ(n, 5);
  double x = 0;
  EXPECT_THROW(p->GetDouble(x), _com_error);
  // Not a framework exception.
  bool framework = false;
  // The framework handler stands first, so it would catch the error if _com_error were one of its
  // classes. A caller that catches CZRException alone does not see conversion errors.
  try {
    p->GetInt(n);
  } catch (const CZRException&) {
    framework = true;
  } catch (const _com_error&) {
  }
  EXPECT_FALSE(framework);
}

TEST(PropertyBagTest, AddReplacesSameNameAndAppends) {
  CountingBag bag;
  bag.AddInt("a", 1);
  bag.AddInt("b", 2);
  bag.AddInt("c", 3);
  EXPECT_EQ(bag.changes, 3);
  // The match ignores case, so "a" leaves the front and the new property goes to the end: a, b, c
  // becomes b, c, a. The indices of the others shift down by one, and the replacement sends one
  // notice, not two.
  bag.AddInt("A", 10);
  EXPECT_EQ(bag.changes, 4);
  EXPECT_STREQ(bag.lastName, "a");
  ASSERT_EQ(bag.GetCount(), 3);
  EXPECT_STREQ(bag.GetAt(0)->GetName(), "b");
  EXPECT_STREQ(bag.GetAt(1)->GetName(), "c");
  EXPECT_STREQ(bag.GetAt(2)->GetName(), "a");
  INT32 v = 0;
  bag.GetAt(2)->GetInt(v);
  EXPECT_EQ(v, 10);
}

TEST(PropertyBagTest, AddReleasesNothingItKeeps) {
  CZRPropertyBag bag;
  SmartPtr<IZRProperty> p(new CZRProperty("x"));
  // Adding shares the property rather than copying it. With one reference here and one in the bag,
  // the AddRef below returns 3; after RemoveAt the bag's reference is gone and it returns 2.
  bag.Add(p);
  // The caller's and the bag's references.
  EXPECT_EQ(p->AddRef(), 3);
  p->Release();
  bag.RemoveAt(0);
  EXPECT_EQ(p->AddRef(), 2);
  p->Release();
}

TEST(PropertyBagTest, IndexErrors) {
  CZRPropertyBag bag;
  bag.AddInt("a", 1);
  // The values lie just below the range, just past its end and far outside. The two methods refuse
  // them with different exception classes, GetAt with the framework's and RemoveAt with the MFC
  // one.
  for (int index : {-1, 1, 100}) {
    try {
      bag.GetAt(index);
      FAIL() << index;
    } catch (const CZRException& e) {
      EXPECT_STREQ(e.GetMessage(), "Internal Error (index out of range)");
    }
    EXPECT_TRUE(fwtest::ThrowsMfc<CInvalidArgException>([&] { bag.RemoveAt(index); })) << index;
  }
  EXPECT_EQ(bag.GetCount(), 1);
  bag.RemoveAll();
  EXPECT_EQ(bag.GetCount(), 0);
}

TEST(PropertyBagTest, ValueTexts) {
  CZRPropertyBag bag;
  bag.AddDouble("rate", 2.5);
  bag.AddDouble("round", 2.25);
  bag.AddInt("count", 7);
  bag.AddInt("negative", -3);
  bag.AddString("name", "clip.avi");
  bag.Add(SmartPtr<IZRProperty>(new CZRProperty("empty")));
  // Doubles show one decimal. 2.25 is exact in binary and lies halfway, so it rounds to the even
  // digit and gives "2.2". A property without a value and a missing one both give an empty text,
  // so the text alone does not tell them apart.
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"rate", "2.5"},     {"round", "2.2"},        {"COUNT", "7"}, {"negative", "-3"},
               {"name", "clip.avi"}, {"empty", ""}, {"missing", ""}};
  for (const Case& c : cases) EXPECT_STREQ(bag.GetValueText(c.name), c.text) << c.name;
}

// Golden bytes: count; per property the counted name, then the stream block (8-byte length)
// holding the VARTYPE and the data.
const char kGoldenBag[] =
    "04 00 00 00"
    " 05 77 69 64 74 68  06 00 00 00 00 00 00 00  16 00  40 01 00 00"        // width = 320 (VT_INT)
    " 04 72 61 74 65  0A 00 00 00 00 00 00 00  05 00  00 00 00 00 00 00 04 40"  // rate = 2.5
    " 04 6E 61 6D 65  0C 00 00 00 00 00 00 00  08 00  06 00 00 00 41 00 62 00 00 00"  // name = "Ab"
    " 01 65  02 00 00 00 00 00 00 00  00 00";                                 // e, never set

// The names are written in lower case, as the properties hold them. Each block length counts the
// two type bytes and the data: 6 for an integer, 10 for a double, and 12 for "Ab", which has a
// 4-byte count and 6 bytes of UTF-16 with the terminator. 320 is 0x140, stored low byte first as
// 40 01 00 00.
TEST(PropertyBagTest, StoresGoldenBytes) {
  CZRPropertyBag bag;
  bag.AddInt("Width", 320);
  bag.AddDouble("Rate", 2.5);
  bag.AddString("Name", "Ab");
  bag.Add(SmartPtr<IZRProperty>(new CZRProperty("E")));
  EXPECT_EQ(ToHex(StoreBytes(bag)), ToHex(FromHex(kGoldenBag)));
}

TEST(PropertyBagTest, LoadsGoldenBytes) {
  CountingBag bag;
  bag.AddInt("old", 1);
  // Replaces the whole content: "old" is gone afterwards. Its removal sends no notice, so the
  // count is one for the AddInt and four for the records.
  LoadBytes(bag, FromHex(kGoldenBag));
  ASSERT_EQ(bag.GetCount(), 4);
  EXPECT_EQ(bag.changes, 1 + 4);
  EXPECT_EQ(bag.Find("old"), -1);
  EXPECT_STREQ(bag.GetValueText("width"), "320");
  EXPECT_EQ(bag.GetAt(0)->GetType(), VT_INT);
  EXPECT_STREQ(bag.GetValueText("rate"), "2.5");
  EXPECT_STREQ(bag.GetValueText("name"), "Ab");
  EXPECT_EQ(bag.GetAt(3)->GetType(), VT_EMPTY);
  // Storing the loaded bag again must give the same bytes, including the record without a value.
  EXPECT_EQ(ToHex(StoreBytes(bag)), ToHex(FromHex(kGoldenBag)));
}

TEST(PropertyBagTest, LoadingKeepsNamesAsReadAndLaterRecordsReplace) {
  // Two records "Ab" and "aB" (stored names are normally lower case): the second replaces.
  std::vector<BYTE> bytes = FromHex(
      "02 00 00 00"
      " 02 41 62  06 00 00 00 00 00 00 00  16 00  01 00 00 00"
      " 02 61 42  06 00 00 00 00 00 00 00  16 00  02 00 00 00");
  CountingBag bag;
  // Loading does not pass the names through the lower-casing of SetName, so "aB" stays as read.
  // The lookup still ignores case, so the second record replaces the first, and both send a
  // notice.
  LoadBytes(bag, bytes);
  ASSERT_EQ(bag.GetCount(), 1);
  EXPECT_STREQ(bag.GetAt(0)->GetName(), "aB");
  EXPECT_STREQ(bag.GetValueText("ab"), "2");
  EXPECT_EQ(bag.changes, 2);
}

TEST(PropertyBagTest, InterruptedLoadKeepsWhatWasAdded) {
  std::vector<BYTE> bytes = FromHex(kGoldenBag);
  // The last record has 12 bytes: 2 for the name, 8 for the block length and 2 for the type. The 7
  // that remain end inside the length, so the archive itself runs out and throws its own exception
  // class.
  bytes.resize(bytes.size() - 5);  // the last record is cut short
  CZRPropertyBag bag;
  EXPECT_TRUE(fwtest::ThrowsMfc<CArchiveException>([&] { LoadBytes(bag, bytes); }));
  EXPECT_EQ(bag.GetCount(), 3);
}

TEST(PropertyBagTest, DamagedValuesAreRefused) {
  // Here each block is as long as its length says, and it is the content that does not fit. The
  // error is therefore the framework's and not the archive's, as it is for a stream that ends
  // early. A string count of 1 cannot hold even one UTF-16 unit.
  const char* damaged[] = {
      // an empty stream block
      "01 00 00 00  01 61  00 00 00 00 00 00 00 00",
      // a string byte count of 1
      "01 00 00 00  01 61  07 00 00 00 00 00 00 00  08 00  01 00 00 00 41",
      // a string byte count above 1048576
      "01 00 00 00  01 61  07 00 00 00 00 00 00 00  08 00  01 00 10 00 41",
      // a VT_INT without its data
      "01 00 00 00  01 61  04 00 00 00 00 00 00 00  16 00  01 00",
      // a string shorter than its count
      "01 00 00 00  01 61  08 00 00 00 00 00 00 00  08 00  08 00 00 00 41 00",
  };
  for (const char* hex : damaged) {
    CZRPropertyBag bag;
    EXPECT_THROW(LoadBytes(bag, FromHex(hex)), CZRException) << hex;
    // The count stays 0 because a property enters the bag after its value has been read in full.
    EXPECT_EQ(bag.GetCount(), 0) << hex;
  }
}

// A property that counts the reads of its name (each comparison of a lookup reads one).
class NameCountingProperty : public CZRProperty {
 public:
  explicit NameCountingProperty(LPCSTR name) : CZRProperty(name) {}
  CString GetName() override {
    ++reads;
    return CZRProperty::GetName();
  }
  // One counter serves all instances, so a test has to set it to zero before it adds anything.
  static inline long reads = 0;
};

TEST(PropertyBagTest, AddingLooksUpNamesWithoutWalkingTheBag) {
  const int kProperties = 3000;
  CZRPropertyBag bag;
  NameCountingProperty::reads = 0;
  for (int i = 0; i < kProperties; ++i) {
    CString name;
    // i % 1500 gives p0 to p1499 twice. In the second round each new property replaces the one at
    // the front and goes to the end, so the bag finishes in the order p0 to p1499.
    name.Format("p%d", i % (kProperties / 2));  // the second half replaces the first
    bag.Add(SmartPtr<IZRProperty>(new NameCountingProperty(name)));
  }
  EXPECT_EQ(kProperties / 2, bag.GetCount());
  // Allows four reads per added property, 12000 in all. Comparing each new name with those already
  // there would need over a million in the first half alone.
  EXPECT_LE(NameCountingProperty::reads, 4L * kProperties);
  for (int i = 0; i < kProperties / 2; i += 7) {
    CString name;
    name.Format("P%d", i);
    // The name is asked for in upper case, so the quick lookup must ignore case as well.
    EXPECT_EQ(i, bag.Find(name));
  }
}

// The bytes of one record as the variant stream form gives them: VT_INT and its value.
void PutIntRecord(std::vector<BYTE>& out, const std::string& name, INT32 value) {
  // A single length byte works for names shorter than 255; MFC marks longer counts with 0xFF and
  // more bytes.
  out.push_back(BYTE(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  // The block length 6 covers the two bytes of VT_INT, 0x16, and the four of the value.
  const BYTE block[] = {6, 0, 0, 0, 0, 0, 0, 0, 0x16, 0};
  out.insert(out.end(), block, block + sizeof block);
  // Low byte first. The cast to unsigned makes the shifts plain bit moves for negative values too.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(BYTE(UINT32(value) >> shift));
}

TEST(PropertyBagTest, TwentyThousandRecordsLoadInOrder) {
  const int kRecords = 20000;
  // Every name twice: the second half replaces the first, from the front of the bag.
  std::vector<BYTE> stored, expected;
  for (int shift = 0; shift < 32; shift += 8) stored.push_back(BYTE(kRecords >> shift));
  for (int shift = 0; shift < 32; shift += 8) expected.push_back(BYTE((kRecords / 2) >> shift));
  for (int i = 0; i < kRecords; ++i) {
    std::string name = "n" + std::to_string(i % (kRecords / 2));
    PutIntRecord(stored, name, i);
    // Records from 10000 on replace the earlier ones, so the expected bytes hold each name with
    // its second value, in the order of the second half.
    if (i >= kRecords / 2) PutIntRecord(expected, name, i);
  }
  CountingBag bag;
  LoadBytes(bag, stored);
  // A replacement counts as one change, so there are as many notices as records, twice the final
  // count.
  EXPECT_EQ(kRecords, bag.changes);
  ASSERT_EQ(kRecords / 2, bag.GetCount());
  EXPECT_EQ(ToHex(expected), ToHex(StoreBytes(bag)));
  EXPECT_EQ(1234, bag.Find("N1234"));
}

// A bag against a plain list that finds names by comparing them one by one, through adds,
// removals and renames of properties inside the bag.
TEST(PropertyBagTest, FindsAsAWalkOfTheBagWould) {
  // Some names come close to each other: U+212A, the Kelvin sign, has plain k as its lower case,
  // while "Größe" and "GRÖSSE" keep different letters in lower case, ß against ss.
  const char* names[] = {"a", "B", "c", "Größe", "GRÖSSE", "\xe2\x84\xaa", "k", "long name of a property"};
  CZRPropertyBag bag;
  std::vector<SmartPtr<IZRProperty>> model;
  // Returns the first match. Renames can leave two properties with the same name in the bag, and
  // then the lower index is the right answer for the bag too.
  auto modelFind = [&](LPCSTR name) {
    for (size_t i = 0; i < model.size(); ++i)
      if (model[i]->GetName().CompareNoCase(name) == 0) return int(i);
    return -1;
  };
  unsigned seed = 7;
  auto next = [&] {
    // A fixed seed makes each run take the same steps, so a failing step number can be repeated.
    // The low bits of such a generator have short cycles, so the result is taken from higher bits.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int step = 0; step < 4000; ++step) {
    const char* name = names[next() % (sizeof names / sizeof *names)];
    switch (next() % 8) {
      case 0:
      case 1:
        if (!model.empty()) {
          int index = int(next() % model.size());
          bag.RemoveAt(index);
          model.erase(model.begin() + index);
        }
        break;
      case 2:
        // The model and the bag share the property objects, so this changes the name without a
        // call to the bag. A name index inside the bag has to notice that, or the lookups below
        // differ.
        if (!model.empty()) model[next() % model.size()]->SetName(name);  // renamed inside the bag
        break;
      case 3:
        if (next() % 16 == 0) {
          bag.RemoveAll();
          model.clear();
        }
        break;
      default: {
        SmartPtr<IZRProperty> p(new CZRProperty(name));
        p->SetInt(step);
        int existing = modelFind(p->GetName());
        // One match is removed even if renames have made several, and the bag must do likewise.
        // Four of the eight draws lead here and two remove, so the bag keeps changing size.
        if (existing >= 0) model.erase(model.begin() + existing);
        model.push_back(p);
        bag.Add(p);
        break;
      }
    }
    ASSERT_EQ(int(model.size()), bag.GetCount()) << step;
    // Each name is looked up after each step, including those not in the bag, which must give -1.
    for (const char* probe : names) ASSERT_EQ(modelFind(probe), bag.Find(probe)) << step << " " << probe;
    if (step % 16 == 0) {
      // Compares the objects themselves, so a right count with a wrong order or a wrong property
      // is found as well.
      for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(model[i].Get(), bag.GetAt(int(i)).Get()) << step;
    }
  }
}

TEST(PropertyTest, OtherTypesTravelAsText) {
  // A VT_UI1 value is stored in place; a VT_DECIMAL value as its text, converted back.
  std::vector<BYTE> bytes = FromHex(
      "02 00 00 00"
      " 01 62  03 00 00 00 00 00 00 00  11 00  FE"
      " 01 63  0C 00 00 00 00 00 00 00  0E 00  06 00 00 00 31 00 32 00 00 00");
  CZRPropertyBag bag;
  LoadBytes(bag, bytes);
  ASSERT_EQ(bag.GetCount(), 2);
  EXPECT_EQ(bag.GetAt(0)->GetType(), VT_UI1);
  INT32 v = 0;
  // The byte FE must read as 254; taken as a signed byte it would be -2.
  bag.GetAt(0)->GetInt(v);
  EXPECT_EQ(v, 254);
  EXPECT_EQ(bag.GetAt(1)->GetType(), VT_DECIMAL);
  // The decimal was stored as the text "12" in UTF-16, but its type came back as VT_DECIMAL, so
  // the conversion starts from a number again.
  bag.GetAt(1)->GetInt(v);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(ToHex(StoreBytes(bag)), ToHex(bytes));
}

TEST(PropertiesFormatsTest, FormatsOfNames) {
  SmartPtr<CZREnumeratedItemPropertiesFormats> formats(new CZREnumeratedItemPropertiesFormats);
  // 0 is the answer for a name without a format, so a format stored as 0 looks the same.
  EXPECT_EQ(formats->GetFormat("size"), 0);
  formats->AddInt("Size", 3);
  EXPECT_EQ(formats->GetFormat("SIZE"), 3);
}

TEST(EnumeratedItemTest, NewItemState) {
  SmartPtr<TestItem> item(new TestItem);
  EXPECT_FALSE(item->IsSelected());
  EXPECT_EQ(item->GetCallback(), nullptr);
  EXPECT_EQ(item->GetCount(), 0);
  SmartPtr<CZREnumeratedItemPropertiesFormats> formats = item->GetPropertiesFormats();
  ASSERT_FALSE(formats.IsNull());
  EXPECT_EQ(formats->GetFormat("absent"), 0);
  EXPECT_TRUE(item->GetCustomListItem().IsNull());
}

TEST(EnumeratedItemTest, CallbacksOfChangesAndSelection) {
  SmartPtr<TestItem> item(new TestItem);
  RecordingCallback cb;
  // Without a callback the property is added all the same; the change goes unreported and is not
  // made up for later.
  item->AddInt("before", 1);  // no callback yet
  item->SetCallback(&cb);
  item->AddInt("a", 1);
  item->AddString("b", "x");
  EXPECT_EQ(cb.changed, 2);
  // The item has several base classes with addresses of their own; the cast picks the interface
  // that the callback was given.
  EXPECT_EQ(cb.last, static_cast<IZREnumeratedItem*>(item.Get()));
  item->SetSelected(0);
  EXPECT_EQ(cb.selectionChanged, 0);
  // A value other than 0 means selected, so 5 reports a change and the 1 after it does not. A
  // report comes when the state turns, not at each call.
  item->SetSelected(5);
  EXPECT_EQ(cb.selectionChanged, 1);
  EXPECT_TRUE(item->IsSelected());
  item->SetSelected(1);
  EXPECT_EQ(cb.selectionChanged, 1);
  item->SetSelected(0);
  EXPECT_EQ(cb.selectionChanged, 2);
  EXPECT_FALSE(item->IsSelected());
  // cb is declared after the item and so is destroyed first; clearing the callback keeps the item
  // from holding a pointer to it.
  item->SetCallback(nullptr);
  item->AddInt("c", 1);
  EXPECT_EQ(cb.changed, 2);
}

TEST(EnumeratedItemTest, IsASubjectObserverWithOneCount) {
  SmartPtr<TestItem> item(new TestItem);
  ISubject* subject = item.Get();
  IZREnumeratedItem* asItem = item.Get();
  // Both interfaces must reach the same count, so the numbers run on, 2 and then 3, across two
  // different base pointers.
  EXPECT_EQ(subject->AddRef(), 2);
  EXPECT_EQ(asItem->AddRef(), 3);
  subject->Release();
  asItem->Release();
  SmartPtr<IZREnumeratedItem> other(asItem);
  // Leaves the reference taken through the interface as the last one; it must keep the whole
  // object alive.
  item.Reset();
  EXPECT_EQ(other->GetCount(), 0);
}

TEST(StringMapKeyTest, CaseInsensitiveKeysAndLengthBuckets) {
  CZRStringMapKey a("Profile"), b("PROFILE"), c("other");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  // The hash follows from the length alone, length / 16: 7 and 15 give 0, 16 gives 1 and 40 gives
  // 2. "Profile" and "PROFILE" have the same length and so the same hash, which a map needs for
  // keys that compare equal.
  EXPECT_EQ(HashKey<const CZRStringMapKey&>(a), 0u);
  EXPECT_EQ(HashKey<const CZRStringMapKey&>(CZRStringMapKey("fifteen chars..")), 0u);
  EXPECT_EQ(HashKey<const CZRStringMapKey&>(CZRStringMapKey("sixteen chars...")), 1u);
  EXPECT_EQ(HashKey<const CZRStringMapKey&>(CZRStringMapKey(std::string(40, 'x').c_str())), 2u);
  // Copying and assigning keep the spelling; case is ignored in the comparison, not removed from
  // the key.
  CZRStringMapKey copy(a);
  EXPECT_STREQ(copy.m_strKey, "Profile");
  CZRStringMapKey assigned;
  assigned = c;
  EXPECT_STREQ(assigned.m_strKey, "other");

  CMap<CZRStringMapKey, const CZRStringMapKey&, int, int> map;
  map[CZRStringMapKey("Phone")] = 1;
  // Equal to "Phone" but for case, so it overwrites the value 1 instead of adding an entry.
  // "Player" has hash 0 as well, and the comparison keeps it apart.
  map[CZRStringMapKey("PHONE")] = 2;
  map[CZRStringMapKey("Player")] = 3;
  EXPECT_EQ(map.GetCount(), 2);
  int v = 0;
  ASSERT_TRUE(map.Lookup(CZRStringMapKey("phone"), v));
  EXPECT_EQ(v, 2);
}

}  // namespace
