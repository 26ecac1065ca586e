// The settings record (golden bytes, round trip, damaged records), the registry places and the
// four store and load operations of the settings and the tasks file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>


#include "app/app.h"
#include "app/persistence.h"
#include "app/settings.h"
#include "storage/log_file.h"
#include "core/exception.h"
#include "model/tests/record_bytes.h"
#include "storage/registry_blob.h"
#include "zr_test.h"

namespace {

using modeltest::Bytes;
using zrtest::ReadFileBytes;
using zrtest::WriteFileBytes;

// Stores only the shared overwrite settings, as they are at the moment of the call. Expected bytes
// built with this match a settings record only while the mode stays the same between the two
// stores.
std::vector<BYTE> OverwriteRecord() {
  return modeltest::Store([](CArchive& ar) { GetJobOverwriteSettings()->Serialize(ar); });
}

// The record ends with the shared overwrite settings, so the bytes returned depend on the current
// overwrite mode as well as on the object passed in.
std::vector<BYTE> StoreSettings(CQVConvSettings* settings) {
  return modeltest::Store([&](CArchive& ar) { settings->Serialize(ar); });
}

// A record of one text and one number, failing on demand half-way through storing.
class Probe : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << text;
      // Thrown after the text is already in the archive, so the store operations are left holding
      // half a record. The tests use this to check that the half never replaces a stored value or
      // file.
      if (failStore) AfxThrowArchiveException(CArchiveException::genericException);
      ar << number;
    } else {
      ar >> text >> number;
    }
  }
  CString text;
  INT32 number = 0;
  bool failStore = false;
};

// Gives each test its own home folder, registry and scratch folder. The product folder name, the
// shared settings record and the overwrite mode belong to the whole process, so SetUp and TearDown
// set or release them around each test.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default output and source folders are derived from this folder when it exists, so it has
    // to be there before a settings record is constructed.
    ASSERT_EQ(0, mkdir((home_.home() + "/Documents").c_str(), 0755));
    SetProductFolderName("Qevaline Mobile");
    CZRRegistryManager::SetAppRegistryNames(GetRegistryRootText(0), GetRegistryRootText(1));
    // Starts from a mode other than ModeAsk, so that a test can see the constructor of the
    // settings record change it.
    GetJobOverwriteSettings()->SetMode(CQVCONVJobOverwriteSettings::ModeReplace);
  }
  void TearDown() override {
    // GetAppSettings returns one shared object, which would otherwise carry this test's folders
    // into the next. The scopes below are still alive here, because fixture members are destroyed
    // only after TearDown.
    ReleaseAppSettings();
    SetProductFolderName("Qevaline");
  }
  std::string Docs() const { return home_.home() + "/Documents"; }

  zrtest::HomeScope home_;
  zrtest::RegistryScope registry_;
  zrtest::TempDir dir_;
};

TEST_F(SettingsTest, FreshRecordDefaultsAndGoldenBytes) {
  // The first call constructs the record, and with it sets the overwrite mode checked below; the
  // second call must return the same object.
  SmartPtr<CQVConvSettings> settings = GetAppSettings();
  EXPECT_EQ(settings.Get(), GetAppSettings().Get());
  // Constructing the record asks for every overwrite.
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeAsk, GetJobOverwriteSettings()->GetMode());
  EXPECT_EQ(GetJobOverwriteSettings().Get(), settings->GetOverwriteSettings().Get());
  EXPECT_STREQ((Docs() + "/Qevaline Mobile").c_str(), settings->GetOutputFolder());
  EXPECT_STREQ(Docs().c_str(), settings->GetLastSourceFolder());

  Bytes expected;
  // Field order: output folder, three numbers, last source folder, three numbers, the column count
  // (0 here), then the screen saver number. The overwrite settings follow without a separator.
  expected.str(Docs() + "/Qevaline Mobile").u32(0).u32(1).u32(1).str(Docs()).u32(1).u32(1).u32(1).u32(0).u32(1);
  expected.append(OverwriteRecord());
  EXPECT_EQ(expected.b, StoreSettings(settings));
}

