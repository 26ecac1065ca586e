// The files storage: catalog and entry bytes, round trips, the file as libgsf reads it, commits
// that survive a killed writer, stream-name collisions and damaged files.
#include "storage/files_storage.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/observer.h"
#include "core/tests/archive_util.h"
#include "cpu_budget.h"
#include "zr_test.h"

namespace {

using fwtest::FromHex;
using fwtest::ToHex;

// The golden bytes below are written without blanks; ToHex prints "01 0A ...".
std::string Hex(const std::string& digits) { return ToHex(FromHex(digits)); }

// A stored object: a name, a number and a payload of some size.
struct Profile : IZRSerializable {
  CString name;
  DWORD value = 0;
  CString payload;
  Profile() = default;
  Profile(LPCSTR n, DWORD v, LPCSTR p = "") : name(n), value(v), payload(p) {}
  void Serialize(CArchive& ar) override {
    // The field order fixes the golden bytes of the tests: a length-prefixed name, four bytes of
    // value, a length-prefixed payload.
    if (ar.IsStoring()) ar << name << value << payload;
    else ar >> name >> value >> payload;
  }
};

// Always proposes the same names, in turn.
class FixedNamesCatalog : public CZRFilesNamesCatalog {
 public:
  std::vector<CString> names;
  size_t next = 0;

 protected:
  // Once the list is used up the last name is proposed again and again, which is how a test runs
  // the catalog out of free names. The list must not be empty when a name is asked for.
  CString NewStreamName() override { return next < names.size() ? names[next++] : names.back(); }
};

// The "throws:" prefix keeps an exception with an empty message apart from no exception at all.
// Anything that is not a CZRException passes through and fails the test.
std::string ExceptionText(const std::function<void()>& f) {
  try {
    f();
  } catch (const CZRException& e) {
    return std::string("throws:") + e.GetMessage();
  }
  return "no exception";
}

// ---- libgsf's view of a compound file ----

struct GsfFile {
  GsfInfile* root = nullptr;
  // root stays null when the file cannot be opened or is no compound file, so tests assert on it
  // before using the other methods.
  explicit GsfFile(const std::string& path) {
    gsf_init();
    GError* err = nullptr;
    GsfInput* in = gsf_input_stdio_new(path.c_str(), &err);
    if (err) g_error_free(err);
    if (!in) return;
    err = nullptr;
    root = gsf_infile_msole_new(in, &err);
    if (err) g_error_free(err);
    // The infile holds its own reference to the input, so this one is given up whether or not the
    // infile was made.
    g_object_unref(in);
  }
  ~GsfFile() {
    if (root) g_object_unref(root);
  }
  // The names of a storage's children ("" for the root), in libgsf's order.
  std::vector<std::string> Children(const char* storage) {
    std::vector<std::string> out;
    // Looking up a child gives a new reference, released below; root belongs to the struct and
    // must not be released here.
    GsfInfile* dir = storage[0] ? GSF_INFILE(gsf_infile_child_by_name(root, storage)) : root;
    if (!dir) return out;
    for (int i = 0; i < gsf_infile_num_children(dir); ++i) out.push_back(gsf_infile_name_by_index(dir, i));
    if (dir != root) g_object_unref(dir);
    return out;
  }
  // The bytes of storage/stream; "<missing>" when there is no such stream.
  std::string Stream(const char* storage, const char* stream) {
    // The names form a path from the root down, ended by the null pointer.
    GsfInput* child = gsf_infile_child_by_vname(root, storage, stream, nullptr);
    if (!child) return "<missing>";
    gsf_off_t size = gsf_input_size(child);
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (size > 0) gsf_input_read(child, static_cast<size_t>(size), bytes.data());
    g_object_unref(child);
    return ToHex(bytes);
  }
};

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Counts the storage-changed messages.
class ChangeCounter : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  int changes = 0;
  void OnNotify(ISubject*, IMessage* message) override {
    if (message->GetId() == ZRMSG_FILES_STORAGE_CHANGED) ++changes;
  }
};

class FilesStorageTest : public ::testing::Test {
 protected:
  // Despite its extension, this is where the storage keeps a compound file.
  std::string Path() const { return dir_.file("profiles.ini"); }
  SmartPtr<CZRFilesStorage> NewStorage() { return SmartPtr<CZRFilesStorage>(new CZRFilesStorage); }
  zrtest::TempDir dir_;
};

// ---- the catalog ----

TEST(FilesNamesCatalogTest, StoredBytesAreCountThenNamePairs) {
  // The fixed stream name makes the bytes predictable: count 1, then 04 and "Clip", then 0c (12)
  // and the twelve characters of the stream name. An empty catalog is just the four bytes of its
  // count.
  SmartPtr<FixedNamesCatalog> catalog(new FixedNamesCatalog);
  catalog->names = {"0123456789ab"};
  EXPECT_EQ("0123456789ab", std::string(catalog->AddFile("Clip")));
  EXPECT_EQ(Hex("01000000" "04436c6970" "0c303132333435363738396162"), ToHex(fwtest::StoreBytes(*catalog)));

  SmartPtr<CZRFilesNamesCatalog> empty(new CZRFilesNamesCatalog);
  EXPECT_EQ(Hex("00000000"), ToHex(fwtest::StoreBytes(*empty)));
}

