// Sharing modes of compound files, between opens in this process and in others.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage_test_support.h"

using namespace stgtest;

namespace {

// Opens one compound file twice, with varying access and sharing modes, and checks whether the
// second open gets in. The second party is first another open in the same process, later a forked
// child, which reports back by exit status or over pipes. The holder must be known to have the
// file open before the other side tries, so the order of opens, pipe bytes and waits is part of
// what is tested. Files beginning with a dot are listed to see that the lock file next to the
// storage comes and goes with its users.
constexpr DWORD kTransacted = STGM_TRANSACTED;

// Names come in readdir's order, unsorted, so callers here compare with no name or a single one. A
// folder that cannot be opened gives the same empty list as one without such names.
std::vector<std::string> DotFiles(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n[0] == '.') out.push_back(n);
    }
    ::closedir(d);
  }
  return out;
}

TEST(StorageShare, ModesInOneProcess) {
  zrtest::TempDir dir;
  const std::string path = dir.file("s.stg");
  MakeSample(path);
  struct Case {
    DWORD first, second;
    HRESULT expected;
  };
  // Modes are matched both ways: what the second asks for against what the first denies, and what
  // the second denies against what the first already does. A reader that denies nothing therefore
  // still blocks a newcomer with STGM_SHARE_DENY_READ, while two writers get along under DENY_READ
  // because neither of them reads.
  const Case cases[] = {
      {kRW, kRead, STG_E_SHAREVIOLATION},
      {kRead, STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_SHAREVIOLATION},
      {STGM_READ | STGM_SHARE_DENY_WRITE, STGM_READ | STGM_SHARE_DENY_WRITE, S_OK},
      {STGM_READ | STGM_SHARE_DENY_WRITE, kTransacted | STGM_READWRITE | STGM_SHARE_DENY_NONE, STG_E_SHAREVIOLATION},
      {kTransacted | STGM_READWRITE | STGM_SHARE_DENY_NONE, STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_SHAREVIOLATION},
      {kTransacted | STGM_READWRITE | STGM_SHARE_DENY_NONE, kTransacted | STGM_READWRITE | STGM_SHARE_DENY_NONE, S_OK},
      {kTransacted | STGM_READWRITE | STGM_SHARE_DENY_READ, kTransacted | STGM_READ | STGM_SHARE_DENY_NONE,
       STG_E_SHAREVIOLATION},
      {kTransacted | STGM_WRITE | STGM_SHARE_DENY_READ, kTransacted | STGM_WRITE | STGM_SHARE_DENY_NONE, S_OK},
      {kTransacted | STGM_READ | STGM_SHARE_DENY_NONE, kTransacted | STGM_READWRITE | STGM_SHARE_DENY_READ,
       STG_E_SHAREVIOLATION},
  };
  for (const Case& c : cases) {
    Ref<IStorage> a, b;
    ASSERT_EQ(Open(path, c.first, &a), S_OK) << std::hex << c.first;
    EXPECT_EQ(Open(path, c.second, &b), c.expected) << std::hex << c.first << " then " << c.second;
    // A refused open must hand out nothing and leave the first open's claim as the sole obstacle,
    // so the same mode works once a is gone.
    if (FAILED(c.expected)) {
      EXPECT_FALSE(b);
      a.Reset();  // once the first is gone the second gets in
      EXPECT_EQ(Open(path, c.second, &b), S_OK) << std::hex << c.second;
    }
  }
}

TEST(StorageShare, CreateOverAnOpenFileFailsAndLeavesItAlone) {
  zrtest::TempDir dir;
  const std::string path = dir.file("s.stg");
  MakeSample(path);
  Ref<IStorage> held, other;
  ASSERT_EQ(Open(path, kRead, &held), S_OK);
  EXPECT_EQ(Create(path, kCreate, &other), STG_E_SHAREVIOLATION);
  // Alpha is read through the handle that was open during the refused create, Data through a fresh
  // open, which has to go by the path again.
  EXPECT_EQ(GetStream(held.get(), "Alpha"), "first");
  held.Reset();
  ASSERT_EQ(Open(path, kRead, &held), S_OK);
  EXPECT_EQ(GetStream(held.get(), "Data"), SampleData());
}

