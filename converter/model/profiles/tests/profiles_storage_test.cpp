// The profile database: listing and sorting, the identity check, damaged entries, reading,
// saving and removing profiles, the default names, and a missing database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_utility.h"
#include "core/tests/archive_util.h"
#include "model/profiles/profile_queries.h"
#include "model/profiles/profiles_storage.h"
#include "profiles_test_support.h"

namespace {

// Builds small profile databases on disk, opens them through the shared profiles storage and
// checks what it lists, finds, saves, removes and refuses. Entry rows become profiles in Make,
// MakeDatabase writes each one as a file named after its profile, and Open drops the shared
// storage before asking for it again, so the new one has to read the disk. Most tests then compare
// the listed names, which come in the storage's sort order. Observer records the change messages,
// and RawFile puts arbitrary bytes in place of a proper entry.
struct Entry {
  const char* name;
  const char* display;
  const char* description;
  const char* category;
};

// Stores raw bytes as one file of a files storage.
class RawFile : public IZRSerializable {
 public:
  explicit RawFile(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}
  void Serialize(CArchive& ar) override {
    // An empty vector may hand out a null pointer, so nothing is written for it and the entry ends
    // up with no bytes at all.
    if (!bytes_.empty()) ar.Write(bytes_.data(), static_cast<UINT>(bytes_.size()));
  }

 private:
  std::vector<BYTE> bytes_;
};

// Collects the profile names carried by ProfilesChanged messages, in the order they arrive. It is
// reference counted, so tests hold it in a SmartPtr and detach it before they end.
class Observer : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override {
    // Param2 is read as a string pointer for this message only, so other messages must leave
    // before the cast.
    if (message->GetId() != ProfilesChanged) return;
    auto* general = static_cast<CZRGeneralMessage*>(message);
    // The text is copied, so the recorded name does not depend on how long the sender keeps its
    // string.
    names.emplace_back(reinterpret_cast<const CString*>(general->Param2)->GetString());
  }
  std::vector<std::string> names;
};

class ProfilesStorageTest : public proftest::ProfilesTest {
 protected:
  // Fills in the four texts of the row and leaves everything else as the constructor made it. The
  // setters work on the info object the profile itself holds, so nothing has to be put back.
  static SmartPtr<CQVProfProfile> Make(const Entry& e) {
    SmartPtr<CQVProfProfile> profile(new CQVProfProfile);
    SmartPtr<CQVProfProfileInfo> info = profile->GetProfileInfo();
    info->SetName(e.name);
    info->SetDisplayName(e.display);
    info->SetDescription(e.description);
    info->SetCategory(e.category);
    return profile;
  }

  // A database of the entries, with an AUXILIARYINFO entry when asked.
  std::string MakeDatabase(const std::vector<Entry>& entries, const CQVProfProfilesAuxiliaryInfo* aux) {
    std::string path = File("QevaProfiles.ini");
    SmartPtr<CZRFilesStorage> files(new CZRFilesStorage);
    files->Open(path.c_str());
    for (const Entry& e : entries) {
      CQVProfProfilePersistence writer;
      // The writer lives on the stack. Holding one reference here keeps the count above zero when
      // a callee adds and releases its own.
      writer.AddRef();
      writer.SetProfile(Make(e));
      files->WriteFile(writer, e.name);
    }
    // Serialize is not const because the same method serves reading and writing, so storing a
    // const record needs the cast.
    if (aux) files->WriteFile(const_cast<CQVProfProfilesAuxiliaryInfo&>(*aux), kAuxiliaryInfoFileName);
    files->Close();
    return path;
  }

  // Adds one entry of arbitrary bytes to the database at the path, going around the profile
  // writer, which can only produce well-formed entries.
  void WriteRaw(const std::string& path, const char* name, std::vector<BYTE> bytes) {
    SmartPtr<CZRFilesStorage> files(new CZRFilesStorage);
    files->Open(path.c_str());
    RawFile raw(std::move(bytes));
    files->WriteFile(raw, name);
    files->Close();
  }

  // Releasing the shared storage first makes GetProfilesStorage start anew, with no list kept from
  // an earlier database. A test that still holds the previous storage in a SmartPtr can go on
  // using it. Path and identity are set before the first operation, since loading depends on both.
  SmartPtr<CQVProfProfilesStorage> Open(const std::string& path, const char* identity = kProfilesApplicationIdentity) {
    ReleaseProfilesStorage();
    SmartPtr<CQVProfProfilesStorage> storage = GetProfilesStorage();
    storage->SetDatabasePath(path.c_str());
    storage->SetApplicationIdentity(identity);
    return storage;
  }