TEST(FilesNamesCatalogTest, LoadingKeepsTheLastOfEqualNamesAndRoundTrips) {
  SmartPtr<CZRFilesNamesCatalog> catalog(new CZRFilesNamesCatalog);
  // "a" -> "s1", then "A" -> "s2": one entry, spelled as first inserted, with the later stream.
  fwtest::LoadBytes(*catalog, FromHex("02000000" "016102" "7331" "014102" "7332"));
  EXPECT_EQ(1, catalog->GetCount());
  EXPECT_EQ("s2", std::string(catalog->GetStreamName("a")));
  EXPECT_EQ("s2", std::string(catalog->GetStreamName("A")));

  SmartPtr<CZRFilesNamesCatalog> a(new CZRFilesNamesCatalog);
  CString s1 = a->AddFile("first");
  CString s2 = a->AddFile("Second");
  SmartPtr<CZRFilesNamesCatalog> b(new CZRFilesNamesCatalog);
  fwtest::LoadBytes(*b, fwtest::StoreBytes(*a));
  EXPECT_EQ(s1, b->GetStreamName("FIRST"));
  EXPECT_EQ(s2, b->GetStreamName("second"));
  CStringArray names;
  b->GetNames(names);
  ASSERT_EQ(2, names.GetSize());
  // Either order passes: the catalog stores newest first, so loading what another one stored turns
  // the order within a bucket round.
  EXPECT_TRUE((names[0] == "first" && names[1] == "Second") || (names[0] == "Second" && names[1] == "first"));
}

TEST(FilesNamesCatalogTest, StreamNamesAreTwelveCharactersOfAGuid) {
  SmartPtr<CZRFilesNamesCatalog> catalog(new CZRFilesNamesCatalog);
  // Generated names differ from run to run, so the test checks their form over fifty of them:
  // lower-case hexadecimal digits, or the dash that separates the groups of a GUID.
  for (int i = 0; i < 50; ++i) {
    CString name = catalog->AddFile(CString("f") + std::to_string(i).c_str());
    EXPECT_EQ(12, name.GetLength());
    for (int k = 0; k < name.GetLength(); ++k) {
      char c = name[k];
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') << name;
    }
  }
}

TEST(FilesNamesCatalogTest, EmptyNamesAndUnknownNames) {
  SmartPtr<CZRFilesNamesCatalog> catalog(new CZRFilesNamesCatalog);
  const std::string invalid = "throws:Error:Invalid file ID";
  EXPECT_EQ(invalid, ExceptionText([&] { catalog->Contains(""); }));
  EXPECT_EQ(invalid, ExceptionText([&] { catalog->GetStreamName(nullptr); }));
  EXPECT_EQ(invalid, ExceptionText([&] { catalog->AddFile(""); }));
  EXPECT_EQ(invalid, ExceptionText([&] { catalog->Remove(""); }));
  // A well-formed but unknown name throws too, but with an empty message, so callers can tell it
  // from an invalid one. Remove treats the same name as nothing to do.
  EXPECT_EQ("throws:", ExceptionText([&] { catalog->GetStreamName("nobody"); }));
  catalog->Remove("nobody");
  EXPECT_EQ(0, catalog->GetCount());
}

TEST(FilesNamesCatalogTest, StreamNameCollisionsAreRefused) {
  SmartPtr<FixedNamesCatalog> catalog(new FixedNamesCatalog);
  // "one" takes abc. "two" is offered ABC, then def. After that the list is at its end and def
  // comes back on each request, so for "three" the catalog has to give up instead of asking for
  // ever.
  catalog->names = {"abc", "ABC", "def"};
  EXPECT_EQ("abc", std::string(catalog->AddFile("one")));
  // "ABC" is taken (names of streams compare without case): the next proposal is used.
  EXPECT_EQ("def", std::string(catalog->AddFile("two")));
  // Nothing but taken names: refused, and the others keep their streams.
  EXPECT_EQ("throws:Error:Stream name collision", ExceptionText([&] { catalog->AddFile("three"); }));
  // The refused file must not be left in the catalog without a usable stream.
  EXPECT_FALSE(catalog->Contains("three"));
  EXPECT_EQ("abc", std::string(catalog->GetStreamName("one")));
  EXPECT_EQ("def", std::string(catalog->GetStreamName("two")));

}

// Loading enters every pair as read; the stored bytes show the map's order (per bucket of
// length / 16, newest first).
TEST(FilesNamesCatalogTest, LoadsEveryPairTheFormAllows) {
  // stored is what gets loaded, storedAgain what the catalog writes afterwards. Two rules explain
  // the cases that lose entries. File names compare without case and keep their first spelling, so
  // "a" then "A" is one entry with the later stream. A stream belongs to one file, also compared
  // without case, so when "b" arrives with "XYZ" the entry "a" with "xyz" goes; an empty stream
  // name counts as a stream in this respect.
  struct Case {
    const char* what;
    const char* stored;
    const char* storedAgain;
  } cases[] = {
      {"an empty file name", "01000000" "00" "03616263", "01000000" "00" "03616263"},
      {"an empty stream name", "01000000" "0161" "00", "01000000" "0161" "00"},
      {"both empty", "01000000" "00" "00", "01000000" "00" "00"},
      {"two files in one stream: the later stays", "02000000" "0161" "0378797a" "0162" "0358595a",
       "01000000" "0162" "0358595a"},
      {"two files with empty streams", "02000000" "0161" "00" "0162" "00", "01000000" "0162" "00"},
      {"one file twice: first spelling, later stream", "02000000" "0161" "027331" "0141" "027332",
       "01000000" "0161" "027332"},
      {"a file moved onto another's stream", "03000000" "0161" "027331" "0162" "027332" "0141" "027332",
       "01000000" "0161" "027332"},
      {"newest first", "03000000" "0161" "027331" "0162" "027332" "0163" "027333",
       "03000000" "0163" "027333" "0162" "027332" "0161" "027331"},
      {"buckets by length", "02000000" "10" "61616161616161616161616161616161" "027331" "0162" "027332",
       "02000000" "0162" "027332" "10" "61616161616161616161616161616161" "027331"},
  };
  // For the order, take the last case: the sixteen-character name falls into bucket 16 / 16 = 1
  // and "b" into bucket 0, so "b" is stored first although it was loaded second.
  for (const Case& c : cases) {
    SmartPtr<CZRFilesNamesCatalog> catalog(new CZRFilesNamesCatalog);
    fwtest::LoadBytes(*catalog, FromHex(c.stored));
    EXPECT_EQ(Hex(c.storedAgain), ToHex(fwtest::StoreBytes(*catalog))) << c.what;
  }
}