TEST(StorageShare, TheLockFileGoesWithTheLastUser) {
  zrtest::TempDir dir;
  const std::string path = dir.file("s.stg");
  MakeSample(path);
  EXPECT_EQ(DotFiles(dir.path()), std::vector<std::string>{});
  Ref<IStorage> a, b;
  const DWORD reader = STGM_READ | STGM_SHARE_DENY_WRITE;
  ASSERT_EQ(Open(path, reader, &a), S_OK);
  ASSERT_EQ(Open(path, reader, &b), S_OK);
  // The name is built from the file's own: "s.stg" gives ".s.stg.lock". Two readers share one lock
  // file, and the first to leave must not remove it.
  EXPECT_EQ(DotFiles(dir.path()), std::vector<std::string>{".s.stg.lock"});
  a.Reset();
  EXPECT_EQ(DotFiles(dir.path()), std::vector<std::string>{".s.stg.lock"});
  b.Reset();
  EXPECT_EQ(DotFiles(dir.path()), std::vector<std::string>{});
}

// Runs body in a child process and answers its exit status (0 on success).
template <class F>
int InChild(F body) {
  pid_t pid = ::fork();
  // The body has returned by then, so its own locals are released. _exit runs no other
  // destructors, so the child's copy of a storage held by the parent is not released a second
  // time.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives 128 plus its number, for example 137 for SIGKILL, which cannot
  // be taken for one of the codes from Code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit code for an HRESULT: 0 for S_OK, 1 for a share violation, 2 otherwise.
int Code(HRESULT hr) { return hr == S_OK ? 0 : hr == STG_E_SHAREVIOLATION ? 1 : 2; }

TEST(StorageShare, ExclusiveAcrossProcesses) {
  zrtest::TempDir dir;
  const std::string path = dir.file("s.stg");
  MakeSample(path);
  auto tryOpen = [&](DWORD mode) {
    return InChild([&] {
      Ref<IStorage> root;
      return Code(Open(path, mode, &root));
    });
  };
  {
    Ref<IStorage> held;
    ASSERT_EQ(Open(path, kRW, &held), S_OK);
    EXPECT_EQ(tryOpen(kRead), 1);
    EXPECT_EQ(tryOpen(kTransacted | STGM_READ | STGM_SHARE_DENY_NONE), 1);
  }
  // The holder went out of scope with the block above, so even an exclusive open from another
  // process gets in.
  EXPECT_EQ(tryOpen(kRW), 0);
  {
    Ref<IStorage> held;
    ASSERT_EQ(Open(path, STGM_READ | STGM_SHARE_DENY_WRITE, &held), S_OK);
    EXPECT_EQ(tryOpen(STGM_READ | STGM_SHARE_DENY_WRITE), 0);
    EXPECT_EQ(tryOpen(kRW), 1);
  }
}

TEST(StorageShare, AnotherProcessHoldingTheFile) {
  zrtest::TempDir dir;
  const std::string path = dir.file("s.stg");
  MakeSample(path);
  // Bytes on ready go from child to parent, bytes on go from parent to child. Both pipes must
  // exist before the fork to be shared.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    // Holds the file open exclusively until told to go, then writes and closes it.
    Ref<IStorage> root;
    char c = Open(path, kRW, &root) == S_OK ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    if (::read(go[0], &c, 1) != 1) ::_exit(4);
    PutStream(root.get(), "FromChild", "hello");
    // Releasing by hand is needed: _exit runs no destructors, and it is the release that writes
    // the stream to the file.
    root.Reset();
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has tried its open, so the attempts below cannot run ahead of it.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  Ref<IStorage> root;
  EXPECT_EQ(Open(path, kRead, &root), STG_E_SHAREVIOLATION);
  EXPECT_EQ(Create(path, kCreate, &root), STG_E_SHAREVIOLATION);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  EXPECT_EQ(GetStream(root.get(), "FromChild"), "hello");
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST(StorageShare, AKilledHolderLetsGo) {
  zrtest::TempDir dir;
  const std::string path = dir.file("s.stg");
  MakeSample(path);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    Ref<IStorage> root;
    char c = Open(path, kRW, &root) == S_OK ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  Ref<IStorage> root;
  EXPECT_EQ(Open(path, kRW, &root), STG_E_SHAREVIOLATION);
  ::kill(pid, SIGKILL);
  int status = 0;
  // kill returns without waiting for the process to end. Only after waitpid is it certain that its
  // descriptors, and the locks on them, are gone.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(Open(path, kRW, &root), S_OK);  // its locks died with it; its lock file is reused
  EXPECT_EQ(GetStream(root.get(), "Alpha"), "first");
  root.Reset();
  EXPECT_EQ(DotFiles(dir.path()), std::vector<std::string>{});
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