  // Returns the names in listing order, so a comparison also checks the sorting. The list is read
  // on demand: tests call this without Load, and after a failed Load it gives an empty list
  // instead of throwing.
  static std::vector<std::string> Names(CQVProfProfilesStorage* storage) {
    std::vector<SmartPtr<CQVProfProfileInfo>> infos;
    storage->GetProfileInfos(infos);
    std::vector<std::string> names;
    for (const auto& info : infos) names.emplace_back(info->GetName().GetString());
    return names;
  }

  // The message is compared too, so that a CZRException raised for some other reason does not pass
  // as a refused database.
  static void ExpectLoadFails(CQVProfProfilesStorage* storage) {
    try {
      storage->Load();
      ADD_FAILURE() << "loaded";
    } catch (const CZRException& e) {
      EXPECT_STREQ(e.GetMessage(),
                   "Profiles database is missing or corrupted. Try restarting the application to recover.");
    }
  }

  // Written out of order on purpose. Two display names differ only in case, so their descriptions
  // must decide between them, and two categories differ only in case as well.
  const std::vector<Entry> kEntries = {
      {"p-b", "Beta", "one", "IPHONE"},
      {"p-a2", "alpha", "two", "iphone"},
      {"p-a1", "Alpha", "one", "IPOD"},
      {"p-c", "avocado", "", "Custom"},
  };
};

TEST_F(ProfilesStorageTest, ListsEveryEntrySortedByDisplayNameAndDescription) {
  SmartPtr<CQVProfProfilesStorage> storage = Open(MakeDatabase(kEntries, nullptr));
  storage->Load();
  // "Alpha" and "alpha" tie without case, so "one" before "two" puts p-a1 ahead of p-a2. "avocado"
  // follows because v comes after l, and "Beta" is last.
  EXPECT_EQ(Names(storage), (std::vector<std::string>{"p-a1", "p-a2", "p-c", "p-b"}));
  // Names match without regard to case; a whole profile is read on demand.
  EXPECT_TRUE(storage->ProfileExists("P-B"));
  SmartPtr<CQVProfProfile> profile = storage->GetProfile("P-B");
  EXPECT_EQ(profile->GetProfileInfo()->GetDisplayName(), "Beta");
  EXPECT_EQ(storage->GetProfileInfo("p-c")->GetDisplayName(), "avocado");
  EXPECT_FALSE(storage->GetProfileTargetFormat("p-a1").IsNull());
  // An unknown name and an empty one behave alike: the query answers false, while asking for the
  // profile throws.
  for (const char* missing : {"p-x", ""}) {
    EXPECT_FALSE(storage->ProfileExists(missing));
    try {
      storage->GetProfile(missing);
      ADD_FAILURE() << missing;
    } catch (const CZRException& e) {
      EXPECT_STREQ(e.GetMessage(), "Profile doesn't exist");
    }
  }
  // The file is open only inside operations.
  EXPECT_EQ(CQVProfProfilesStorage::CInit::GetCount(), 0);
  EXPECT_FALSE(storage->GetFilesStorage()->IsOpen());
}