TEST(FilesNamesCatalogTest, TwentyThousandEntriesLoadInTheMapsOrder) {
  const int kEntries = 20000;
  // Names of 5 to 24 characters: two buckets.
  auto fileName = [](int i) { return std::string(size_t(i % 20), 'x') + "F" + std::to_string(10000 + i); };
  // The running number makes the stream names distinct, so no entry pushes another out and all
  // 20000 must survive.
  auto streamName = [](int i) { return "s" + std::to_string(100000000 + i); };
  std::vector<BYTE> stored;
  auto put = [&](const std::string& text) {
    // One length byte is enough here: the longest text has 19 + 1 + 5 = 25 characters, far below
    // the 255 at which the archive's longer length form begins.
    stored.push_back(BYTE(text.size()));
    stored.insert(stored.end(), text.begin(), text.end());
  };
  // The count goes in low byte first: 20000 is 0x4E20, stored as 20 4e 00 00.
  for (int shift = 0; shift < 32; shift += 8) stored.push_back(BYTE(kEntries >> shift));
  for (int i = 0; i < kEntries; ++i) {
    put(fileName(i));
    put(streamName(i));
  }
  // Expected: bucket 0 (shorter than 16), then bucket 1, each newest first.
  std::vector<BYTE> expected(stored.begin(), stored.begin() + 4);
  for (int bucket = 0; bucket < 2; ++bucket) {
    for (int i = kEntries - 1; i >= 0; --i) {
      // Same division by 16 as the map's: 15 characters give bucket 0, 16 give bucket 1.
      if (int(fileName(i).size() >> 4) != bucket) continue;
      for (const std::string& text : {fileName(i), streamName(i)}) {
        expected.push_back(BYTE(text.size()));
        expected.insert(expected.end(), text.begin(), text.end());
      }
    }
  }
  // The input and the expected bytes are built before the fork, so the child's budget is spent on
  // the catalog alone: loading, lookups and storing. Expectations made in the child would not
  // reach this process, so the body reports through its return value.
  EXPECT_TRUE(fwtest::FinishesWithinCpuBudget(20, [&] {
    SmartPtr<CZRFilesNamesCatalog> catalog(new CZRFilesNamesCatalog);
    fwtest::LoadBytes(*catalog, stored);
    if (catalog->GetCount() != kEntries) return false;
    // A sample of the lookups is enough; the byte comparison below covers all entries.
    for (int i = 0; i < kEntries; i += 97)
      if (std::string(catalog->GetStreamName(fileName(i).c_str())) != streamName(i)) return false;
    return fwtest::StoreBytes(*catalog) == expected;
  }));
}

// ---- the storage ----

TEST_F(FilesStorageTest, NewFileHasBothStoragesAndAnEmptyCatalog) {
  {
    auto storage = NewStorage();
    // The path does not exist yet, so Open has to create the file with its two storages.
    storage->Open(Path().c_str());
    EXPECT_TRUE(storage->IsOpen());
    EXPECT_EQ(Path(), std::string(storage->GetPath()));
    // Already on disk before Close.
    GsfFile gsf(Path());
    ASSERT_NE(nullptr, gsf.root);
    EXPECT_EQ(Hex("00000000"), gsf.Stream("CATALOG", "CZRFILESCATALOG"));
    // Opening an existing path while open keeps the open file and takes the path.
    std::string other = dir_.file("other.ini");
    WriteAll(other, "x");
    storage->Open(other.c_str());
    EXPECT_TRUE(storage->IsOpen());
    EXPECT_EQ(other, std::string(storage->GetPath()));
    storage->Close();
    EXPECT_FALSE(storage->IsOpen());
    // Close must write nothing to the path taken over by the second Open; the compound file stays
    // at the first one, as the checks below show.
    EXPECT_EQ("x", ReadAll(other));
  }
  GsfFile gsf(Path());
  ASSERT_NE(nullptr, gsf.root);
  std::vector<std::string> root = gsf.Children("");
  // Sorted because the order of the two storages is not what is being tested.
  std::sort(root.begin(), root.end());
  EXPECT_EQ((std::vector<std::string>{"CATALOG", "FILES"}), root);
  EXPECT_TRUE(gsf.Children("FILES").empty());
  EXPECT_EQ(Hex("00000000"), gsf.Stream("CATALOG", "CZRFILESCATALOG"));
}