TEST_F(SettingsTest, RecordWithColumnsRoundTripsAndLoadingReplacesColumns) {
  // Every number set below is the opposite of its default (iTunes 0, the others 1), so a field
  // that is not stored or not loaded shows up as a difference.
  SmartPtr<CQVConvSettings> settings = new CQVConvSettings;
  settings->SetOutputFolder("/media/out");
  settings->SetLastSourceFolder("/media/in");
  settings->SetAutoInsertIntoITunes(1);
  settings->SetIncludeSubFolders(0);
  settings->SetAutoRespondToDVD(0);
  settings->SetShowWarnings(0);
  settings->SetThumbnailsView(0);
  settings->SetPlaySound(0);
  settings->SetDisableScreenSaver(0);
  settings->GetColumns().Add(SmartPtr<CZRPropertiesDetails>(new CZRPropertiesDetails("name", "Name", TRUE, TRUE, 120)));
  settings->GetColumns().Add(SmartPtr<CZRPropertiesDetails>(new CZRPropertiesDetails("notes", "Notes", FALSE, FALSE, 80)));
  // Has to come after the record is constructed, since constructing one sets the shared mode back
  // to ModeAsk.
  GetJobOverwriteSettings()->SetMode(CQVCONVJobOverwriteSettings::ModeSkip);

  const std::vector<BYTE> bytes = StoreSettings(settings);
  Bytes expected;
  expected.str("/media/out").u32(1).u32(0).u32(0).str("/media/in").u32(0).u32(0).u32(0).u32(2);
  // A column is stored with its caption before its key, the reverse of the constructor's order,
  // then its two flags and its width.
  expected.str("Name").str("name").u32(1).u32(1).u32(120);
  expected.str("Notes").str("notes").u32(0).u32(0).u32(80);
  expected.u32(0).append(OverwriteRecord());
  EXPECT_EQ(expected.b, bytes);

  // A record that already holds three columns gets exactly the two stored ones.
  SmartPtr<CQVConvSettings> copy = new CQVConvSettings;
  for (int i = 0; i < 3; ++i) copy->GetColumns().Add(SmartPtr<CZRPropertiesDetails>(new CZRPropertiesDetails));
  modeltest::Load(bytes, [&](CArchive& ar) { copy->Serialize(ar); });
  EXPECT_STREQ("/media/out", copy->GetOutputFolder());
  EXPECT_STREQ("/media/in", copy->GetLastSourceFolder());
  EXPECT_EQ(1, copy->GetAutoInsertIntoITunes());
  EXPECT_EQ(0, copy->GetIncludeSubFolders());
  EXPECT_EQ(0, copy->GetAutoRespondToDVD());
  EXPECT_EQ(0, copy->GetShowWarnings());
  EXPECT_EQ(0, copy->GetThumbnailsView());
  EXPECT_EQ(0, copy->GetPlaySound());
  EXPECT_EQ(0, copy->GetDisableScreenSaver());
  // Constructing the copy had set the shared mode to ModeAsk, so ModeSkip here can only come from
  // the loaded bytes.
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeSkip, GetJobOverwriteSettings()->GetMode());
  ASSERT_EQ(2, copy->GetColumns().GetSize());
  EXPECT_STREQ("notes", copy->GetColumns()[1]->m_strKey);
  EXPECT_EQ(80, copy->GetColumns()[1]->m_nWidth);
  // Storing the copy again also covers the column captions and flags, which are not compared one
  // by one above.
  EXPECT_EQ(bytes, StoreSettings(copy));

  // No columns stored: the array ends empty.
  settings->GetColumns().RemoveAll();
  // The copy still holds the two columns of the previous load, so a stored count of zero has to
  // clear them.
  modeltest::Load(StoreSettings(settings), [&](CArchive& ar) { copy->Serialize(ar); });
  EXPECT_EQ(0, copy->GetColumns().GetSize());
}

TEST_F(SettingsTest, RecordThatEndsEarlyKeepsWhatWasReadAndThrows) {
  SmartPtr<CQVConvSettings> settings = new CQVConvSettings;
  settings->SetOutputFolder("/stored");
  settings->SetIncludeSubFolders(0);
  settings->GetColumns().Add(SmartPtr<CZRPropertiesDetails>(new CZRPropertiesDetails("name", "Name", TRUE, TRUE, 50)));
  // The cut below is counted from the layout: "/stored" takes 8 bytes with its length byte, three
  // numbers take 12, the source folder its length plus 1, and three numbers and the count 16. The
  // remaining 4 bytes reach into the column, leaving the length byte and "Nam" of "Name".
  const std::vector<BYTE> bytes = StoreSettings(settings);
  // Cut inside the column record; and a count far larger than the data.
  struct Case {
    const char* label;
    std::vector<BYTE> data;
  } cases[] = {
      {"cut in the column", std::vector<BYTE>(bytes.begin(), bytes.begin() + 8 + 12 + 2 + static_cast<long>(Docs().size()) + 4 * 4 + 3)},
      {"huge count", [&] {
         Bytes b;
         // A complete record up to the column count, with no column bytes behind it, so reading
         // the first column already runs out of data.
         b.str("/stored").u32(0).u32(0).u32(1).str("/x").u32(1).u32(1).u32(1).u32(0x7FFFFFFF);
         return b.b;
       }()},
  };
  for (const Case& c : cases) {
    SmartPtr<CQVConvSettings> copy = new CQVConvSettings;
    bool threw = false;
    try {
      modeltest::Load(c.data, [&](CArchive& ar) { copy->Serialize(ar); });
    } catch (CException* e) {
      // MFC exceptions are thrown as pointers, and the handler that ends them has to release them
      // with Delete.
      e->Delete();
      threw = true;
    }
    EXPECT_TRUE(threw) << c.label;
    EXPECT_STREQ("/stored", copy->GetOutputFolder()) << c.label;
    EXPECT_EQ(0, copy->GetIncludeSubFolders()) << c.label;
    EXPECT_EQ(1, copy->GetDisableScreenSaver()) << c.label;  // not reached: the default stays
  }
}

