// Compound files that were cut short, damaged or left by a crash, and very deep trees.
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "storage_test_support.h"

using namespace stgtest;

namespace {

uint32_t Le32(const std::string& b, size_t off) {
  return uint32_t(uint8_t(b[off])) | uint32_t(uint8_t(b[off + 1])) << 8 | uint32_t(uint8_t(b[off + 2])) << 16 |
         uint32_t(uint8_t(b[off + 3])) << 24;
}

void SetLe32(std::string* b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[off + size_t(i)] = char(v >> (8 * i));
}

// Opens the file and reads everything in it; answers the first failure.
HRESULT OpenAndReadAll(const std::string& path) {
  Ref<IStorage> root;
  HRESULT hr = Open(path, kRead, &root);
  if (FAILED(hr)) return hr;
  std::vector<Ref<IStorage>> pending;
  pending.push_back(std::move(root));
  while (!pending.empty()) {
    Ref<IStorage> stg = std::move(pending.back());
    pending.pop_back();
    Ref<IEnumSTATSTG> e;
    if (FAILED(hr = stg->EnumElements(0, nullptr, 0, e.Out()))) return hr;
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK) {
      if (st.type == STGTY_STORAGE) {
        Ref<IStorage> sub;
        hr = stg->OpenStorage(st.pwcsName, nullptr, kRead, nullptr, 0, sub.Out());
        if (SUCCEEDED(hr)) pending.push_back(std::move(sub));
      } else {
        Ref<IStream> s;
        hr = stg->OpenStream(st.pwcsName, nullptr, kRead, 0, s.Out());
        char buf[4096];
        ULONG got = 0;
        while (SUCCEEDED(hr) && SUCCEEDED(hr = s->Read(buf, sizeof buf, &got)) && got == sizeof buf) {
        }
      }
      CoTaskMemFree(st.pwcsName);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// Where directory entry i of a file written here lies (512-byte sectors, one directory run).
size_t DirEntry(const std::string& file, uint32_t i) { return 512 + size_t(Le32(file, 0x30)) * 512 + 128 * i; }

TEST(StorageDamage, CutShortOrDamagedFilesGiveStorageErrors) {
  zrtest::TempDir dir;
  const std::string good = dir.file("good.stg");
  MakeSample(good);
  const std::string bytes = ReadFileBytes(good);
  ASSERT_GT(bytes.size(), 4096u);
  // Entries of the sample: 0 root, then in the order written, "Alpha" first.
  const size_t alpha = DirEntry(bytes, 1);
  ASSERT_EQ(bytes.substr(alpha, 4), std::string("A\0l\0", 4));

  struct Case {
    const char* what;
    std::string bytes;
    HRESULT expected;  // S_FALSE: any storage error
  };
  std::vector<Case> cases = {
      {"empty", "", STG_E_FILEALREADYEXISTS},
      {"four bytes", bytes.substr(0, 4), STG_E_FILEALREADYEXISTS},
      {"signature only", bytes.substr(0, 8), STG_E_DOCFILECORRUPT},
      {"part of the header", bytes.substr(0, 300), STG_E_DOCFILECORRUPT},
      {"header only", bytes.substr(0, 512), S_FALSE},
      {"half", bytes.substr(0, bytes.size() / 2), S_FALSE},
      {"one sector short", bytes.substr(0, bytes.size() - 512), S_FALSE},
      {"one byte short", bytes.substr(0, bytes.size() - 1), S_FALSE},
      {"garbage", std::string(3000, '\x5A'), STG_E_FILEALREADYEXISTS},
  };
  std::string s = bytes.substr(0, 8) + std::string(4000, '\xA5');
  cases.push_back({"signature then garbage", s, S_FALSE});
  s = bytes;
  s[0x1E] = char(0xFF), s[0x1F] = char(0xFF);
  cases.push_back({"sector size", s, S_FALSE});
  s = bytes;
  SetLe32(&s, 0x2C, 0x7FFFFFFF);
  cases.push_back({"FAT sector count", s, S_FALSE});
  s = bytes;
  SetLe32(&s, 0x30, 0xFFFFFFF0);
  cases.push_back({"directory start", s, S_FALSE});
  s = bytes;
  SetLe32(&s, 0x4C, 0x00FFFFFF);
  cases.push_back({"FAT location", s, S_FALSE});
  s = bytes;
  SetLe32(&s, alpha + 0x48, 1);  // its own right sibling
  cases.push_back({"entry linked to itself", s, S_FALSE});
  s = bytes;
  SetLe32(&s, DirEntry(bytes, 0) + 0x4C, 0);  // the root its own child
  cases.push_back({"root linked to itself", s, S_FALSE});
  s = bytes;
  s[alpha + 0x42] = char(7);
  cases.push_back({"entry type", s, S_FALSE});
  s = bytes;
  SetLe32(&s, alpha + 0x78, 0x7FFFFFF0);
  cases.push_back({"stream size", s, S_FALSE});
  s = bytes;
  SetLe32(&s, alpha + 0x74, 0x00FFFFF0);
  cases.push_back({"stream start", s, S_FALSE});
  s = bytes;
  {
    // The FAT chain of the 5000-byte stream (big sectors) loops back on itself.
    size_t data = 0;
    for (uint32_t i = 1; i < 8 && !data; ++i)
      if (bytes.substr(DirEntry(bytes, i), 8) == std::string("D\0a\0t\0a\0", 8)) data = DirEntry(bytes, i);
    ASSERT_NE(data, 0u);
    const uint32_t first = Le32(bytes, data + 0x74);
    const size_t fat = 512 + size_t(Le32(bytes, 0x4C)) * 512;
    SetLe32(&s, fat + 4 * size_t(first + 2), first);
  }
  cases.push_back({"looping chain", s, S_FALSE});

  const std::string path = dir.file("bad.stg");
  for (const Case& c : cases) {
    WriteFileBytes(path, c.bytes);
    Ref<IStorage> root;
    HRESULT hr = Open(path, kRead, &root);
    if (c.expected == S_FALSE) {
      EXPECT_TRUE(IsStorageError(hr)) << c.what << ": " << std::hex << hr;
    } else {
      EXPECT_EQ(hr, c.expected) << c.what;
    }
    EXPECT_FALSE(root) << c.what;
  }
}

TEST(StorageDamage, RandomlyDamagedFilesNeverCrash) {
  zrtest::TempDir dir;
  const std::string good = dir.file("good.stg");
  MakeSample(good);
  const std::string bytes = ReadFileBytes(good);
  const std::string path = dir.file("bad.stg");
  std::mt19937 rng(20240601);
  int opened = 0;
  for (int round = 0; round < 300; ++round) {
    std::string s = bytes;
    const int changes = 1 + int(rng() % 6);
    for (int i = 0; i < changes; ++i) {
      // Mostly the header and the directory, where damage matters most.
      size_t at;
      switch (rng() % 3) {
        case 0:
          at = rng() % 512;
          break;
        case 1:
          at = DirEntry(bytes, 0) + rng() % 512;
          break;
        default:
          at = rng() % s.size();
      }
      s[at] = rng() % 4 == 0 ? char(0xFF) : char(rng());
    }
    if (rng() % 8 == 0) s.resize(rng() % s.size());
    WriteFileBytes(path, s);
    HRESULT hr = OpenAndReadAll(path);
    if (SUCCEEDED(hr)) {
      ++opened;
    } else {
      EXPECT_TRUE(IsStorageError(hr)) << "round " << round << ": " << std::hex << hr;
    }
  }
  EXPECT_LT(opened, 300);  // damage was seen
}

// A child process that is killed while it writes the new file leaves the old one whole.
void KillHalfway(uint64_t written, uint64_t total) {
  if (written >= total / 2 && written < total) ::raise(SIGKILL);
}

TEST(StorageDamage, ACrashWhileWritingLeavesTheOldFile) {
  zrtest::TempDir dir;
  const std::string path = dir.file("crash.stg");
  MakeSample(path);
  const std::string before = ReadFileBytes(path);
  pid_t pid = ::fork();
  if (pid == 0) {
    Ref<IStorage> root;
    if (Open(path, STGM_TRANSACTED | kRW, &root) != S_OK) ::_exit(2);
    ::zrstg::SetWriteHookForTesting(KillHalfway);
    PutStream(root.get(), "Alpha", "changed");
    PutStream(root.get(), "Big", std::string(1 << 20, 'b'));
    root->Commit(STGC_DEFAULT);
    ::_exit(3);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // The half-written temporary copy is there, the file itself is as it was.
  std::string temp;
  if (DIR* d = ::opendir(dir.path().c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strncmp(e->d_name, ".crash.stg.tmp-", 15) == 0) temp = dir.file(e->d_name);
    ::closedir(d);
  }
  ASSERT_FALSE(temp.empty());
  struct stat st;
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  EXPECT_LT(st.st_size, (1 << 20) + 8192);
  EXPECT_EQ(ReadFileBytes(path), before);
  Ref<IStorage> root;
  ASSERT_EQ(Open(path, kRW, &root), S_OK);
  EXPECT_EQ(GetStream(root.get(), "Alpha"), "first");
  EXPECT_EQ(GetStream(root.get(), "Data"), SampleData());
  EXPECT_EQ(GetStream(root.get(), "Big"), "<error>");
  EXPECT_NE(::stat(temp.c_str(), &st), 0);  // an exclusive writer clears what the crash left
}

// A write that fails (here: a file size limit, as a full disk would) reports the error, removes
// the temporary copy and leaves the file as it was.
TEST(StorageDamage, FailingToWriteKeepsTheOldFile) {
  zrtest::TempDir dir;
  const std::string path = dir.file("full.stg");
  MakeSample(path);
  const std::string before = ReadFileBytes(path);
  pid_t pid = ::fork();
  if (pid == 0) {
    Ref<IStorage> root;
    if (Open(path, STGM_TRANSACTED | kRW, &root) != S_OK) ::_exit(2);
    PutStream(root.get(), "Big", std::string(1 << 20, 'b'));
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {256 * 1024, 256 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    const HRESULT hr = root->Commit(STGC_DEFAULT);
    root.Reset();
    ::_exit(hr == STG_E_MEDIUMFULL ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(path), before);
  std::vector<std::string> left;
  if (DIR* d = ::opendir(dir.path().c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        left.push_back(e->d_name);
    ::closedir(d);
  }
  EXPECT_EQ(left, std::vector<std::string>{});  // no temporary copy, no lock file
}

// Runs the body on a thread with a small stack (2 MiB), so that walking a deep tree
// recursively would overflow it.
template <class F>
void OnSmallStack(F body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 2u << 20), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  (*static_cast<F*>(p))();
                  return nullptr;
                },
                &body),
            0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

// libgsf walks trees recursively, one level of the C stack per entry: deep trees are read and
// written on a stack of their own.
TEST(StorageDamage, VeryDeepTrees) {
  zrtest::TempDir dir;
  const std::string path = dir.file("deep.stg");
  constexpr int kDepth = 15000;
  OnSmallStack([&] {
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, kCreate, &root), S_OK);
    std::vector<Ref<IStorage>> chain;
    IStorage* at = root.get();
    for (int i = 0; i < kDepth; ++i) {
      Ref<IStorage> next;
      ASSERT_EQ(at->CreateStorage(u"L", kRW, 0, 0, next.Out()), S_OK);
      at = next.get();
      chain.push_back(std::move(next));
    }
    PutStream(at, "Bottom", "reached");
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    while (!chain.empty()) chain.pop_back();
  });
  OnSmallStack([&] {
    Ref<IStorage> root;
    ASSERT_EQ(Open(path, kRead, &root), S_OK);
    std::vector<Ref<IStorage>> chain;
    IStorage* at = root.get();
    for (int i = 0; i < kDepth; ++i) {
      Ref<IStorage> next;
      ASSERT_EQ(at->OpenStorage(u"l", nullptr, kRead, nullptr, 0, next.Out()), S_OK) << i;
      at = next.get();
      chain.push_back(std::move(next));
    }
    EXPECT_EQ(GetStream(at, "Bottom"), "reached");
    while (!chain.empty()) chain.pop_back();
  });
}

}  // namespace