TEST_F(FilesStorageTest, EntryAndCatalogBytesAsLibgsfReadsThem) {
  auto storage = NewStorage();
  storage->Open(Path().c_str());
  Profile p("clip", 7);
  storage->WriteFile(p, "Phone");
  // Looked up in another case than it was written; the catalog bytes below still hold the spelling
  // "Phone".
  CString stream = storage->GetCatalog()->GetStreamName("phone");
  // Committed with the write: no Close needed.
  GsfFile gsf(Path());
  ASSERT_NE(nullptr, gsf.root);
  EXPECT_EQ((std::vector<std::string>{std::string(stream)}), gsf.Children("FILES"));
  // 04 and "clip", the value 7 in four bytes, low byte first, and 00 for the empty payload: the
  // entry's stream has no header of its own.
  EXPECT_EQ(Hex("04636c6970" "07000000" "00"), gsf.Stream("FILES", stream));
  // One entry: 05 and "Phone", then 0c for the twelve characters of the stream name. These are
  // generated, so they are appended from the catalog.
  std::vector<BYTE> catalog = FromHex("01000000" "0550686f6e65" "0c");
  for (int i = 0; i < 12; ++i) catalog.push_back(static_cast<BYTE>(stream[i]));
  EXPECT_EQ(ToHex(catalog), gsf.Stream("CATALOG", "CZRFILESCATALOG"));
}

TEST_F(FilesStorageTest, RoundTripsThroughCloseAndReopen) {
  // The entries cover the edges: a name with a blank, the largest DWORD, empty texts, and a
  // payload of 5000 characters. That payload needs the archive's longer length form and exceeds
  // the 4096 bytes below which a compound file keeps streams in its mini stream.
  std::map<std::string, Profile> written = {
      {"Phone", Profile("phone", 1, "x")},
      {"Tablet HD", Profile("tablet", 0xFFFFFFFF, std::string(5000, 'p').c_str())},
      {"Player", Profile("", 0)},
  };
  SmartPtr<ChangeCounter> counter(new ChangeCounter);
  {
    auto storage = NewStorage();
    // Attached before Open, so a change message sent by opening would spoil the count below.
    storage->Attach(counter);
    storage->Open(Path().c_str());
    for (auto& [name, p] : written) storage->WriteFile(p, name.c_str());
    // "A" then "a": the same entry and stream.
    Profile a("first", 1), b("second", 2);
    storage->WriteFile(a, "Same");
    CString stream = storage->GetCatalog()->GetStreamName("Same");
    storage->WriteFile(b, "SAME");
    EXPECT_EQ(stream, storage->GetCatalog()->GetStreamName("same"));
    // Three entries from the map and two writes to "Same"; overwriting an entry notifies just as
    // adding one does.
    EXPECT_EQ(5, counter->changes);
    storage->Detach(counter);
    storage->Close();
  }
  // The second write replaced the content but not the spelling, hence one more entry and four
  // names in all.
  written["Same"] = Profile("second", 2);
  auto storage = NewStorage();
  storage->Open(Path().c_str());
  CStringArray names;
  storage->GetFileNames(names);
  EXPECT_EQ(4, names.GetSize());
  for (auto& [name, p] : written) {
    Profile got;
    storage->ReadFile(got, name.c_str());
    EXPECT_EQ(p.name, got.name) << name;
    EXPECT_EQ(p.value, got.value) << name;
    EXPECT_EQ(p.payload, got.payload) << name;
    EXPECT_TRUE(storage->Exists(name.c_str()));
  }
  EXPECT_FALSE(storage->Exists("Nobody"));
}