TEST_F(SettingsTest, QualifyOutputFolderAndTheDefault) {
  SmartPtr<CQVConvSettings> settings = new CQVConvSettings;
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  // A relative folder is completed with the current directory of the process.
  settings->SetOutputFolder("converted");
  settings->QualifyOutputFolder();
  EXPECT_STREQ((std::string(cwd) + "/converted").c_str(), settings->GetOutputFolder());
  // A path of 301 characters is too long to qualify: the folder ends up empty rather than
  // shortened.
  settings->SetOutputFolder(("/" + std::string(300, 'a')).c_str());
  settings->QualifyOutputFolder();
  EXPECT_STREQ("", settings->GetOutputFolder());
  settings->SetDefaultOutputFolder();
  EXPECT_STREQ((Docs() + "/Qevaline Mobile").c_str(), settings->GetOutputFolder());
}

// A home without a documents folder: the output and source folders are the home folder's,
// never the file system's root.
TEST_F(SettingsTest, WithoutDocumentsTheDefaultsAreInTheHomeFolder) {
  // Has to happen before GetAppSettings, because the defaults are worked out when the record is
  // constructed. rmdir succeeds only while the folder is empty.
  ASSERT_EQ(0, rmdir(Docs().c_str()));
  SmartPtr<CQVConvSettings> settings = GetAppSettings();
  EXPECT_STREQ((home_.home() + "/Qevaline Mobile").c_str(), settings->GetOutputFolder());
  EXPECT_STREQ(home_.home().c_str(), settings->GetLastSourceFolder());
  EXPECT_STREQ((home_.home() + "/QVConvLog.log").c_str(), CZRLogFile().GetPath());
}

TEST_F(SettingsTest, RegistryPlacesByTheirIds) {
  EXPECT_STREQ("Qeva Solutions, Inc.", GetRegistryRootText(0));
  EXPECT_STREQ("Qevaline Mobile (3.0)", GetRegistryRootText(1));
  const char* sections[] = {"Settings\\App", "Settings\\App\\Startup", "Settings\\App\\Version", "Settings\\App\\List"};
  const char* values[] = {"Data", "State", "Data", "Data"};
  // One id selects a section and a value name alike, and value i lives in section i. Ids run from
  // 0 to 3, so 4 below is the first one refused.
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(sections[i], GetRegistrySectionText(i));
    EXPECT_STREQ(values[i], GetRegistryValueText(i));
    EXPECT_STREQ(sections[i], GetRegistrySectionOfValue(i));
  }
  EXPECT_THROW(GetRegistrySectionOfValue(4), CZRInvalidArgumentException);
  EXPECT_THROW(GetRegistrySectionText(7), CZRInvalidArgumentException);
}