// Every case starts from the same four good entries and adds a stored identity, a bad entry or
// neither. One bad entry is enough to refuse the whole list; a missing or empty identity is
// accepted, and a differing one is refused.
TEST_F(ProfilesStorageTest, IdentityAndDamagedEntriesDecideWhetherTheListLoads) {
  struct Case {
    const char* label;
    const char* storedIdentity;  // null: no AUXILIARYINFO entry
    const char* badEntry;        // hex of an extra entry, or null
    bool loads;
  };
  const Case cases[] = {
      {"same identity", kProfilesApplicationIdentity, nullptr, true},
      {"identity in lower case", "6f1c2a94-3b7e-4d25-9a0c-81e4f5d7b263", nullptr, true},
      {"empty identity", "", nullptr, true},
      {"no auxiliary entry", nullptr, nullptr, true},
      {"other identity", "00000000-0000-0000-0000-000000000000", nullptr, false},
      // "Qevaccprofile_1.0": the signature in another case.
      {"signature case", nullptr, "11 51 65 76 61 63 63 70 72 6F 66 69 6C 65 5F 31 2E 30", false},
      // The right signature, then an info record cut short.
      {"truncated", nullptr, "11 71 65 76 61 63 63 70 72 6F 66 69 6C 65 5F 31 2E 30 02 50 31", false},
      {"empty entry", nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CQVProfProfilesAuxiliaryInfo aux;
    aux.AddRef();
    if (c.storedIdentity) aux.ApplicationIdentity = c.storedIdentity;
    std::string path = MakeDatabase(kEntries, c.storedIdentity ? &aux : nullptr);
    // The test is for null, not for an empty text: the "empty entry" case must still write a file,
    // one without bytes.
    if (c.badEntry) WriteRaw(path, "damaged", fwtest::FromHex(c.badEntry));
    SmartPtr<CQVProfProfilesStorage> storage = Open(path);
    if (c.loads) {
      EXPECT_NO_THROW(storage->Load());
      EXPECT_EQ(Names(storage).size(), kEntries.size());
    } else {
      ExpectLoadFails(storage);
      // A refused database leaves no partial list behind: the four good entries are not shown
      // either, and the queries answer without throwing.
      EXPECT_TRUE(Names(storage).empty());
      EXPECT_FALSE(storage->ProfileExists("p-b"));
    }
    // MakeDatabase uses the same file name each time, so the file has to go before the next case
    // builds its own. The storage is still alive here, but it keeps the file closed between
    // operations.
    std::filesystem::remove(path);
  }
}

// A database without a single profile is refused like a damaged one, even when its auxiliary entry
// is present.
TEST_F(ProfilesStorageTest, OnlyTheAuxiliaryEntryIsNotAProfile) {
  CQVProfProfilesAuxiliaryInfo aux;
  aux.AddRef();
  std::string path = MakeDatabase({}, &aux);
  ExpectLoadFails(Open(path));
  // A file whose name differs only in case is never read as a profile either.
  WriteRaw(path, "auxiliaryinfo", fwtest::FromHex("00 00 00 00 00 00 00 00"));
  ExpectLoadFails(Open(path));
}

TEST_F(ProfilesStorageTest, AuxiliaryRecordIsReadAsStored) {
  // Three names, the identity, two pairs whose keys differ only in case: the later one wins.
  const std::vector<BYTE> golden = fwtest::FromHex(
      "01 41 01 56 02 41 56 00 02 00 00 00 01 6B 01 31 01 4B 01 32");
  CQVProfProfilesAuxiliaryInfo aux;
  aux.AddRef();
  fwtest::LoadBytes(aux, golden);
  EXPECT_EQ(aux.DefaultAudioProfile, "A");
  EXPECT_EQ(aux.DefaultVideoProfile, "V");
  EXPECT_EQ(aux.DefaultAudioVideoProfile, "AV");
  EXPECT_EQ(aux.Properties.GetCount(), 1);
  CString value;
  // Two pairs were stored but one is left, so the map key ignores case; the lookup finds the value
  // of the second pair.
  EXPECT_TRUE(aux.Properties.Lookup(CZRStringMapKey("K"), value));
  EXPECT_EQ(value, "2");
  // A count far beyond the data ends with the archive's error.
  CQVProfProfilesAuxiliaryInfo damaged;
  damaged.AddRef();
  EXPECT_TRUE(fwtest::ThrowsMfc<CArchiveException>(
      [&] { fwtest::LoadBytes(damaged, fwtest::FromHex("00 00 00 00 FF FF FF FF 01 6B")); }));
}

// The two arguments say whether audio and video are wanted. The storage is never loaded explicitly
// here; asking for a default name reads the database by itself.
TEST_F(ProfilesStorageTest, DefaultProfileNames) {
  CQVProfProfilesAuxiliaryInfo aux;
  aux.AddRef();
  aux.DefaultAudioProfile = "p-c";
  aux.DefaultVideoProfile = "p-b";
  SmartPtr<CQVProfProfilesStorage> storage = Open(MakeDatabase(kEntries, &aux));
  EXPECT_EQ(storage->GetDefaultProfileName(1, 0), "p-c");
  EXPECT_EQ(storage->GetDefaultProfileName(0, 1), "p-b");
  // No default for audio and video: the first listed profile.
  EXPECT_EQ(storage->GetDefaultProfileName(1, 1), "p-a1");
  // Wanting neither kind also falls back to the first profile in sort order, which is p-a1 and not
  // the first one written, p-b.
  EXPECT_EQ(storage->GetDefaultProfileName(0, 0), "p-a1");
  // An empty list gives an empty name.
  std::string other = File("other.ini");
  SmartPtr<CZRFilesStorage> files(new CZRFilesStorage);
  // Opening and closing without writing leaves a database that holds no entries.
  files->Open(other.c_str());
  files->Close();
  EXPECT_EQ(Open(other)->GetDefaultProfileName(1, 1), "");
}

// The name alone decides whether a save adds or replaces; equal display texts do not. The test
// follows one added and one replaced profile through the list in memory, the messages and the
// file.
TEST_F(ProfilesStorageTest, SavingReplacesOnlyTheEntryOfTheSameName) {
  std::string path = MakeDatabase(kEntries, nullptr);
  SmartPtr<CQVProfProfilesStorage> storage = Open(path);
  storage->Load();
  SmartPtr<Observer> observer(new Observer);
  storage->Attach(observer);

  // A new name with the display texts of a listed profile: both are kept.
  SmartPtr<CQVProfProfile> twin = Make({"p-twin", "Beta", "one", "IPHONE"});
  storage->SaveProfile(twin);
  EXPECT_TRUE(storage->ProfileExists("p-b"));
  EXPECT_TRUE(storage->ProfileExists("p-twin"));
  // The list holds the saved profile's own info.
  EXPECT_EQ(storage->GetProfileInfo("p-twin").Get(), twin->GetProfileInfo().Get());
  // This changes the info the list shares with the caller, without another save. The list shows
  // "Zeta" at once, while the file keeps "Beta", as the reread at the end confirms.
  twin->GetProfileInfo()->SetDisplayName("Zeta");
  EXPECT_EQ(storage->GetProfileInfo("p-twin")->GetDisplayName(), "Zeta");

  // Saving under a listed name (another case) replaces that entry.
  SmartPtr<CQVProfProfile> changed = Make({"P-A1", "Alpha", "one", "IPOD"});
  changed->GetProfileInfo()->SetNotes("changed");
  storage->SaveProfile(changed);
  // Four entries and the twin make five. P-A1 took the place of p-a1; had it been added, there
  // would be six.
  EXPECT_EQ(Names(storage).size(), kEntries.size() + 1);
  // One message per save, carrying the name as the saved profile spells it and not as the replaced
  // entry did.
  EXPECT_EQ(observer->names, (std::vector<std::string>{"p-twin", "P-A1"}));

  // Each change is on disk at once: a new process reads both.
  std::filesystem::copy_file(path, File("copy.ini"));
  SmartPtr<CQVProfProfilesStorage> reread = Open(File("copy.ini"));
  reread->Load();
  EXPECT_EQ(Names(reread).size(), kEntries.size() + 1);
  // The profile was saved as "P-A1" and is found here in lower case. The notes tell it from the
  // entry it replaced, whose other texts are the same.
  EXPECT_EQ(reread->GetProfile("p-a1")->GetProfileInfo()->GetNotes(), "changed");
  // The file holds what was saved.
  EXPECT_EQ(reread->GetProfileInfo("p-twin")->GetDisplayName(), "Beta");
  storage->Detach(observer);
}

// Removal works from an info, which need not carry the listed name: when the name is unknown,
// display name, description and category together identify the entry, without regard to case.
TEST_F(ProfilesStorageTest, RemovingDeletesTheEntryFound) {
  std::string path = MakeDatabase(kEntries, nullptr);
  SmartPtr<CQVProfProfilesStorage> storage = Open(path);
  SmartPtr<Observer> observer(new Observer);
  storage->Attach(observer);
  // By display texts, for an info of another name.
  SmartPtr<CQVProfProfileInfo> info(new CQVProfProfileInfo);
  info->SetName("unknown");
  info->SetDisplayName("BETA");
  info->SetDescription("ONE");
  info->SetCategory("iphone");
  CString name;
  EXPECT_TRUE(storage->FindProfileName(info, name));
  EXPECT_EQ(name, "p-b");
  storage->RemoveProfile(info);
  EXPECT_FALSE(storage->ProfileExists("p-b"));
  // The message carries the name of the info passed in, "unknown", and not that of the entry
  // removed, p-b. Observers cannot rely on it to tell which entry went.
  EXPECT_EQ(observer->names, std::vector<std::string>{"unknown"});
  storage->RemoveProfile(info);  // nothing found: nothing happens
  EXPECT_EQ(observer->names.size(), 1u);
  // A failed search also clears the output, which still held "p-b" from the first call.
  EXPECT_FALSE(storage->FindProfileName(info, name));
  EXPECT_TRUE(name.IsEmpty());
  SmartPtr<CQVProfProfilesStorage> reread = Open(path);
  EXPECT_EQ(Names(reread).size(), kEntries.size() - 1);
  storage->Detach(observer);
}

TEST_F(ProfilesStorageTest, MissingDatabaseIsNotCreatedByLoading) {
  std::string path = File("QevaProfiles.ini");
  SmartPtr<CQVProfProfilesStorage> storage = Open(path);
  ExpectLoadFails(storage);
  EXPECT_EQ(storage->GetDefaultProfileName(1, 1), "");
  // Checked after both a failed load and a query, since neither may leave an empty file behind.
  EXPECT_FALSE(FileExists(path.c_str()));
  // The shell copies the shipped database in: the next start lists it.
  MakeDatabase(kEntries, nullptr);
  storage = Open(path);
  EXPECT_NO_THROW(storage->Load());
  // Saving into a missing database creates it.
  std::string fresh = File("fresh.ini");
  storage = Open(fresh);
  // Saved without a Load before it: a missing file stops loading but not saving.
  storage->SaveProfile(Make(kEntries[0]));
  EXPECT_EQ(Names(storage), std::vector<std::string>{"p-b"});
  // The first comparison used the storage that saved; this one opens a new storage, so the name
  // must come from the file.
  EXPECT_EQ(Names(Open(fresh)), std::vector<std::string>{"p-b"});
}

// A writer without a profile cannot store, and one that already holds a profile cannot load. The
// bytes of a proper entry are then read by the info reader and compared piece by piece.
TEST_F(ProfilesStorageTest, EntryReaderRefusesWrongStates) {
  CQVProfProfilePersistence writer;
  writer.AddRef();
  try {
    fwtest::StoreBytes(writer);
    ADD_FAILURE();
  } catch (const CZRInternalException& e) {
    EXPECT_STREQ(e.GetMessage(), "An internal error occurred");
  }
  writer.SetProfile(Make(kEntries[0]));
  std::vector<BYTE> bytes = fwtest::StoreBytes(writer);
  try {
    fwtest::LoadBytes(writer, bytes);
    ADD_FAILURE();
  } catch (const CZRInternalException&) {
  }
  CQVProfProfilePersistenceInfo infoReader;
  infoReader.AddRef();
  // The info reader takes the same bytes as the full reader but stops short of the profile, which
  // is what lets a list be built without reading whole profiles.
  fwtest::LoadBytes(infoReader, bytes);
  EXPECT_FALSE(infoReader.HasProfile());
  EXPECT_EQ(infoReader.GetProfileInfo()->GetName(), "p-b");
  // The entry: signature, info record, then the profile (which starts with the info again).
  std::vector<BYTE> info = fwtest::StoreBytes(*writer.GetProfile()->GetProfileInfo());
  // The signature takes 18 bytes: a length byte, 0x11 for 17, and the 17 characters. The info
  // record therefore starts at offset 18.
  EXPECT_EQ(fwtest::ToHex(std::vector<BYTE>(bytes.begin(), bytes.begin() + 18)),
            "11 71 65 76 61 63 63 70 72 6F 66 69 6C 65 5F 31 2E 30");
  EXPECT_TRUE(std::equal(info.begin(), info.end(), bytes.begin() + 18));
  EXPECT_TRUE(std::equal(info.begin(), info.end(), bytes.begin() + 18 + info.size()));
}

TEST(ProfileQueriesTest, SortingComparesDisplayNameAndDescriptionWithoutCase) {
  auto make = [](const char* display, const char* description) {
    SmartPtr<CQVProfProfileInfo> info(new CQVProfProfileInfo);
    info->SetDisplayName(display);
    info->SetDescription(description);
    return info;
  };
  std::vector<SmartPtr<CQVProfProfileInfo>> infos = {make("B", ""), make("a", ""), make("A", "x"), make("iPod", "")};
  std::vector<int> indexes = {0, 1, 2, 3};
  SortProfileIndexes(infos, indexes);
  // Only the indexes are reordered. "a" and "A" tie, and the empty description goes before "x",
  // giving 1, 2; then come "B" and "iPod". A comparison by character code would have given 2, 0,
  // 1, 3.
  EXPECT_EQ(indexes, (std::vector<int>{1, 2, 0, 3}));
  EXPECT_EQ(CompareProfileInfos(make("X", "y"), make("x", "Y")), 0);
}

}  // namespace