// A file opened only to be read is left as it is at Close, whatever order its catalog comes in.
TEST_F(FilesStorageTest, ReadingLeavesTheFileAlone) {
  {
    auto storage = NewStorage();
    storage->Open(Path().c_str());
    for (int i = 0; i < 40; ++i) {
      Profile p("clip", i);
      storage->WriteFile(p, ("Profile " + std::to_string(i)).c_str());
    }
    storage->Close();
  }
  struct stat before {};
  ASSERT_EQ(0, ::stat(Path().c_str(), &before));
  // Taken after the storage has closed, so these are the final bytes to compare with.
  std::string bytes = ReadAll(Path());
  // Writing the catalog back would turn its order round, and doing so in both rounds would bring
  // the first bytes back. The comparison of bytes could miss that, which is why the inode is
  // compared as well.
  for (int round = 0; round < 2; ++round) {
    auto storage = NewStorage();
    storage->Open(Path().c_str());
    CStringArray names;
    storage->GetFileNames(names);
    EXPECT_EQ(40, names.GetSize());
    storage->Close();
  }
  struct stat after {};
  ASSERT_EQ(0, ::stat(Path().c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);  // every write replaces the file
  EXPECT_EQ(bytes, ReadAll(Path()));
}

TEST_F(FilesStorageTest, DeleteRemovesEntryAndStream) {
  auto storage = NewStorage();
  storage->Open(Path().c_str());
  Profile p("clip", 7);
  storage->WriteFile(p, "Phone");
  storage->WriteFile(p, "Player");
  // Fetched before the deletion, since afterwards the catalog throws for this name.
  CString stream = storage->GetCatalog()->GetStreamName("Phone");
  SmartPtr<ChangeCounter> counter(new ChangeCounter);
  storage->Attach(counter);
  // Deleting finds the entry without regard to case, as reading does.
  storage->DeleteFile("phone");
  EXPECT_EQ(1, counter->changes);
  storage->Detach(counter);
  EXPECT_FALSE(storage->Exists("Phone"));
  EXPECT_EQ("throws:Could not find specified file", ExceptionText([&] { storage->DeleteFile("Phone"); }));
  GsfFile gsf(Path());  // committed at once
  ASSERT_NE(nullptr, gsf.root);
  EXPECT_EQ("<missing>", gsf.Stream("FILES", stream));
  // The stream that is left belongs to "Player", which the deletion must not touch.
  EXPECT_EQ(1u, gsf.Children("FILES").size());
}

TEST_F(FilesStorageTest, ExistsIsFalseWhenTheStreamIsMissing) {
  CString stream;
  {
    auto storage = NewStorage();
    storage->Open(Path().c_str());
    Profile p("clip", 7);
    storage->WriteFile(p, "Phone");
    stream = storage->GetCatalog()->GetStreamName("Phone");
  }
  // Remove the stream behind the catalog's back.
  {
    // The storage above must be gone by now, because this opens the same file exclusively. Working
    // on the compound file directly leaves the catalog entry in place while its stream disappears.
    CZRStructuredStorageFile file;
    ASSERT_TRUE(file.Open(Path().c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE));
    ASSERT_TRUE(file.OpenStorage("FILES", STGM_READWRITE | STGM_SHARE_EXCLUSIVE));
    ASSERT_TRUE(file.DestroyElement(stream));
    EXPECT_TRUE(file.ExitStorage());
    // Back at the root there is nothing more to leave, which ExitStorage reports as false.
    EXPECT_FALSE(file.ExitStorage());
    ASSERT_TRUE(file.Commit());
  }
  auto storage = NewStorage();
  storage->Open(Path().c_str());
  CStringArray names;
  storage->GetFileNames(names);
  // The name list comes from the catalog alone, so it still shows the entry; Exists looks for the
  // stream as well, and reading fails.
  EXPECT_EQ(1, names.GetSize());
  EXPECT_FALSE(storage->Exists("Phone"));
  Profile got;
  EXPECT_EQ("throws:Error occurred while reading specified file",
            ExceptionText([&] { storage->ReadFile(got, "Phone"); }));
}

TEST_F(FilesStorageTest, ClosedStorageAndUnknownNames) {
  auto storage = NewStorage();
  Profile p;
  CStringArray names;
  const std::string closed = "throws:Files storage is not opened";
  EXPECT_EQ(closed, ExceptionText([&] { storage->GetFileNames(names); }));
  EXPECT_EQ(closed, ExceptionText([&] { storage->DeleteFile("x"); }));
  EXPECT_EQ(closed, ExceptionText([&] { storage->Exists("x"); }));
  // Reading and writing report their own general message even when the cause is a closed storage;
  // the three calls above name the cause.
  EXPECT_EQ("throws:Error occurred while reading specified file", ExceptionText([&] { storage->ReadFile(p, "x"); }));
  EXPECT_EQ("throws:Error occurred while writing specified file", ExceptionText([&] { storage->WriteFile(p, "x"); }));
  storage->Close();  // closing a closed storage does nothing

  storage->Open(Path().c_str());
  EXPECT_EQ("throws:Error occurred while reading specified file",
            ExceptionText([&] { storage->ReadFile(p, "unknown"); }));
  // The same holds for an empty name: the catalog's "Invalid file ID" does not come through, and
  // no entry is left behind.
  EXPECT_EQ("throws:Error occurred while writing specified file", ExceptionText([&] { storage->WriteFile(p, ""); }));
  EXPECT_EQ(0, storage->GetCatalog()->GetCount());
}

// An object whose storing fails half-way.
struct Failing : IZRSerializable {
  void Serialize(CArchive& ar) override {
    // Something is written before the throw, so the failure comes with the entry's storing already
    // under way.
    ar << DWORD(1);
    throw CZRException("broken");
  }
};

TEST_F(FilesStorageTest, AFailedWriteLeavesNoEntryBehind) {
  auto storage = NewStorage();
  storage->Open(Path().c_str());
  Failing f;
  EXPECT_EQ("throws:Error occurred while writing specified file", ExceptionText([&] { storage->WriteFile(f, "Bad"); }));
  // The name was new, so its catalog entry has to be undone. The storage must stay usable too,
  // which the following write and the reopening show: an entry for "Bad" that had reached the file
  // would turn up in the list.
  EXPECT_FALSE(storage->GetCatalog()->Contains("Bad"));
  Profile p("ok", 1);
  storage->WriteFile(p, "Good");
  storage->Close();
  // The same object is opened again after Close, so this also checks that closing leaves it ready
  // for another Open.
  storage->Open(Path().c_str());
  CStringArray names;
  storage->GetFileNames(names);
  ASSERT_EQ(1, names.GetSize());
  EXPECT_EQ("Good", std::string(names[0]));
}

TEST_F(FilesStorageTest, ASecondOpenerIsRefused) {
  auto first = NewStorage();
  first->Open(Path().c_str());
  // A separate storage object in the same process is refused too, so the exclusion does not depend
  // on a second program.
  auto second = NewStorage();
  EXPECT_EQ("throws:could not open Files Storage", ExceptionText([&] { second->Open(Path().c_str()); }));
  EXPECT_FALSE(second->IsOpen());
}

TEST_F(FilesStorageTest, DamagedFilesAreRefusedWithTheirErrors) {
  // Good file with one entry, as a starting point.
  {
    auto storage = NewStorage();
    storage->Open(Path().c_str());
    Profile p("clip", 7);
    storage->WriteFile(p, "Phone");
  }
  // The inner block has ended, so the storage has let go of the file and the bytes are complete.
  const std::string good = ReadAll(Path());

  struct Case {
    const char* what;
    std::string bytes;
    std::string openError;  // empty: opens
  };
  // The damage goes from no structure at all to a nearly good file: half of a real one, a block of
  // one repeated byte, and a file whose header alone is changed.
  std::string truncated = good.substr(0, good.size() / 2);
  std::string noise(4096, '\x5a');
  std::string header = good;
  // The signature at the start of the header stays intact, so the refusal has to come from
  // following the broken sector numbers, not from a quick look at the first bytes.
  for (size_t i = 0x30; i < 0x4C; ++i) header[i] = '\xFF';  // directory and FAT starts
  std::vector<Case> cases = {
      {"not a compound file", "just some text", "throws:could not open Files Storage"},
      {"empty", "", "throws:could not open Files Storage"},
      {"truncated", truncated, "throws:could not open Files Storage"},
      {"noise", noise, "throws:could not open Files Storage"},
      {"broken header", header, "throws:could not open Files Storage"},
  };
  for (const Case& c : cases) {
    WriteAll(Path(), c.bytes);
    auto storage = NewStorage();
    EXPECT_EQ(c.openError, ExceptionText([&] { storage->Open(Path().c_str()); })) << c.what;
    EXPECT_FALSE(storage->IsOpen()) << c.what;
    EXPECT_EQ(c.bytes, ReadAll(Path())) << c.what;  // left as it was
  }
}

// Rewrites one stream of a good file with the given bytes.
void ReplaceStream(const std::string& path, const char* storage, const char* stream, const std::vector<BYTE>& bytes) {
  // The path must not be open elsewhere, as it is opened exclusively. A failed ASSERT returns from
  // this helper but not from the test that called it.
  CZRStructuredStorageFile file;
  ASSERT_TRUE(file.Open(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE));
  ASSERT_TRUE(file.OpenStorage(storage, STGM_READWRITE | STGM_SHARE_EXCLUSIVE));
  CZRStreamFile s;
  // STGM_CREATE replaces the stream that is there, so none of its old bytes remain behind shorter
  // new ones. With no bytes given the stream ends up empty.
  ASSERT_TRUE(file.CreateStream(stream, s, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE));
  if (!bytes.empty()) s.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  s.Close();
  file.ExitStorage();
  ASSERT_TRUE(file.Commit());
}

TEST_F(FilesStorageTest, DamagedCatalogsAndEntriesAreRefused) {
  CString stream;
  {
    auto storage = NewStorage();
    storage->Open(Path().c_str());
    Profile p("clip", 7);
    storage->WriteFile(p, "Phone");
    stream = storage->GetCatalog()->GetStreamName("Phone");
  }
  const std::string good = ReadAll(Path());
  // Each text promises more data than follow. In the second, for example, the name is announced
  // with 05 but four characters are left. Loading has to end with the catalog's error and not with
  // a crash or a huge allocation.
  const std::vector<std::string> damagedCatalogs = {
      "05000000",                       // five entries, none there
      "01000000" "0550686f6e",          // a name cut short
      "ffffffff" "0161",                // a huge count
      "01000000" "ffffff" "ffffffff7f", // a huge text length
  };
  for (const std::string& hex : damagedCatalogs) {
    // Each round starts from the good file, so the damages do not add up.
    WriteAll(Path(), good);
    ReplaceStream(Path(), "CATALOG", "CZRFILESCATALOG", FromHex(hex));
    const std::string damaged = ReadAll(Path());
    auto storage = NewStorage();
    EXPECT_EQ("throws:Error occurred while reading catalog", ExceptionText([&] { storage->Open(Path().c_str()); }))
        << hex;
    EXPECT_FALSE(storage->IsOpen()) << hex;
    // Destroys the storage before the file is read again, so that a write made on the way out
    // would show in the comparison.
    storage.Reset();
    EXPECT_EQ(damaged, ReadAll(Path())) << hex;  // no empty catalog written over it
  }

  // A damaged entry: only that entry fails to read.
  WriteAll(Path(), good);
  // A first byte of ff announces a longer length for the name, and nothing follows it.
  ReplaceStream(Path(), "FILES", stream, FromHex("ff"));
  auto storage = NewStorage();
  storage->Open(Path().c_str());
  Profile got;
  EXPECT_EQ("throws:Error occurred while reading specified file",
            ExceptionText([&] { storage->ReadFile(got, "Phone"); }));
  Profile p("again", 8);
  // The catalog is sound, so writing to the same name replaces the damaged stream and the entry
  // can be read again.
  storage->WriteFile(p, "Phone");
  storage->ReadFile(got, "Phone");
  EXPECT_EQ("again", std::string(got.name));
}

TEST_F(FilesStorageTest, CatalogsWithEmptyNamesAndSharedStreamsOpen) {
  CString stream;
  {
    auto storage = NewStorage();
    storage->Open(Path().c_str());
    Profile p("clip", 7);
    storage->WriteFile(p, "Phone");
    stream = storage->GetCatalog()->GetStreamName("Phone");
  }
  // "" -> "abc", "Phone" -> the stream, "Tablet" -> the same stream (it replaces "Phone").
  std::vector<BYTE> catalog = FromHex("03000000" "00" "03616263" "0550686f6e65" "0c");
  // Both names point at the one stream that exists, whose generated name is twelve characters
  // long, matching the 0c before it.
  catalog.insert(catalog.end(), LPCSTR(stream), LPCSTR(stream) + 12);
  std::vector<BYTE> tablet = FromHex("065461626c6574" "0c");
  tablet.insert(tablet.end(), LPCSTR(stream), LPCSTR(stream) + 12);
  catalog.insert(catalog.end(), tablet.begin(), tablet.end());
  ReplaceStream(Path(), "CATALOG", "CZRFILESCATALOG", catalog);

  auto storage = NewStorage();
  storage->Open(Path().c_str());
  CStringArray names;
  storage->GetFileNames(names);
  // Three pairs were loaded, but "Tablet" took the stream from "Phone". The other two share a
  // bucket, so the later one, "Tablet", comes first.
  ASSERT_EQ(2, names.GetSize());
  EXPECT_EQ("Tablet", std::string(names[0]));
  EXPECT_EQ("", std::string(names[1]));
  EXPECT_FALSE(storage->Exists("Phone"));
  EXPECT_TRUE(storage->Exists("Tablet"));
  Profile got;
  // The stream was written for "Phone"; it is read through whichever entry owns it now.
  storage->ReadFile(got, "Tablet");
  EXPECT_EQ("clip", std::string(got.name));
  // Unlike a catalog that merely comes in another order, this one lost an entry in loading, and by
  // the end of Close the file must hold the reduced form.
  storage->Close();
  // Written back as loaded: the empty name stays, "Phone" is gone.
  GsfFile gsf(Path());
  ASSERT_NE(nullptr, gsf.root);
  // Count 2, then "Tablet" and the empty name, in the order of the name list above.
  std::vector<BYTE> written = FromHex("02000000");
  written.insert(written.end(), tablet.begin(), tablet.end());
  for (BYTE b : FromHex("00" "03616263")) written.push_back(b);
  EXPECT_EQ(ToHex(written), gsf.Stream("CATALOG", "CZRFILESCATALOG"));
}

// ---- how often the file is written ----

int g_wholeFileWrites = 0;

void CountWholeFileWrites(uint64_t written, uint64_t total) {
  // The hook gets the progress of a write; counting the moment when all bytes are out makes a
  // write in several pieces count once.
  if (written == total) ++g_wholeFileWrites;
}

// FNV-1a (64 bits) of the file's bytes: its stored form in a few digits.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  // Read as unsigned char, since a negative char would be sign-extended and change the upper bits.
  // The product is meant to wrap modulo 2^64.
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// A files storage whose catalog proposes fixed stream names.
class FixedNamesStorage : public CZRFilesStorage {
 public:
  explicit FixedNamesStorage(std::vector<CString> names) {
    // The catalog is exchanged before the storage is opened, so names for new entries are drawn
    // from the given list.
    SmartPtr<FixedNamesCatalog> catalog(new FixedNamesCatalog);
    catalog->names = std::move(names);
    m_catalog = catalog.Get();
  }
};

// Each written or deleted file writes the compound file once, and Close after them nothing;
// the bytes are those the file always had for these changes (fixed clock and stream names).
TEST_F(FilesStorageTest, EachChangeWritesTheFileOnceInItsStoredForm) {
  // Must be in place before the file is created, since times kept in the file would otherwise
  // change the hash from run to run.
  zrtest::ManualClockScope clock;
  g_wholeFileWrites = 0;
  zrstg::SetWriteHookForTesting(&CountWholeFileWrites);
  {
    // Three names are enough for five changes: "PHONE" reuses the entry and stream of "Phone", and
    // the deletion needs none.
    SmartPtr<FixedNamesStorage> storage(new FixedNamesStorage({"AAAAAAAAAAAA", "BBBBBBBBBBBB", "CCCCCCCCCCCC"}));
    storage->Open(Path().c_str());
    const std::string big(5000, 'p');
    Profile phone("phone", 1, "x"), tablet("tablet", 2, big.c_str()), again("phone", 3, "yy"), player("", 0);
    // The changes cover a small new entry, one of more than 4096 bytes, an overwrite in another
    // spelling, the removal of the big one and a new entry after it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"new Phone", [&] { storage->WriteFile(phone, "Phone"); }},
        {"new Tablet", [&] { storage->WriteFile(tablet, "Tablet"); }},
        {"Phone again", [&] { storage->WriteFile(again, "PHONE"); }},
        {"Tablet deleted", [&] { storage->DeleteFile("tablet"); }},
        {"new Player", [&] { storage->WriteFile(player, "Player"); }},
    };
    for (const auto& [what, change] : changes) {
      // Reset for each change, which also discards whatever Open wrote in creating the file.
      g_wholeFileWrites = 0;
      change();
      EXPECT_EQ(1, g_wholeFileWrites) << what;
    }
    g_wholeFileWrites = 0;
    storage->Close();
    EXPECT_EQ(0, g_wholeFileWrites) << "Close";
  }
  // The hook is global, so it is removed before other tests write files; the bytes are read after
  // the storage is gone.
  zrstg::SetWriteHookForTesting(nullptr);
  const std::string bytes = ReadAll(Path());
  // Less than the 5000 characters of Tablet's payload, so its deletion must have given the space
  // back.
  EXPECT_EQ(3072u, bytes.size());
  EXPECT_EQ(0x4f84574b8d8626daull, Fnv1a(bytes)) << std::hex << Fnv1a(bytes);
}

