// Structured storage: compound files, storages, streams and their modes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "storage_test_support.h"

using namespace stgtest;

namespace {

// Drives the storage and stream calls through their success and error codes, each test in a
// temporary folder of its own. A file is made with MakeSample or as an empty root, changed through
// open handles, and often released and opened again to see what really reached the disk. Release
// order matters throughout: an element can be open only once, and letting go of a parent reverts
// the children still open. Listings read "name:type", with 1 for a storage and 2 for a stream, in
// the order of the enumerator.
constexpr CLSID kClass = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// Follows symbolic links and accepts folders as well as files. A failing stat for whatever reason
// counts as not there.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(Storage, CreateWriteReopenAndReadBack) {
  zrtest::TempDir dir;
  const std::string path = dir.file("sample.stg");
  MakeSample(path);

  Ref<IStorage> root;
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  // The order is by length of name, not by time of writing: Sub has 3 letters, Data 4, Alpha 5.
  EXPECT_EQ(List(root.get()), (std::vector<std::string>{"Sub:1", "Data:2", "Alpha:2"}));
  EXPECT_EQ(GetStream(root.get(), "Alpha"), "first");
  EXPECT_EQ(GetStream(root.get(), "Data"), SampleData());
  Ref<IStorage> sub, deeper;
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRead, nullptr, 0, sub.Out()), S_OK);
  EXPECT_EQ(List(sub.get()), (std::vector<std::string>{"Inner:2", "Deeper:1"}));
  EXPECT_EQ(GetStream(sub.get(), "Inner"), "inner bytes");
  ASSERT_EQ(sub->OpenStorage(u"Deeper", nullptr, kRead, nullptr, 0, deeper.Out()), S_OK);
  // An empty stream reads as "", which differs from the "<error>" that GetStream answers for a
  // stream it cannot open.
  EXPECT_EQ(GetStream(deeper.get(), "Leaf"), "");
  EXPECT_EQ(StgIsStorageFile(W(path).c_str()), S_OK);
}

TEST(Storage, NamesIgnoreCaseAndKeepTheirSpelling) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  ASSERT_EQ(Create(dir.file("n.stg"), kCreate, &root), S_OK);
  PutStream(root.get(), "Catalog", "x");
  Ref<IStream> s;
  // Without STGM_CREATE an existing name is refused, and a spelling that differs only in case
  // counts as existing.
  EXPECT_EQ(root->CreateStream(u"CATALOG", kRW, 0, 0, s.Out()), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(GetStream(root.get(), "cAtAlOg"), "x");
  // Letters beyond ASCII fold too.
  PutStream(root.get(), "\xC3\xA9t\xC3\xA9", "summer");  // "été"
  // The bytes C3 89 are the capital of C3 A9, so this asks for the same name in upper case. The
  // listing below still shows the spelling used at creation.
  EXPECT_EQ(GetStream(root.get(), "\xC3\x89T\xC3\x89"), "summer");
  EXPECT_EQ(List(root.get()), (std::vector<std::string>{"\xC3\xA9t\xC3\xA9:2", "Catalog:2"}));
}

TEST(Storage, InvalidNames) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  ASSERT_EQ(Create(dir.file("n.stg"), kCreate, &root), S_OK);
  // The directory entry has room for 32 UTF-16 units including the terminator, so 31 letters are
  // the longest name and 32 are one too many.
  const std::u16string tooLong(32, u'a'), longest(31, u'a');
  // 0xD800 is the first half of a surrogate pair. Followed by "b" instead of a second half it is
  // not valid UTF-16.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  const std::u16string bad[] = {u"", tooLong, u"a\\b", u"a/b", u"a:b", u"a!b", lone};
  for (const std::u16string& name : bad) {
    Ref<IStream> s;
    Ref<IStorage> g;
    EXPECT_EQ(root->CreateStream(name.c_str(), kRW, 0, 0, s.Out()), STG_E_INVALIDNAME) << Name(name.c_str());
    EXPECT_EQ(root->CreateStorage(name.c_str(), kRW, 0, 0, g.Out()), STG_E_INVALIDNAME);
    // None of these names exists in the storage, so getting STG_E_INVALIDNAME instead of
    // STG_E_FILENOTFOUND shows that the name is checked before it is looked up. The same goes for
    // DestroyElement.
    EXPECT_EQ(root->OpenStream(name.c_str(), nullptr, kRW, 0, s.Out()), STG_E_INVALIDNAME);
    EXPECT_EQ(root->DestroyElement(name.c_str()), STG_E_INVALIDNAME);
  }
  Ref<IStream> s;
  EXPECT_EQ(root->CreateStream(nullptr, kRW, 0, 0, s.Out()), STG_E_INVALIDNAME);
  EXPECT_EQ(root->CreateStream(longest.c_str(), kRW, 0, 0, s.Out()), S_OK);
  s.Reset();
  // Names starting with a control character (property sets) are fine.
  EXPECT_EQ(root->CreateStream(u"\x05SummaryInformation", kRW, 0, 0, s.Out()), S_OK);
}