TEST_F(SettingsTest, RegistryValueIsCrcThenArchiveAndRefusesDamage) {
  SmartPtr<Probe> probe = new Probe;
  probe->text = "QV";
  probe->number = 0x01020304;
  ASSERT_NO_THROW(SaveObjectToRegistry("Settings\\App", "Data", probe, nullptr));
  CZRRegistryManager manager;
  BYTE* raw = nullptr;
  UINT count = 0;
  ASSERT_TRUE(manager.GetProfileBinary("Settings\\App", "Data", &raw, &count));
  std::vector<BYTE> stored(raw, raw + count);
  // GetProfileBinary hands over a buffer allocated with new[], which the caller has to free.
  delete[] raw;
  // The text is a length byte and its characters, the number four bytes with the lowest first:
  // 0x01020304 becomes 04 03 02 01. The checksum covers these 7 bytes and stands before them, 11
  // bytes in all.
  const std::vector<BYTE> body = {0x02, 'Q', 'V', 0x04, 0x03, 0x02, 0x01};
  CZRCrc32 crc;
  crc.Update(body.data(), UINT(body.size()));
  Bytes golden;
  golden.u32(crc.GetValue()).append(body);
  EXPECT_EQ(golden.b, stored);

  SmartPtr<Probe> back = new Probe;
  ASSERT_NO_THROW(LoadObjectFromRegistry("Settings\\App", "Data", back, nullptr));
  EXPECT_STREQ("QV", back->text);
  EXPECT_EQ(0x01020304, back->number);

  // One byte changed: nothing is read.
  stored.back() ^= 0x40;
  ASSERT_TRUE(manager.WriteProfileBinary("Settings\\App", "Data", stored.data(), UINT(stored.size())));
  SmartPtr<Probe> damaged = new Probe;
  EXPECT_THROW(LoadObjectFromRegistry("Settings\\App", "Data", damaged, nullptr), CZRException);
  // The text lies before the damaged byte and would have loaded, so an empty one shows that the
  // checksum is compared before the object reads anything.
  EXPECT_STREQ("", damaged->text);
  EXPECT_THROW(LoadObjectFromRegistry("Settings\\App", "Missing", damaged, nullptr), CZRException);

  // A failure while storing leaves the stored value as it was.
  ASSERT_NO_THROW(SaveObjectToRegistry("Settings\\App", "Data", probe, "sig"));
  probe->failStore = true;
  probe->text = "new";
  EXPECT_THROW(SaveObjectToRegistry("Settings\\App", "Data", probe, "sig"), CZRException);
  ASSERT_NO_THROW(LoadObjectFromRegistry("Settings\\App", "Data", back, "sig"));
  EXPECT_STREQ("QV", back->text);
  EXPECT_THROW(LoadObjectFromRegistry("Settings\\App", "Data", back, "other"), CZRInvalidArgumentException);
}

TEST_F(SettingsTest, FileIsReplacedWholeAndAFailureKeepsTheOldOne) {
  const std::string path = dir_.file("Qevaline.ini");
  SmartPtr<Probe> probe = new Probe;
  probe->text = "first";
  probe->number = 7;
  ASSERT_NO_THROW(SaveObjectToFile(path.c_str(), probe, "qv"));
  Bytes golden;
  // The file holds the signature, then the record, with no checksum in front: 3 bytes for "qv", 6
  // for "first" and 4 for the number, 13 in all.
  golden.str("qv").str("first").u32(7);
  const std::string first = ReadFileBytes(path);
  EXPECT_EQ(std::string(golden.b.begin(), golden.b.end()), first);

  probe->text = "second";
  probe->failStore = true;
  EXPECT_THROW(SaveObjectToFile(path.c_str(), probe, "qv"), CZRException);
  EXPECT_EQ(first, ReadFileBytes(path));
  // Only the file itself is in the folder: no temporary file is left behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.is_regular_file();
  EXPECT_EQ(1, entries);

  // A folder that cannot be written: the old file stays and the failure is reported.
  chmod(dir_.path().c_str(), 0555);
  probe->failStore = false;
  // Permission bits do not stop root, so the refusal can be checked only when the folder is really
  // closed to this user.
  const bool writable = access(dir_.path().c_str(), W_OK) == 0;  // root writes anyway
  if (!writable) {
    EXPECT_THROW(SaveObjectToFile(path.c_str(), probe, "qv"), CZRException);
    EXPECT_EQ(first, ReadFileBytes(path));
  }
  // The folder must be writable again before the temporary folder is cleaned up.
  chmod(dir_.path().c_str(), 0755);

  SmartPtr<Probe> back = new Probe;
  EXPECT_THROW(LoadObjectFromFile(path.c_str(), back, "other"), CZRInvalidArgumentException);
  EXPECT_THROW(LoadObjectFromFile(dir_.file("missing.ini").c_str(), back, nullptr), CZRInvalidArgumentException);
  EXPECT_THROW(LoadObjectFromFile("", back, nullptr), CZRInvalidArgumentException);
  EXPECT_THROW(SaveObjectToFile("", back, nullptr), CZRInvalidArgumentException);
  // Leaves 11 of the 13 bytes: signature and text are whole, but the number has only two of its
  // four bytes, so the load fails in the record and not at the signature.
  WriteFileBytes(path, first.substr(0, first.size() - 2));
  EXPECT_THROW(LoadObjectFromFile(path.c_str(), back, "qv"), CZRException);
}

}  // namespace