// ---- a writer killed in the middle of writing the file ----

int g_killAfterCommits = -1;

void KillDuringWrite(uint64_t written, uint64_t total) {
  // The condition written < total picks a moment with part of the file out. SIGKILL cannot be
  // caught, so no destructor or cleanup gets to repair anything.
  if (g_killAfterCommits == 0 && written < total) raise(SIGKILL);
}

TEST_F(FilesStorageTest, AKilledWriterLeavesEveryCommittedEntry) {
  const int kCommitted = 5;
  const std::string payload(40000, 'q');  // entries big enough for writes in several pieces
  int fds[2];
  // The child reports each finished write through this pipe, since its memory is lost to the
  // parent.
  ASSERT_EQ(0, pipe(fds));
  // Otherwise output still in the buffers would exist in both processes and could be printed
  // twice.
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    zrstg::SetWriteHookForTesting(&KillDuringWrite);
    auto storage = NewStorage();
    storage->Open(Path().c_str());
    for (int i = 0;; ++i) {
      // Armed at i = 5, after P0 to P4 have been written, so the writing of P5 is the one that
      // dies.
      if (i == kCommitted) g_killAfterCommits = 0;
      Profile p("entry", static_cast<DWORD>(i), payload.c_str());
      storage->WriteFile(p, (CString("P") + std::to_string(i).c_str()));
      char line[32];
      int n = std::snprintf(line, sizeof line, "%d\n", i);
      // Sent after WriteFile has returned, so a number in the pipe stands for a committed entry. A
      // direct write leaves nothing in a stdio buffer for the kill to destroy.
      if (write(fds[1], line, static_cast<size_t>(n)) != n) _exit(2);
      // A way out if the hook does not fire: the child ends at i = 8 instead of looping for ever,
      // and code 3 shows in the assertion below.
      if (i > kCommitted + 2) _exit(3);  // the kill never came
    }
  }
  // The parent must give up its own writing end, or the read loop would not see the end of the
  // data when the child dies.
  close(fds[1]);
  std::string reported;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) reported.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(SIGKILL, WTERMSIG(status));
  // Shows that the kill came during P5: five reports and no sixth.
  EXPECT_EQ("0\n1\n2\n3\n4\n", reported);

  // Whatever the killed writer left behind must not keep the file from opening.
  auto storage = NewStorage();
  storage->Open(Path().c_str());
  CStringArray names;
  storage->GetFileNames(names);
  EXPECT_EQ(kCommitted, names.GetSize());
  for (int i = 0; i < kCommitted; ++i) {
    Profile got;
    storage->ReadFile(got, (CString("P") + std::to_string(i).c_str()));
    EXPECT_EQ(static_cast<DWORD>(i), got.value);
    EXPECT_EQ(payload, std::string(got.payload));
  }
  GsfFile gsf(Path());
  ASSERT_NE(nullptr, gsf.root);
  // Seen from outside as well, there is no stream of the unfinished P5 beside the five committed
  // ones.
  EXPECT_EQ(static_cast<size_t>(kCommitted), gsf.Children("FILES").size());
}