TEST(Storage, ElementModes) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  ASSERT_EQ(Create(dir.file("m.stg"), kCreate, &root), S_OK);
  PutStream(root.get(), "S", "x");
  struct Case {
    DWORD mode;
    HRESULT create, open;
  };
  // Each mode is tried for creating and for opening, since the two differ in places: STGM_CREATE
  // suits only the first, and STGM_CONVERT is refused by both but with different codes. Access is
  // a value, not a set of bits: STGM_READWRITE (2) with STGM_WRITE (1) gives 3, which is no access
  // mode.
  const Case cases[] = {
      {STGM_READWRITE, STG_E_INVALIDFUNCTION, STG_E_INVALIDFUNCTION},  // no exclusive sharing
      {STGM_READWRITE | STGM_SHARE_DENY_WRITE, STG_E_INVALIDFUNCTION, STG_E_INVALIDFUNCTION},
      {kRW | STGM_DELETEONRELEASE, STG_E_INVALIDFUNCTION, STG_E_INVALIDFUNCTION},
      {kRW | STGM_TRANSACTED, STG_E_INVALIDFUNCTION, STG_E_INVALIDFUNCTION},  // streams are direct
      {STGM_READWRITE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
      {kRW | 0x50, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
      {kRW | 0x80000000u, STG_E_INVALIDFLAG, STG_E_INVALIDFLAG},
      {kRW | STGM_CONVERT, STG_E_INVALIDFUNCTION, STG_E_INVALIDFLAG},
      {kCreate, S_OK, STG_E_INVALIDFLAG},
  };
  for (const Case& c : cases) {
    Ref<IStream> s;
    // T is created by the last row alone, so no earlier row can fail merely because the name is
    // taken. S exists from the start, so its failures come from the mode.
    EXPECT_EQ(root->CreateStream(u"T", c.mode, 0, 0, s.Out()), c.create) << std::hex << c.mode;
    s.Reset();
    EXPECT_EQ(root->OpenStream(u"S", nullptr, c.mode, 0, s.Out()), c.open) << std::hex << c.mode;
  }
  Ref<IStream> s;
  // T exists by now and kRW lacks STGM_CREATE, so a name check would answer
  // STG_E_FILEALREADYEXISTS. The reserved argument is judged first.
  EXPECT_EQ(root->CreateStream(u"T", kRW, 1, 0, s.Out()), STG_E_INVALIDPARAMETER);
  int dummy;
  EXPECT_EQ(root->OpenStream(u"S", &dummy, kRW, 0, s.Out()), STG_E_INVALIDPARAMETER);
  Ref<IStorage> g;
  // S is a stream, which would otherwise give STG_E_FILENOTFOUND. The second argument, a storage
  // to take over from, must be null and is checked before the name.
  EXPECT_EQ(root->OpenStorage(u"S", root.get(), kRW, nullptr, 0, g.Out()), STG_E_INVALIDPARAMETER);
}

TEST(Storage, RootModes) {
  zrtest::TempDir dir;
  const std::string path = dir.file("r.stg");
  struct Case {
    DWORD mode;
    HRESULT expected;
  };
  // Direct mode: writers exclusive, readers at least keep writers out.
  const Case cases[] = {
      {STGM_CREATE | STGM_READWRITE, STG_E_INVALIDFLAG},
      {STGM_CREATE | STGM_READWRITE | STGM_SHARE_DENY_WRITE, STG_E_INVALIDFLAG},
      {STGM_CREATE | STGM_READ | STGM_SHARE_DENY_NONE, STG_E_INVALIDFLAG},
      {STGM_CREATE | STGM_CONVERT | kRW, STG_E_INVALIDFLAG},
      {STGM_CREATE | STGM_TRANSACTED | STGM_NOSNAPSHOT | STGM_READWRITE, STG_E_INVALIDFLAG},
      {kCreate | 0x00000100, STG_E_INVALIDFLAG},
      {STGM_CREATE | STGM_READ | STGM_SHARE_DENY_WRITE, S_OK},
      {STGM_CREATE | STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_NONE, S_OK},
      {STGM_CREATE | STGM_TRANSACTED | STGM_READWRITE, S_OK},
      {kCreate, S_OK},
  };
  // The refused modes stand first, so the path is still free when the first accepted one creates
  // the file. Later rows carry STGM_CREATE and replace it. Each root is released at the end of its
  // round, or its sharing mode would block the next.
  for (const Case& c : cases) {
    Ref<IStorage> root;
    EXPECT_EQ(Create(path, c.mode, &root), c.expected) << std::hex << c.mode;
  }
  Ref<IStorage> root;
  EXPECT_EQ(Open(path, kRW | STGM_CREATE, &root), STG_E_INVALIDFLAG);
  EXPECT_EQ(Open(path, kRW | STGM_DELETEONRELEASE, &root), STG_E_INVALIDFLAG);
  // Leaving out the sharing mode is an error for a direct open, while the table above accepts it
  // together with STGM_TRANSACTED.
  EXPECT_EQ(Open(path, STGM_READWRITE, &root), STG_E_INVALIDFLAG);
  EXPECT_EQ(StgOpenStorage(W(path).c_str(), nullptr, kRW, nullptr, 1, root.Out()), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(StgCreateDocfile(W(path).c_str(), kCreate, 1, root.Out()), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(StgOpenStorage(W(path).c_str(), nullptr, kRW, nullptr, 0, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(StgOpenStorage(nullptr, nullptr, kRW, nullptr, 0, root.Out()), STG_E_INVALIDNAME);
  // Also shows that the refused calls above left no claim on the file, since this mode would clash
  // with a writer.
  EXPECT_EQ(Open(path, STGM_READ | STGM_SHARE_DENY_WRITE, &root), S_OK);
}

TEST(Storage, MissingFilesAndFilesThatAreNotCompoundFiles) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  EXPECT_EQ(Open(dir.file("none.stg"), kRW, &root), STG_E_FILENOTFOUND);
  // A missing last part of the path gives "file not found", a missing folder on the way "path not
  // found". A path that is itself a folder gives "access denied".
  EXPECT_EQ(Open(dir.file("no/such/folder.stg"), kRW, &root), STG_E_PATHNOTFOUND);
  EXPECT_EQ(Create(dir.file("no/such/folder.stg"), kCreate, &root), STG_E_PATHNOTFOUND);
  EXPECT_EQ(Open(dir.path(), kRW, &root), STG_E_ACCESSDENIED);
  EXPECT_EQ(StgIsStorageFile(W(dir.file("none.stg")).c_str()), STG_E_FILENOTFOUND);

  const std::string text = dir.file("text.txt");
  WriteFileBytes(text, "just some text, long enough to be mistaken for nothing");
  // STG_E_FILEALREADYEXISTS is the answer for a file that is there but is not a compound file. An
  // empty file counts as such too.
  EXPECT_EQ(Open(text, kRW, &root), STG_E_FILEALREADYEXISTS);
  // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK to tell a compound file from
  // another.
  EXPECT_EQ(StgIsStorageFile(W(text).c_str()), S_FALSE);
  WriteFileBytes(dir.file("empty"), "");
  EXPECT_EQ(Open(dir.file("empty"), kRW, &root), STG_E_FILEALREADYEXISTS);
  EXPECT_FALSE(root);
}

TEST(Storage, CreateFailsIfThereUnlessCreateOrConvert) {
  zrtest::TempDir dir;
  const std::string path = dir.file("c.stg");
  MakeSample(path);
  Ref<IStorage> root;
  EXPECT_EQ(Create(path, kRW, &root), STG_E_FILEALREADYEXISTS);
  // STGM_FAILIFTHERE is zero, so this is the same mode as above, with the default spelled out.
  EXPECT_EQ(Create(path, kRW | STGM_FAILIFTHERE, &root), STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(Open(path, kRead, &root), S_OK);  // untouched
  EXPECT_EQ(GetStream(root.get(), "Alpha"), "first");
  root.Reset();

  // Direct mode replaces the file at once.
  ASSERT_EQ(Create(path, kCreate, &root), S_OK);
  EXPECT_EQ(List(root.get()), std::vector<std::string>{});
  // The new root holds the file exclusively and has to go before the path can be opened again.
  root.Reset();
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  EXPECT_EQ(List(root.get()), std::vector<std::string>{});
  root.Reset();

  // Conversion keeps the old bytes in "CONTENTS".
  WriteFileBytes(path, "plain old bytes");
  // STG_S_CONVERTED is a success code other than S_OK, so a comparison with S_OK alone would take
  // the conversion for a failure.
  ASSERT_EQ(Create(path, STGM_CONVERT | kRW, &root), STG_S_CONVERTED);
  EXPECT_EQ(GetStream(root.get(), "CONTENTS"), "plain old bytes");
  root.Reset();
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  // There was no Commit: in direct mode the release is enough to write the converted file.
  EXPECT_EQ(GetStream(root.get(), "CONTENTS"), "plain old bytes");
}

TEST(Storage, TransactedCreateReplacesTheFileOnlyOnCommit) {
  zrtest::TempDir dir;
  const std::string path = dir.file("t.stg");
  MakeSample(path);
  Ref<IStorage> root;
  const DWORD mode = STGM_CREATE | STGM_TRANSACTED | kRW;
  ASSERT_EQ(Create(path, mode, &root), S_OK);
  // The new root starts out empty at once, while the file on disk keeps its old content until the
  // commit.
  EXPECT_EQ(List(root.get()), std::vector<std::string>{});
  PutStream(root.get(), "New", "n");
  root.Reset();  // no commit: the old file stays
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  EXPECT_EQ(GetStream(root.get(), "Alpha"), "first");
  root.Reset();

  ASSERT_EQ(Create(path, mode, &root), S_OK);
  PutStream(root.get(), "New", "n");
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root.Reset();
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  EXPECT_EQ(List(root.get()), std::vector<std::string>{"New:2"});

  // A transacted create of a file that does not exist makes it at once.
  Ref<IStorage> fresh;
  ASSERT_EQ(Create(dir.file("fresh.stg"), mode, &fresh), S_OK);
  // Checked while fresh is still open and uncommitted, so the compound file must have been written
  // by the create call itself. With no old file to protect there is nothing to hold back.
  EXPECT_EQ(StgIsStorageFile(W(dir.file("fresh.stg")).c_str()), S_OK);
}

TEST(Storage, TransactedRootCommitAndRevert) {
  zrtest::TempDir dir;
  const std::string path = dir.file("t.stg");
  MakeSample(path);
  Ref<IStorage> root;
  ASSERT_EQ(Open(path, STGM_TRANSACTED | kRW, &root), S_OK);
  PutStream(root.get(), "Alpha", "changed");
  ASSERT_EQ(root->DestroyElement(u"Data"), S_OK);
  // Opened before the revert to see what becomes of handles that are out at that moment.
  Ref<IStream> open;
  ASSERT_EQ(root->OpenStream(u"Alpha", nullptr, kRW, 0, open.Out()), S_OK);
  ASSERT_EQ(root->Revert(), S_OK);
  char c;
  EXPECT_EQ(open->Read(&c, 1, nullptr), STG_E_REVERTED);
  // Both the overwritten stream and the destroyed one are back. The stale handle in open does not
  // count as an opener, so Alpha can be opened again beside it.
  EXPECT_EQ(GetStream(root.get(), "Alpha"), "first");
  EXPECT_EQ(GetStream(root.get(), "Data"), SampleData());

  PutStream(root.get(), "Alpha", "changed");
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // Written after the last commit, so the release below drops it while the committed "changed"
  // stays.
  PutStream(root.get(), "Later", "never committed");
  root.Reset();
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  EXPECT_EQ(GetStream(root.get(), "Alpha"), "changed");
  EXPECT_EQ(GetStream(root.get(), "Later"), "<error>");
}

TEST(Storage, TransactedSubStorage) {
  zrtest::TempDir dir;
  const std::string path = dir.file("t.stg");
  MakeSample(path);
  Ref<IStorage> root, sub;
  ASSERT_EQ(Open(path, kRW, &root), S_OK);
  // Only the substorage is transacted here. Its changes go to the direct root at its own commit,
  // and from there to the file.
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRW | STGM_TRANSACTED, nullptr, 0, sub.Out()), S_OK);
  PutStream(sub.get(), "Inner", "changed");
  PutStream(sub.get(), "Added", "a");
  ASSERT_EQ(sub->Revert(), S_OK);
  // After a revert the substorage itself remains usable. Only what was done since it was opened is
  // undone.
  EXPECT_EQ(List(sub.get()), (std::vector<std::string>{"Inner:2", "Deeper:1"}));
  PutStream(sub.get(), "Added", "a");
  ASSERT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
  PutStream(sub.get(), "Dropped", "released without commit");
  // The child goes first. Its uncommitted stream Dropped is lost, while Added was handed to the
  // root by the commit and is written when the root is released.
  sub.Reset();
  root.Reset();
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRead, nullptr, 0, sub.Out()), S_OK);
  // Added and Inner both have 5 letters and so sort by letter. Deeper with 6 comes last.
  EXPECT_EQ(List(sub.get()), (std::vector<std::string>{"Added:2", "Inner:2", "Deeper:1"}));
}

TEST(Storage, DirectRootWritesOnReleaseAndCommit) {
  zrtest::TempDir dir;
  const std::string path = dir.file("d.stg");
  Ref<IStorage> root;
  ASSERT_EQ(Create(path, kCreate, &root), S_OK);
  Ref<IStorage> sub;
  ASSERT_EQ(root->CreateStorage(u"FILES", kRW, 0, 0, sub.Out()), S_OK);
  PutStream(sub.get(), "one", "1");
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // The substorage stays usable after the root's commit. What is added now reaches the file
  // through the two releases, without a second commit.
  PutStream(sub.get(), "two", "2");
  sub.Reset();
  root.Reset();
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  ASSERT_EQ(root->OpenStorage(u"FILES", nullptr, kRead, nullptr, 0, sub.Out()), S_OK);
  EXPECT_EQ(GetStream(sub.get(), "one"), "1");
  EXPECT_EQ(GetStream(sub.get(), "two"), "2");
}

TEST(Storage, ElementsOpenOnlyOnceAndAccessFollowsTheParent) {
  zrtest::TempDir dir;
  const std::string path = dir.file("o.stg");
  MakeSample(path);
  Ref<IStorage> root;
  ASSERT_EQ(Open(path, kRW, &root), S_OK);
  Ref<IStream> a, b;
  ASSERT_EQ(root->OpenStream(u"Alpha", nullptr, kRW, 0, a.Out()), S_OK);
  // Even a reader is turned away while the stream is open, and the other spelling does not get
  // round it. Replacing and renaming the open stream fail in the same way.
  EXPECT_EQ(root->OpenStream(u"ALPHA", nullptr, kRead, 0, b.Out()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->CreateStream(u"Alpha", kCreate, 0, 0, b.Out()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->RenameElement(u"Alpha", u"Beta"), STG_E_ACCESSDENIED);
  a.Reset();
  EXPECT_EQ(root->OpenStream(u"Alpha", nullptr, kRead, 0, b.Out()), S_OK);
  EXPECT_EQ(root->OpenStream(u"Missing", nullptr, kRead, 0, a.Out()), STG_E_FILENOTFOUND);
  // An element of the wrong kind is reported as missing: Sub is there, but as a storage.
  EXPECT_EQ(root->OpenStream(u"Sub", nullptr, kRead, 0, a.Out()), STG_E_FILENOTFOUND);
  Ref<IStorage> g;
  // b still has Alpha open, yet the answer is not STG_E_ACCESSDENIED: the kind is judged before
  // the question of who has it open.
  EXPECT_EQ(root->OpenStorage(u"Alpha", nullptr, kRead, nullptr, 0, g.Out()), STG_E_FILENOTFOUND);
  // The element goes before its parent, and the exclusive root must go before the file can be
  // opened for reading below.
  b.Reset();
  root.Reset();

  // A read-only storage gives only read-only elements and takes no changes.
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  EXPECT_EQ(root->OpenStream(u"Alpha", nullptr, kRW, 0, a.Out()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, g.Out()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->CreateStream(u"New", kCreate, 0, 0, a.Out()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->CreateStorage(u"New", kCreate, 0, 0, g.Out()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"Alpha"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->RenameElement(u"Alpha", u"Beta"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->SetClass(kClass), STG_E_ACCESSDENIED);
  ASSERT_EQ(root->OpenStream(u"Alpha", nullptr, kRead, 0, a.Out()), S_OK);
  // Starts at 9 so that the zero expected below must have been stored by Write: a failing write
  // still reports its count.
  ULONG n = 9;
  EXPECT_EQ(a->Write("x", 1, &n), STG_E_ACCESSDENIED);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(a->SetSize(Uli(0)), STG_E_ACCESSDENIED);
}

TEST(Storage, WriteOnlyStreamsCannotBeRead) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  ASSERT_EQ(Create(dir.file("w.stg"), kCreate, &root), S_OK);
  Ref<IStream> s;
  ASSERT_EQ(root->CreateStream(u"W", STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Out()), S_OK);
  ULONG n;
  EXPECT_EQ(s->Write("abc", 3, &n), S_OK);
  char buf[3];
  // The mode of the stream decides, not that of its parent: the root was opened for reading and
  // writing.
  EXPECT_EQ(s->Read(buf, 3, &n), STG_E_ACCESSDENIED);
}

TEST(Storage, CreateReplacesStreamsAndStorages) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  ASSERT_EQ(Create(dir.file("r.stg"), kCreate, &root), S_OK);
  PutStream(root.get(), "X", "old");
  PutStream(root.get(), "X", "new");
  EXPECT_EQ(GetStream(root.get(), "X"), "new");
  Ref<IStorage> g;
  // Without STGM_CREATE a storage cannot take the name of an existing stream. Streams and storages
  // share one set of names.
  EXPECT_EQ(root->CreateStorage(u"X", kRW, 0, 0, g.Out()), STG_E_FILEALREADYEXISTS);
  // With STGM_CREATE the stream X gives way to a storage, which brings its own spelling "x".
  ASSERT_EQ(root->CreateStorage(u"x", kCreate, 0, 0, g.Out()), S_OK);
  PutStream(g.get(), "In", "i");
  // An element that is open cannot be replaced, so g must let go before the stream takes its name
  // back. The storage then goes together with the stream inside it.
  g.Reset();
  EXPECT_EQ(List(root.get()), std::vector<std::string>{"x:1"});
  PutStream(root.get(), "X", "stream again");
  EXPECT_EQ(List(root.get()), std::vector<std::string>{"X:2"});
}

TEST(Storage, DestroyAndRename) {
  zrtest::TempDir dir;
  const std::string path = dir.file("d.stg");
  MakeSample(path);
  Ref<IStorage> root, sub;
  ASSERT_EQ(Open(path, kRW, &root), S_OK);
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, sub.Out()), S_OK);
  Ref<IStream> inner;
  ASSERT_EQ(sub->OpenStream(u"Inner", nullptr, kRW, 0, inner.Out()), S_OK);
  // Destroying an open element reverts it and everything opened through it.
  ASSERT_EQ(root->DestroyElement(u"SUB"), S_OK);
  Ref<IStream> s;
  // The references in sub and inner keep the objects alive, but the elements behind them are gone,
  // so calls answer STG_E_REVERTED. This reaches down through sub to inner, which was not
  // destroyed by name.
  EXPECT_EQ(sub->CreateStream(u"Z", kRW, 0, 0, s.Out()), STG_E_REVERTED);
  ULONG n;
  EXPECT_EQ(inner->Write("x", 1, &n), STG_E_REVERTED);
  // The name is free at once, although sub and inner are still held.
  EXPECT_EQ(root->DestroyElement(u"Sub"), STG_E_FILENOTFOUND);

  EXPECT_EQ(root->RenameElement(u"Alpha", u"Data"), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->RenameElement(u"Nothing", u"Else"), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->RenameElement(u"Alpha", u"a/b"), STG_E_INVALIDNAME);
  // Old and new name are equal apart from case, so the element must not be mistaken for another
  // that already has the new name.
  ASSERT_EQ(root->RenameElement(u"Alpha", u"ALPHA"), S_OK);  // a change of case only
  ASSERT_EQ(root->RenameElement(u"Data", u"Payload"), S_OK);
  // The reverted handles are let go after their root, which must work as well. The root's release
  // writes the renamed elements to the file.
  root.Reset();
  sub.Reset();
  inner.Reset();
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  EXPECT_EQ(List(root.get()), (std::vector<std::string>{"ALPHA:2", "Payload:2"}));
  EXPECT_EQ(GetStream(root.get(), "Payload"), SampleData());
}

TEST(Storage, ReleasingAParentRevertsItsChildren) {
  zrtest::TempDir dir;
  const std::string path = dir.file("p.stg");
  MakeSample(path);
  Ref<IStorage> root, sub;
  ASSERT_EQ(Open(path, kRW, &root), S_OK);
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, sub.Out()), S_OK);
  Ref<IStream> inner;
  ASSERT_EQ(sub->OpenStream(u"Inner", nullptr, kRW, 0, inner.Out()), S_OK);
  // inner holds a reference of its own, but not to its parent: releasing sub ends it. Stat is
  // refused as well as Read, so not even the description outlives the parent.
  sub.Reset();
  char c;
  EXPECT_EQ(inner->Read(&c, 1, nullptr), STG_E_REVERTED);
  STATSTG st;
  EXPECT_EQ(inner->Stat(&st, STATFLAG_NONAME), STG_E_REVERTED);
  // The dead handle in inner does not keep Sub busy, so it can be opened anew.
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, sub.Out()), S_OK);
  // The same rule one level up: the root goes first here, and the substorage is cut off.
  root.Reset();
  Ref<IEnumSTATSTG> e;
  EXPECT_EQ(sub->EnumElements(0, nullptr, 0, e.Out()), STG_E_REVERTED);
  EXPECT_EQ(sub->Commit(STGC_DEFAULT), STG_E_REVERTED);
}