// ---- the compound file wrapper ----

TEST_F(FilesStorageTest, StructuredStorageFileKeepsAStackOfStorages) {
  CZRStructuredStorageFile file;
  // Open does not create a missing file, and after its failure there is no current storage.
  EXPECT_FALSE(file.Open(Path().c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE));  // nothing there
  EXPECT_EQ(nullptr, file.GetCurrentStorage());
  const DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  ASSERT_TRUE(file.Create(Path().c_str(), mode | STGM_CREATE));
  EXPECT_EQ(Path(), std::string(file.GetFileName()));
  IStorage* root = file.GetCurrentStorage();
  // The second argument decides whether the new storage is entered: "outer" becomes the current
  // one, while "inner" is just created and needs the OpenStorage that follows.
  EXPECT_TRUE(file.CreateStorage("outer", true, mode));
  EXPECT_NE(root, file.GetCurrentStorage());
  EXPECT_TRUE(file.CreateStorage("inner", false, mode));
  EXPECT_TRUE(file.OpenStorage("inner", mode));
  CZRStreamFile s;
  ASSERT_TRUE(file.CreateStream("data", s, mode | STGM_CREATE));
  s.Write("abc", 3);
  EXPECT_EQ(3u, s.GetLength());
  s.Close();
  // A failed OpenStorage must leave the stack as it was; the two successful exits that follow, one
  // for "inner" and one for "outer", confirm it.
  EXPECT_FALSE(file.OpenStorage("missing", mode));
  EXPECT_TRUE(file.ExitStorage());
  EXPECT_TRUE(file.ExitStorage());
  EXPECT_FALSE(file.ExitStorage());
  EXPECT_EQ(root, file.GetCurrentStorage());
  // Entered again on purpose, so that Close meets a stack that is not empty.
  EXPECT_TRUE(file.OpenStorage("outer", mode));
  file.Close();  // leaves the entered storage too
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.GetFileName().IsEmpty());

  GsfFile gsf(Path());
  ASSERT_NE(nullptr, gsf.root);
  // Walks the whole path from the root. The three bytes are there although Commit was not called,
  // so Close is enough in this mode.
  GsfInput* child = gsf_infile_child_by_vname(gsf.root, "outer", "inner", "data", nullptr);
  ASSERT_NE(nullptr, child);
  EXPECT_EQ(3, gsf_input_size(child));
  g_object_unref(child);
}

}  // namespace