TEST(Storage, StreamReadWriteSeekAndSize) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  ASSERT_EQ(Create(dir.file("s.stg"), kCreate, &root), S_OK);
  Ref<IStream> s;
  ASSERT_EQ(root->CreateStream(u"S", kRW, 0, 0, s.Out()), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello", 5, &n), S_OK);
  EXPECT_EQ(n, 5u);
  ULARGE_INTEGER pos;
  // Writing left the position at 5, and 3 more make 8. Moving past the end does not fail and does
  // not grow the stream by itself.
  ASSERT_EQ(s->Seek(Li(3), STREAM_SEEK_CUR, &pos), S_OK);  // beyond the end
  EXPECT_EQ(pos.QuadPart, 8u);
  // One byte at offset 8 makes the size 9, with offsets 5 to 7 as the gap. Nine back from the end
  // is therefore offset 0.
  ASSERT_EQ(s->Write("!", 1, &n), S_OK);  // the gap reads as zeros
  ASSERT_EQ(s->Seek(Li(-9), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 0u);
  char buf[16] = {};
  // Asks for 16 bytes and gets 9, still with S_OK. A caller has to look at the count to notice the
  // end.
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  ASSERT_EQ(n, 9u);
  EXPECT_EQ(std::string(buf, 9), std::string("hello\0\0\0!", 9));
  EXPECT_EQ(s->Read(buf, sizeof buf, &n), S_OK);  // at the end: nothing, not an error
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(s->Seek(Li(-1), STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
  // The origins are 0, 1 and 2 for start, current position and end, so 3 is none of them.
  EXPECT_EQ(s->Seek(Li(0), 3, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->Write(nullptr, 1, &n), STG_E_INVALIDPOINTER);

  ASSERT_EQ(s->SetSize(Uli(2)), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(Name(st.pwcsName), "S");
  // Stat allocates the name and the caller frees it. With STATFLAG_NONAME the pointer is null and
  // there is nothing to free.
  CoTaskMemFree(st.pwcsName);
  EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
  EXPECT_EQ(st.cbSize.QuadPart, 2u);
  EXPECT_EQ(st.grfMode, kRW);
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.pwcsName, nullptr);
  EXPECT_EQ(s->Stat(&st, 4), STG_E_INVALIDFLAG);
  // One byte more than 2 GiB is beyond what a stream may hold.
  EXPECT_EQ(s->SetSize(Uli(0x80000001ull)), STG_E_MEDIUMFULL);
  ASSERT_EQ(s->Seek(Li(0x7FFFFFFF), STREAM_SEEK_SET, nullptr), S_OK);
  // Seeking to 0x7FFFFFFF was allowed because it stores nothing. Two bytes from there would end at
  // 0x80000001, the size that SetSize refused above.
  EXPECT_EQ(s->Write("ab", 2, &n), STG_E_MEDIUMFULL);
  EXPECT_EQ(s->LockRegion(Uli(0), Uli(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Commit(0x100), STG_E_INVALIDFLAG);
  EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
  // The stream is direct, so there is nothing to commit or undo, and both calls simply succeed.
  EXPECT_EQ(s->Revert(), S_OK);
}

TEST(Storage, StreamCloneAndCopyTo) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  ASSERT_EQ(Create(dir.file("c.stg"), kCreate, &root), S_OK);
  PutStream(root.get(), "Src", "0123456789");
  Ref<IStream> src, clone, dst;
  ASSERT_EQ(root->OpenStream(u"Src", nullptr, kRW, 0, src.Out()), S_OK);
  ASSERT_EQ(src->Seek(Li(2), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(src->Clone(clone.Out()), S_OK);
  char buf[4];
  ULONG n;
  ASSERT_EQ(clone->Read(buf, 3, &n), S_OK);  // the clone starts where the original was
  EXPECT_EQ(std::string(buf, n), "234");
  // The clone has read offsets 2 to 4 and stands at 5, so the X replaces the "5". The original has
  // not moved from 2 and reads "234X".
  ASSERT_EQ(clone->Write("X", 1, &n), S_OK);  // and shares its bytes
  ASSERT_EQ(src->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "234X");

  ASSERT_EQ(root->CreateStream(u"Dst", kRW, 0, 0, dst.Out()), S_OK);
  ASSERT_EQ(src->Seek(Li(1), STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER read, written;
  // More is asked for than is left: from offset 1 of 10 bytes there are 9, and both counts say so.
  // Reaching the end early is not an error.
  ASSERT_EQ(src->CopyTo(dst.get(), Uli(100), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 9u);
  EXPECT_EQ(written.QuadPart, 9u);
  EXPECT_EQ(src->CopyTo(nullptr, Uli(1), &read, &written), STG_E_INVALIDPOINTER);
  // Dst has to be released before GetStream can open it by name.
  dst.Reset();
  EXPECT_EQ(GetStream(root.get(), "Dst"), "1234X6789");
  // A clone keeps the element open: releasing the original alone does not free it.
  src.Reset();
  EXPECT_EQ(root->OpenStream(u"Src", nullptr, kRead, 0, src.Out()), STG_E_ACCESSDENIED);
}

TEST(Storage, EnumeratorOrderAndProtocol) {
  zrtest::TempDir dir;
  Ref<IStorage> root;
  ASSERT_EQ(Create(dir.file("e.stg"), kCreate, &root), S_OK);
  // Written out of order and in mixed case on purpose. By plain character code "B" would come
  // before "a", and "bb" after "AB" only by accident of case. Comparing in upper case puts a
  // before B.
  for (const char* name : {"bb", "a", "B", "ccc", "AB"}) PutStream(root.get(), name, name);
  Ref<IStorage> g;
  ASSERT_EQ(root->CreateStorage(u"Z", kRW, 0, 0, g.Out()), S_OK);
  ASSERT_EQ(g->SetClass(kClass), S_OK);
  // The second argument is a mask: of 0xF0 only the bits in 0x30 are taken, which leaves 0x30.
  ASSERT_EQ(g->SetStateBits(0xF0, 0x30), S_OK);
  g.Reset();
  // Shorter names first, then by upper case.
  EXPECT_EQ(List(root.get()), (std::vector<std::string>{"a:2", "B:2", "Z:1", "AB:2", "bb:2", "ccc:2"}));

  Ref<IEnumSTATSTG> e;
  EXPECT_EQ(root->EnumElements(1, nullptr, 0, e.Out()), STG_E_INVALIDPARAMETER);
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, e.Out()), S_OK);
  STATSTG st[4];
  ULONG got = 0;
  // Without a place for the count a caller could not tell how many entries were filled, so null is
  // accepted only when asking for one.
  EXPECT_EQ(e->Next(2, st, nullptr), STG_E_INVALIDPARAMETER);
  // Passes over "a" and "B", so the next entry is the storage Z.
  ASSERT_EQ(e->Skip(2), S_OK);
  ASSERT_EQ(e->Next(1, st, nullptr), S_OK);
  EXPECT_EQ(Name(st[0].pwcsName), "Z");
  EXPECT_EQ(st[0].type, DWORD(STGTY_STORAGE));
  EXPECT_TRUE(IsEqualCLSID(st[0].clsid, kClass));
  EXPECT_EQ(st[0].grfStateBits, 0x30u);
  CoTaskMemFree(st[0].pwcsName);
  Ref<IEnumSTATSTG> clone;
  // Taken with three entries used up, so the clone's next one is "AB" whatever e does afterwards.
  ASSERT_EQ(e->Clone(clone.Out()), S_OK);
  // Four are asked for and three are left: AB, bb and ccc. S_FALSE says fewer came than were
  // wanted, and got says how many names there are to free.
  ASSERT_EQ(e->Next(4, st, &got), S_FALSE);
  ASSERT_EQ(got, 3u);
  EXPECT_EQ(Name(st[2].pwcsName), "ccc");
  EXPECT_EQ(st[2].cbSize.QuadPart, 3u);
  for (ULONG i = 0; i < got; ++i) CoTaskMemFree(st[i].pwcsName);
  // Nothing is left to pass over, so the skip falls short and answers S_FALSE like Next.
  EXPECT_EQ(e->Skip(1), S_FALSE);
  ASSERT_EQ(clone->Next(1, st, &got), S_OK);  // the clone kept its own place
  EXPECT_EQ(Name(st[0].pwcsName), "AB");
  CoTaskMemFree(st[0].pwcsName);
  ASSERT_EQ(e->Reset(), S_OK);
  ASSERT_EQ(e->Next(1, st, &got), S_OK);
  EXPECT_EQ(Name(st[0].pwcsName), "a");
  CoTaskMemFree(st[0].pwcsName);
}

TEST(Storage, StatClassStateBitsAndTimes) {
  zrtest::TempDir dir;
  const std::string path = dir.file("st.stg");
  FILETIME made{0x11111111, 0x01D00000}, touched{0x22222222, 0x01D80000};
  {
    Ref<IStorage> root, sub;
    ASSERT_EQ(Create(path, kCreate, &root), S_OK);
    ASSERT_EQ(root->SetClass(kClass), S_OK);
    ASSERT_EQ(root->CreateStorage(u"Sub", kRW, 0, 0, sub.Out()), S_OK);
    ASSERT_EQ(sub->SetClass(kClass), S_OK);
    // Times of an element are set through its parent, by name, even while the element is open. The
    // null leaves the access time alone.
    ASSERT_EQ(root->SetElementTimes(u"Sub", &made, nullptr, &touched), S_OK);
    STATSTG st;
    ASSERT_EQ(sub->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(Name(st.pwcsName), "Sub");
    CoTaskMemFree(st.pwcsName);
    EXPECT_EQ(st.type, DWORD(STGTY_STORAGE));
    EXPECT_EQ(CompareFileTime(&st.ctime, &made), 0);
    EXPECT_EQ(CompareFileTime(&st.mtime, &touched), 0);
    // Value 0x5 under mask 0xF sets bits 0 and 2 and clears bits 1 and 3. The read below shows it
    // without a commit.
    ASSERT_EQ(sub->SetStateBits(0x5, 0xF), S_OK);
    ASSERT_EQ(sub->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.grfStateBits, 0x5u);
    EXPECT_EQ(root->SetElementTimes(u"None", &made, nullptr, nullptr), STG_E_FILENOTFOUND);
    EXPECT_EQ(sub->Stat(nullptr, 0), STG_E_INVALIDPOINTER);
  }
  // At the end of the block sub was destroyed before root, in reverse order of declaration, so it
  // was not cut off by its parent.
  Ref<IStorage> root, sub;
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(Name(st.pwcsName), path);  // the root is named by its file
  CoTaskMemFree(st.pwcsName);
  EXPECT_EQ(st.grfMode, kRead);
  EXPECT_TRUE(IsEqualCLSID(st.clsid, kClass));
  // The test set no time on the root, so a time that is not zero was filled in by the library.
  EXPECT_FALSE(st.mtime.dwLowDateTime == 0 && st.mtime.dwHighDateTime == 0);
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRead, nullptr, 0, sub.Out()), S_OK);
  ASSERT_EQ(sub->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_TRUE(IsEqualCLSID(st.clsid, kClass));
  // Modification times are kept in the file to the microsecond.
  const uint64_t want = (uint64_t(touched.dwHighDateTime) << 32 | touched.dwLowDateTime) / 10 * 10;
  // A FILETIME counts steps of 100 ns, ten to the microsecond. Dividing by 10 and multiplying
  // again clears the last decimal digit, which is 8 for touched, so the test would notice a time
  // kept in full as well as one cut more coarsely.
  EXPECT_EQ(uint64_t(st.mtime.dwHighDateTime) << 32 | st.mtime.dwLowDateTime, want);
}

TEST(Storage, CopyToMergesAndHonoursExclusions) {
  zrtest::TempDir dir;
  MakeSample(dir.file("src.stg"));
  Ref<IStorage> src, dst;
  ASSERT_EQ(Open(dir.file("src.stg"), kRW, &src), S_OK);
  ASSERT_EQ(src->SetClass(kClass), S_OK);
  ASSERT_EQ(Create(dir.file("dst.stg"), kCreate, &dst), S_OK);
  PutStream(dst.get(), "Alpha", "to be replaced");
  PutStream(dst.get(), "Own", "kept");
  Ref<IStorage> g;
  ASSERT_EQ(dst->CreateStorage(u"Sub", kRW, 0, 0, g.Out()), S_OK);
  PutStream(g.get(), "Mine", "kept too");
  g.Reset();

  OLECHAR data[] = u"Data";
  // The list of names ends with a null pointer, not with a count.
  OLECHAR* exclude[] = {data, nullptr};
  ASSERT_EQ(src->CopyTo(0, nullptr, exclude, dst.get()), S_OK);
  // Data was excluded and is missing, Own was not in the source and stays. Own and Sub have 3
  // letters each and sort by letter ahead of Alpha.
  EXPECT_EQ(List(dst.get()), (std::vector<std::string>{"Own:2", "Sub:1", "Alpha:2"}));
  EXPECT_EQ(GetStream(dst.get(), "Alpha"), "first");
  ASSERT_EQ(dst->OpenStorage(u"Sub", nullptr, kRead, nullptr, 0, g.Out()), S_OK);
  // A storage present on both sides is merged, not replaced: Mine was there before, while Inner
  // and Deeper came from the source. A stream like Alpha is replaced whole.
  EXPECT_EQ(List(g.get()), (std::vector<std::string>{"Mine:2", "Inner:2", "Deeper:1"}));
  g.Reset();
  STATSTG st;
  ASSERT_EQ(dst->Stat(&st, STATFLAG_NONAME), S_OK);
  // The class of the source goes along with its elements.
  EXPECT_TRUE(IsEqualCLSID(st.clsid, kClass));

  Ref<IStorage> onlyStreams;
  ASSERT_EQ(Create(dir.file("streams.stg"), kCreate, &onlyStreams), S_OK);
  const IID noStorages[] = {IID_IStorage};
  // The leading 1 is the number of interface IDs. Excluding IID_IStorage leaves out Sub and all
  // below it, and Data is copied this time since no names are excluded.
  ASSERT_EQ(src->CopyTo(1, noStorages, nullptr, onlyStreams.get()), S_OK);
  EXPECT_EQ(List(onlyStreams.get()), (std::vector<std::string>{"Data:2", "Alpha:2"}));
  EXPECT_EQ(src->CopyTo(0, nullptr, nullptr, nullptr), STG_E_INVALIDPOINTER);
}

TEST(Storage, MoveElementTo) {
  zrtest::TempDir dir;
  MakeSample(dir.file("src.stg"));
  Ref<IStorage> src, dst;
  ASSERT_EQ(Open(dir.file("src.stg"), kRW, &src), S_OK);
  ASSERT_EQ(Create(dir.file("dst.stg"), kCreate, &dst), S_OK);
  // Moving takes the storage with its contents and removes it from the source, copying leaves the
  // source as it was. Both can give the element a new name on the way.
  ASSERT_EQ(src->MoveElementTo(u"Sub", dst.get(), u"Moved", STGMOVE_MOVE), S_OK);
  ASSERT_EQ(src->MoveElementTo(u"Alpha", dst.get(), u"Copied", STGMOVE_COPY), S_OK);
  EXPECT_EQ(List(src.get()), (std::vector<std::string>{"Data:2", "Alpha:2"}));
  EXPECT_EQ(List(dst.get()), (std::vector<std::string>{"Moved:1", "Copied:2"}));
  Ref<IStorage> moved;
  ASSERT_EQ(dst->OpenStorage(u"Moved", nullptr, kRead, nullptr, 0, moved.Out()), S_OK);
  EXPECT_EQ(GetStream(moved.get(), "Inner"), "inner bytes");
  // Within one storage a move is a rename.
  ASSERT_EQ(src->MoveElementTo(u"Data", src.get(), u"Renamed", STGMOVE_MOVE), S_OK);
  EXPECT_EQ(GetStream(src.get(), "Renamed"), SampleData());
  // Onto itself, apart from case, a move is refused, although RenameElement accepts the same
  // change.
  EXPECT_EQ(src->MoveElementTo(u"Alpha", src.get(), u"ALPHA", STGMOVE_MOVE), STG_E_ACCESSDENIED);
  EXPECT_EQ(src->MoveElementTo(u"Gone", dst.get(), u"X", STGMOVE_MOVE), STG_E_FILENOTFOUND);
  EXPECT_EQ(src->MoveElementTo(u"Alpha", dst.get(), u"X", 7), STG_E_INVALIDFLAG);
}

TEST(Storage, TemporaryFilesAndDeleteOnRelease) {
  zrtest::TempDir tmp;
  // Temporary files are put where TMPDIR points, so the file made below lands in this test's own
  // folder.
  zrtest::EnvVarScope env("TMPDIR", tmp.path().c_str());
  Ref<IStorage> root;
  ASSERT_EQ(StgCreateDocfile(nullptr, kCreate | STGM_DELETEONRELEASE, 0, root.Out()), S_OK);
  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  const std::string path = Name(st.pwcsName);
  CoTaskMemFree(st.pwcsName);
  // Searching backwards from offset 0 can match only at the very start, so this asks whether the
  // path begins with the folder.
  EXPECT_EQ(path.rfind(tmp.path(), 0), 0u) << path;
  PutStream(root.get(), "S", "x");
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // The file can be found under its name as long as the root is open, even with
  // STGM_DELETEONRELEASE. It is the release that removes it.
  EXPECT_EQ(StgIsStorageFile(W(path).c_str()), S_OK);
  root.Reset();
  EXPECT_FALSE(Exists(path));
}

TEST(Storage, CommitOnlyIfCurrent) {
  zrtest::TempDir dir;
  const std::string path = dir.file("cur.stg");
  MakeSample(path);
  const DWORD shared = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_NONE;
  Ref<IStorage> a, b;
  ASSERT_EQ(Open(path, shared, &a), S_OK);
  // Both must be open before either commits: b's view of the file has to be older than a's commit
  // for the check below to mean anything.
  ASSERT_EQ(Open(path, shared, &b), S_OK);
  PutStream(a.get(), "A", "a");
  ASSERT_EQ(a->Commit(STGC_ONLYIFCURRENT), S_OK);
  PutStream(b.get(), "B", "b");
  EXPECT_EQ(b->Commit(STGC_ONLYIFCURRENT), STG_E_NOTCURRENT);
  // The refused commit did not throw away b's changes, so they can still be written with another
  // flag.
  ASSERT_EQ(b->Commit(STGC_OVERWRITE), S_OK);  // last writer wins when asked
  a.Reset();
  b.Reset();
  ASSERT_EQ(Open(path, kRead, &a), S_OK);
  EXPECT_EQ(GetStream(a.get(), "B"), "b");
  // b started from the file without A, and its commit replaces the whole content, so the stream
  // that a had committed is gone.
  EXPECT_EQ(GetStream(a.get(), "A"), "<error>");
}

TEST(Storage, ExcludedElementsOpenEmpty) {
  zrtest::TempDir dir;
  const std::string path = dir.file("x.stg");
  MakeSample(path);
  // The names to exclude ignore case too: "data" stands for the stream Data.
  OLECHAR data[] = u"data", sub[] = u"Sub";
  OLECHAR* exclude[] = {data, sub, nullptr};
  Ref<IStorage> root;
  ASSERT_EQ(StgOpenStorage(W(path).c_str(), nullptr, STGM_TRANSACTED | kRW, exclude, 0, root.Out()), S_OK);
  // Excluded elements are still there, only without contents: the stream reads as "" and not as
  // "<error>", and the storage opens but lists nothing.
  EXPECT_EQ(GetStream(root.get(), "Data"), "");
  EXPECT_EQ(GetStream(root.get(), "Alpha"), "first");
  Ref<IStorage> g;
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRead, nullptr, 0, g.Out()), S_OK);
  EXPECT_EQ(List(g.get()), std::vector<std::string>{});
  // A second argument other than null is refused here with STG_E_INVALIDFUNCTION, while the method
  // OpenStorage answers STG_E_INVALIDPARAMETER for it.
  EXPECT_EQ(StgOpenStorage(W(path).c_str(), root.get(), kRead, nullptr, 0, g.Out()), STG_E_INVALIDFUNCTION);
}

}  // namespace
