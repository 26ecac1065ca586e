/*
 * Exercises Win32 file calls on a POSIX system from both sides: a test sets up files with
 * iostreams, std::filesystem or raw POSIX calls, acts through the Win32 function, and then checks
 * the outcome through the other route. The fixture gives a test its own temporary folder and
 * compares the number of open handles before and after the test body. Small helpers open handles,
 * read and write whole files, and collect directory listings. The last error is state shared by
 * the calls, so a test reads it straight after the call it belongs to, before another call can
 * replace it.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zr_test.h"

namespace {

// Reads past the Win32 layer, so it opens no HANDLE and works while a test holds the file with a
// restrictive share mode. A file that cannot be opened yields an empty string, just as an empty
// file does; absence therefore has to be checked with exists().
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole contents. The stream is closed when the function returns, so the bytes are on
// file before the next Win32 call looks at them.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// GoogleTest builds a new fixture object for each test, so neither the folder nor the starting
// handle count carries over from one test to the next.
class Files : public ::testing::Test {
 protected:
  zrtest::TempDir dir;
  // Taken while the fixture is constructed, before the test body runs. A difference is measured,
  // not a count of zero, so handles that were open earlier in the process do no harm.
  size_t handlesAtStart = win32::HandleCount();
  // Runs after a failed ASSERT too, since that merely returns from the test body. An early return
  // that skips a CloseHandle can therefore show up here as a second failure.
  void TearDown() override { EXPECT_EQ(win32::HandleCount(), handlesAtStart) << "a handle was left open"; }
  std::string F(const std::string& name) const { return dir.file(name); }
};

// Does nothing after CreateFileA that would set the last error, so callers can test GetLastError()
// right after it. By default it opens an existing file with no extra flags; the caller owns the
// returned handle and has to close it.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING, DWORD flags = 0) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// ---- opening ----

TEST_F(Files, CreationDispositions) {
  // One row gives the starting state of the file and the outcome expected from one disposition.
  // The error and opens columns are separate because a successful open can still set a last error:
  // CREATE_ALWAYS and OPEN_ALWAYS on an existing file both open it and report
  // ERROR_ALREADY_EXISTS.
  struct Case {
    DWORD disposition;
    bool exists;
    DWORD error;  // last error after the call
    bool opens;
    const char* contentAfter;  // null: no file
  };
  const Case cases[] = {
      {CREATE_NEW, false, ERROR_SUCCESS, true, ""},
      {CREATE_NEW, true, ERROR_FILE_EXISTS, false, "old"},
      {CREATE_ALWAYS, false, ERROR_SUCCESS, true, ""},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, true, ""},
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, false, nullptr},
      {OPEN_EXISTING, true, ERROR_SUCCESS, true, "old"},
      {OPEN_ALWAYS, false, ERROR_SUCCESS, true, ""},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, true, "old"},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, false, nullptr},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new name per row keeps rows apart. The counter has already moved on when the checks run,
    // which is why the messages print n - 1.
    std::string path = F("f" + std::to_string(n++));
    if (c.exists) WriteText(path, "old");
    // Plants a value that no row expects. Rows with ERROR_SUCCESS then prove that a successful
    // open resets the last error and does not merely leave it alone.
    SetLastError(12345);
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    // Has to come before CloseHandle and the file checks, which could change the last error.
    EXPECT_EQ(GetLastError(), c.error) << "case " << n - 1;
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << "case " << n - 1;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.contentAfter) {
      EXPECT_EQ(ReadText(path), c.contentAfter) << "case " << n - 1;
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  // A missing parent folder gives ERROR_PATH_NOT_FOUND, whereas a missing file in an existing
  // folder gave ERROR_FILE_NOT_FOUND in the table above.
  EXPECT_EQ(Open(F("no/such/dir/file"), GENERIC_READ, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  // The file "x" does not exist either, so the expected ERROR_INVALID_PARAMETER also shows that
  // the access check wins over the lookup of the name.
  EXPECT_EQ(Open(F("x"), GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << "TRUNCATE_EXISTING needs write access";
  EXPECT_EQ(Open(dir.path(), GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED) << "a folder needs FILE_FLAG_BACKUP_SEMANTICS";
  HANDLE d = Open(dir.path(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(d, INVALID_HANDLE_VALUE);
  FILETIME ft{};
  EXPECT_TRUE(GetFileTime(d, nullptr, nullptr, &ft));
  // FILETIME counts units of 100 ns from 1601, and its high half grows by one about every 429
  // seconds. Zero there would mean a time within the first minutes of 1601, so a nonzero value is
  // enough to show that a real time was filled in.
  EXPECT_NE(ft.dwHighDateTime, 0u);
  CloseHandle(d);
  // Windows separators in a path are taken as '/'.
  HANDLE b = CreateFileA((dir.path() + "\\back.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(b);
  EXPECT_TRUE(std::filesystem::exists(F("back.txt")));
}

// FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link at the name is not followed, whatever the
// disposition, and the file it points to stays as it was; without the flag the link is followed.
TEST_F(Files, ReparsePointFlagNeverWritesThroughALink) {
  WriteText(F("target"), "kept");
  std::filesystem::create_symlink(F("target"), F("link"));
  // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the target if the link were followed, while
  // the other two would hand out a writable handle to it. The target's text is compared after the
  // loop, once the four attempts are over.
  for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, OPEN_EXISTING, TRUNCATE_EXISTING}) {
    HANDLE h = Open(F("link"), GENERIC_WRITE, 0, disposition, FILE_FLAG_OPEN_REPARSE_POINT);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << disposition;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(DWORD(ERROR_CANT_RESOLVE_FILENAME), GetLastError()) << disposition;
  }
  EXPECT_EQ("kept", ReadText(F("target")));
  // The same name without the flag opens, so the refusals above come from the flag and not from a
  // broken link.
  HANDLE h = Open(F("link"), GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
}

// Follows one file through a single handle, so the steps depend on each other: the position and
// size left by one block are the starting point of the next. The file is then opened again with
// narrower access rights.
TEST_F(Files, ReadWriteSeekAndSize) {
  HANDLE h = Open(F("data"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // Starts at a nonzero value so that the check for 0 proves the call wrote the high half.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 11);

  // The write left the position at 11. From 6 there are 5 bytes to the end, so a request for 32
  // bytes returns the 5 of "world"; the zeroed buffer supplies the terminator.
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[32] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "world");
  // Without an OVERLAPPED, end of file is a successful read of 0 bytes. The positioned read
  // further down reports the same situation as a failure.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr)) << "reading at the end succeeds";
  EXPECT_EQ(n, 0u);

  // The size is 11, so 5 back from the end is 6, and 1 back from there is 5. SetEndOfFile cuts at
  // the current position, which leaves the 5 bytes of "hello".
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  // A target before the start of the file is refused with its own error code.
  // INVALID_SET_FILE_POINTER by itself does not prove failure, because it is also a possible low
  // half of a 64-bit position.
  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);

  // 64-bit positions through the high part.
  LONG hi = 1;
  // The high part 1 and low part 16 together mean 4294967296 + 16 = 4294967312. The return value
  // carries just the low half, and hi receives the upper one.
  EXPECT_EQ(SetFilePointer(h, 16, &hi, FILE_BEGIN), 16u);
  // The previous seek left ERROR_NEGATIVE_SEEK behind, so NO_ERROR here shows that a successful
  // seek clears it. Callers need that to tell a valid low half from a failure.
  EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
  EXPECT_EQ(hi, 1);
  LARGE_INTEGER pos, zero;
  zero.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(h, zero, &pos, FILE_CURRENT));
  EXPECT_EQ(pos.QuadPart, (1LL << 32) + 16);
  // With no pointer for the high half, a position past 4 GiB cannot be returned in full, so the
  // query fails instead of giving a cut-off number.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER) << "does not fit 32 bits";

  // Positioned transfers.
  OVERLAPPED ov = {};
  // The offset in the structure decides where the transfer takes place, although the handle's own
  // position is far past the end. Writing "EL" at 1 turns "hello" into "hELlo".
  ov.Offset = 1;
  ASSERT_TRUE(WriteFile(h, "EL", 2, &n, &ov));
  ov.Offset = 0;
  // Clears the text of the earlier read, so the comparison can only see what this read delivers,
  // and keeps the 5 bytes terminated.
  memset(buf, 0, sizeof buf);
  ASSERT_TRUE(ReadFile(h, buf, 5, &n, &ov));
  EXPECT_STREQ(buf, "hELlo");
  EXPECT_EQ(ov.InternalHigh, 5u);
  // Offset 100 lies beyond the 5-byte file. A positioned read there fails with ERROR_HANDLE_EOF,
  // unlike the plain read at the end that succeeded with 0 bytes.
  ov.Offset = 100;
  EXPECT_FALSE(ReadFile(h, buf, 5, &n, &ov));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HANDLE_EOF);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_EQ(GetFileType(h), (DWORD)FILE_TYPE_DISK);
  CloseHandle(h);

  // Access is checked per handle, not per file: this one refuses writing and truncating, and the
  // write-only handle after it refuses reading.
  HANDLE r = Open(F("data"), GENERIC_READ, FILE_SHARE_READ);
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(r));
  CloseHandle(r);
  HANDLE w = Open(F("data"), GENERIC_WRITE, FILE_SHARE_READ);
  EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(w);
  // Uses the closed handle value on purpose: the call has to recognise it as stale and report
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  // FILE_APPEND_DATA alone writes at the end.
  HANDLE a = Open(F("data"), FILE_APPEND_DATA, FILE_SHARE_READ);
  // No seek comes first, yet the byte lands after the 5 existing ones. The final text "hELlo!"
  // also shows that the seek past 4 GiB did not lengthen the file.
  ASSERT_TRUE(WriteFile(a, "!", 1, &n, nullptr));
  CloseHandle(a);
  EXPECT_EQ(ReadText(F("data")), "hELlo!");
}

// Two handles can coexist when the access of each is allowed by the share mode of the other. The
// table tries both directions of that rule, then a refused truncation, and finally deletion and
// renaming, which are checked against open handles in the same way.
TEST_F(Files, ShareModesBetweenHandles) {
  WriteText(F("s"), "content");
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE,
              SD = FILE_SHARE_DELETE;
  // The first pair describes the handle that is already open, the second the one that is tried. In
  // the row {R, SR | SW, DELETE, ...} the second handle grants everything, but the first withholds
  // FILE_SHARE_DELETE, so the result is a refusal.
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  };
  const Case cases[] = {
      {R, SR, R, SR, true},
      {R, SR, W, SR | SW, false},          // the first refuses writers
      {W, 0, R, SR | SW, false},           // shared with nobody
      {R | W, SR | SW, R, SR, false},      // the second refuses the first's writing
      {R | W, SR | SW, R | W, SR | SW, true},
      {R, SR | SW, W, SR | SW, true},
      {0, 0, R | W, 0, true},              // attribute-only handles take no part
      {R, SR | SW | SD, DELETE, SR | SW | SD, true},
      {R, SR | SW, DELETE, SR | SW | SD, false},
      {FILE_READ_ATTRIBUTES, 0, R, SR, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    HANDLE a = Open(F("s"), c.access1, c.share1);
    ASSERT_NE(a, INVALID_HANDLE_VALUE) << i;
    HANDLE b = Open(F("s"), c.access2, c.share2);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.secondOpens) << "case " << i;
    // The error is read before the first handle is closed. A refusal has to be a sharing
    // violation; another error would mean that the open failed for an unrelated reason.
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION) << i;
    } else {
      CloseHandle(b);
    }
    CloseHandle(a);
    // Once the first is closed, the second always opens.
    b = Open(F("s"), c.access2, c.share2);
    // Repeats the second open with nobody else holding the file. Success shows that the first
    // handle's claim ended with its close, and that the second set of arguments is valid by
    // itself.
    EXPECT_NE(b, INVALID_HANDLE_VALUE) << i;
    CloseHandle(b);
  }

  // A refused CREATE_ALWAYS leaves the contents alone.
  HANDLE reader = Open(F("s"), R, SR);
  // The share check has to come before the truncation. If the file were emptied first, the call
  // would still fail but "content" would be gone.
  EXPECT_EQ(Open(F("s"), W, SR, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadText(F("s")), "content");
  // Deleting and renaming need FILE_SHARE_DELETE from every open handle.
  EXPECT_FALSE(DeleteFileA(F("s").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileA(F("s").c_str(), F("s2").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(reader);
  // With FILE_SHARE_DELETE granted, the file can be renamed and then deleted under its new name
  // while this handle stays open.
  reader = Open(F("s"), R, SR | SD);
  EXPECT_TRUE(MoveFileA(F("s").c_str(), F("s2").c_str()));
  EXPECT_TRUE(DeleteFileA(F("s2").c_str()));
  CloseHandle(reader);
}

// Repeats the sharing check with the first handle held by another process. Two pipes fix the
// order: the child reports that it has the file, the parent makes its attempts, and then the
// parent lets the child go.
TEST_F(Files, ShareModesBetweenProcesses) {
  WriteText(F("p"), "x");
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // A share mode of 0 refuses other readers, writers and deleters. The child does not close this
    // handle, since the release at process exit is what the parent checks later.
    HANDLE h = Open(F("p"), GENERIC_READ | GENERIC_WRITE, 0);
    char c = h == INVALID_HANDLE_VALUE ? 'e' : 'o';
    // The exit codes differ so that a failed pipe step can be told apart in the status. _exit
    // skips the exit handlers and stdio buffers inherited from the test runner, which would
    // otherwise run or be flushed a second time.
    if (write(toParent[1], &c, 1) != 1) _exit(2);
    if (read(toChild[0], &c, 1) != 1) _exit(3);  // hold the file until told
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has tried to open the file. Without this wait the parent could get
  // there first and find the file free.
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'o');
  EXPECT_EQ(Open(F("p"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA(F("p").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  int status = 0;
  // The child has to be gone before the file is opened again; otherwise its claim could still be
  // in force and the next open would fail by chance.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  HANDLE h = Open(F("p"), GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "the locks went with the process";
  CloseHandle(h);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// The name stays visible while the handle is open and is gone once its only handle is closed, with
// no call to DeleteFile.
TEST_F(Files, DeleteOnClose) {
  HANDLE h = Open(F("tmp"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(std::filesystem::exists(F("tmp")));
  CloseHandle(h);
  EXPECT_FALSE(std::filesystem::exists(F("tmp")));
}

// ---- attributes, times, identity ----

TEST_F(Files, Attributes) {
  WriteText(F("plain"), "12345");
  WriteText(F(".dot"), "");
  std::filesystem::create_directory(F("sub"));
  // FILE_ATTRIBUTE_NORMAL stands for the absence of other attributes, so the comparisons are for
  // equality and not for a single bit. The hidden attribute comes from the leading dot of the
  // name.
  EXPECT_EQ(GetFileAttributesA(F("plain").c_str()), (DWORD)FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(F(".dot").c_str()), (DWORD)FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA(F("sub").c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((F("sub") + "/").c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW((const WCHAR*)win32::Utf8ToUtf16(F("sub")).c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  // A missing last component and a missing parent folder give different errors, the same split
  // that opening a file makes.
  EXPECT_EQ(GetFileAttributesA(F("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(F("missing/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

  ASSERT_TRUE(SetFileAttributesA(F("plain").c_str(), FILE_ATTRIBUTE_READONLY));
  struct stat st;
  stat(F("plain").c_str(), &st);
  // 0222 covers the write bits of owner, group and others. Setting the read-only attribute has to
  // clear the three of them.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(GetFileAttributesA(F("plain").c_str()), (DWORD)FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Open(F("plain"), GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // POSIX unlink looks at the permissions of the folder, not at those of the file, and would
  // remove this one. The refusal has to come from a check of the read-only attribute.
  EXPECT_FALSE(DeleteFileA(F("plain").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  HANDLE r = Open(F("plain"), GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  CloseHandle(r);
  // Setting NORMAL takes the read-only state away again, so attributes are replaced and not added
  // to.
  ASSERT_TRUE(SetFileAttributesA(F("plain").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(F("plain").c_str()), (DWORD)FILE_ATTRIBUTE_NORMAL);

  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(F("plain").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_NORMAL);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  // CompareFileTime gives -1, 0 or 1, so this accepts a creation time equal to or earlier than the
  // last write.
  EXPECT_LE(CompareFileTime(&data.ftCreationTime, &data.ftLastWriteTime), 0);
}

TEST_F(Files, TimesRoundTrip) {
  HANDLE h = Open(F("t"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The fields run year, month, day of week, day, so this is 29 February 2020, 13:45:30.250. The
  // day of the week is ignored by the conversion.
  SYSTEMTIME st = {2020, 2, 0, 29, 13, 45, 30, 250};
  FILETIME write, access, gotWrite, gotAccess;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &write));
  st.wYear = 2021;
  // 2021 has no 29 February, and the conversion would reject that date. Moving to the 28th also
  // gives the access time a value distinct from the write time, so swapped arguments would be
  // noticed.
  st.wDay = 28;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &access));
  ASSERT_TRUE(SetFileTime(h, nullptr, &access, &write));
  ASSERT_TRUE(GetFileTime(h, nullptr, &gotAccess, &gotWrite));
  EXPECT_EQ(CompareFileTime(&gotWrite, &write), 0);
  EXPECT_EQ(CompareFileTime(&gotAccess, &access), 0);
  // Null and zero times leave the time alone.
  FILETIME none = {0, 0};
  // A FILETIME of zero is a request to leave the time alone, not a date in 1601. The write time
  // read back is still the one set before.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &none));
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &gotWrite));
  EXPECT_EQ(CompareFileTime(&gotWrite, &write), 0);
  CloseHandle(h);
  struct stat s;
  stat(F("t").c_str(), &s);
  // Checks the fraction through POSIX: 250 ms are 250000000 ns. A layer that stored whole seconds
  // would show 0 here.
  EXPECT_EQ(s.st_mtim.tv_nsec, 250000000);
}

TEST_F(Files, IdentityOfFiles) {
  WriteText(F("one"), "1");
  std::filesystem::create_directory(F("d"));
  // A hard link gives one file two names in different folders. Comparing path strings could not
  // show that they are the same file, while equal text in "other" must not make it count as the
  // same.
  ASSERT_EQ(link(F("one").c_str(), F("d/two").c_str()), 0);
  WriteText(F("other"), "1");
  EXPECT_TRUE(win32::IsSameFile(F("one"), F("d/../d/two")));
  EXPECT_TRUE(win32::IsSameFile(F("one"), dir.path() + "\\one"));
  EXPECT_FALSE(win32::IsSameFile(F("one"), F("other")));
  EXPECT_FALSE(win32::IsSameFile(F("one"), F("missing")));

  HANDLE a = Open(F("one"), GENERIC_READ, FILE_SHARE_READ);
  HANDLE b = Open(F("d/two"), GENERIC_READ, FILE_SHARE_READ);
  BY_HANDLE_FILE_INFORMATION ia, ib;
  ASSERT_TRUE(GetFileInformationByHandle(a, &ia));
  ASSERT_TRUE(GetFileInformationByHandle(b, &ib));
  struct stat st;
  stat(F("one").c_str(), &st);
  // The 64-bit index is split over two 32-bit fields; the high one is widened before the shift so
  // that its bits are kept. Joined, they have to equal the inode number.
  EXPECT_EQ(((uint64_t)ia.nFileIndexHigh << 32) | ia.nFileIndexLow, (uint64_t)st.st_ino);
  EXPECT_EQ(ia.nFileIndexLow, ib.nFileIndexLow);
  EXPECT_EQ(ia.dwVolumeSerialNumber, ib.dwVolumeSerialNumber);
  // Two names, "one" and "d/two", refer to the file, so the link count is 2.
  EXPECT_EQ(ia.nNumberOfLinks, 2u);
  EXPECT_EQ(ia.nFileSizeLow, 1u);
  CloseHandle(a);
  CloseHandle(b);

  std::filesystem::create_directories(F("disc/video_ts"));
  WriteText(F("disc/video_ts/video_ts.ifo"), "");
  std::string found;
  // The wanted name is in upper case with a backslash, the one on disk in lower case. The result
  // has to be the spelling on disk, because that is what a case-sensitive file system can open.
  ASSERT_TRUE(win32::FindFileNoCase(F("disc"), "VIDEO_TS\\VIDEO_TS.IFO", &found));
  EXPECT_EQ(found, F("disc/video_ts/video_ts.ifo"));
  EXPECT_FALSE(win32::FindFileNoCase(F("disc"), "VIDEO_TS\\VTS_01_0.IFO", &found));
}

// ---- names ----

TEST_F(Files, DeleteMoveAndCopy) {
  WriteText(F("a"), "alpha");
  WriteText(F("b"), "beta");
  // POSIX rename would silently replace the target. MoveFileA has to refuse instead, and replacing
  // takes the explicit flag in the next call.
  EXPECT_FALSE(MoveFileA(F("a").c_str(), F("b").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExA(F("a").c_str(), F("b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadText(F("b")), "alpha");
  EXPECT_FALSE(MoveFileA(F("a").c_str(), F("c").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // A null target combined with this flag asks for deletion at the next start of the system. Here
  // the request is refused, and "b" is still needed by the steps below.
  EXPECT_FALSE(MoveFileExA(F("b").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);

  std::filesystem::create_directory(F("dir1"));
  WriteText(F("dir1/in"), "");
  EXPECT_TRUE(MoveFileA(F("dir1").c_str(), F("dir2").c_str())) << "folders move too";
  EXPECT_TRUE(std::filesystem::exists(F("dir2/in")));
  // DeleteFileA does not remove folders and reports ERROR_ACCESS_DENIED, while a name that does
  // not exist gets ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(DeleteFileA(F("dir2").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA(F("nothing").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  // Copy keeps the bytes and the write time; bFailIfExists refuses an existing target.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  // Sets a write time far in the past. A copy that received the current time could then not pass
  // the st_mtim check by accident.
  utimensat(AT_FDCWD, F("b").c_str(), old, 0);
  EXPECT_TRUE(CopyFileA(F("b").c_str(), F("copy").c_str(), TRUE));
  EXPECT_EQ(ReadText(F("copy")), "alpha");
  struct stat st;
  stat(F("copy").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // The source now differs from the copy, so the next two calls can be told apart by content: the
  // refused one has to leave "alpha" and the allowed one brings "changed".
  WriteText(F("b"), "changed");
  EXPECT_FALSE(CopyFileA(F("b").c_str(), F("copy").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  EXPECT_TRUE(CopyFileA(F("b").c_str(), F("copy").c_str(), FALSE));
  EXPECT_EQ(ReadText(F("copy")), "changed");
  // Copying a file onto itself has to be refused before the target is truncated, or the source
  // would be lost. The text is read again to make sure of that.
  EXPECT_FALSE(CopyFileA(F("b").c_str(), F("b").c_str(), FALSE)) << "onto itself";
  EXPECT_EQ(ReadText(F("b")), "changed");
  EXPECT_FALSE(CopyFileA(F("dir2").c_str(), F("dircopy").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);

  // CopyFileEx: progress after each chunk; cancelling removes the new file.
  WriteText(F("big"), std::string(3 << 20, 'z'));
  // The callback is a static member, as the API takes a plain function pointer. Its state travels
  // through the data argument, which is cast back to the object.
  struct Progress {
    int calls = 0;
    static DWORD CALLBACK Fn(LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                             HANDLE, HANDLE, LPVOID data) {
      auto* self = static_cast<Progress*>(data);
      EXPECT_EQ(total.QuadPart, 3 << 20);
      // Expects one call per MiB copied: 1048576 bytes done at the first call and 2097152 at the
      // second, out of 3145728. A change of the chunk size in the copy routine would break this
      // check.
      EXPECT_EQ(done.QuadPart, (LONGLONG)(++self->calls) << 20);
      // Cancels with one MiB still to go, so the copy is stopped part-way and a partial target
      // exists that has to be cleaned up.
      return self->calls == 2 ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
    }
  } progress;
  EXPECT_FALSE(CopyFileExA(F("big").c_str(), F("big2").c_str(), &Progress::Fn, &progress, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_REQUEST_ABORTED);
  EXPECT_EQ(progress.calls, 2);
  EXPECT_FALSE(std::filesystem::exists(F("big2")));
  BOOL cancel = FALSE;
  // The cancel flag is passed but stays FALSE, so the copy runs to its end.
  // COPY_FILE_FAIL_IF_EXISTS succeeds because the cancelled attempt left no target behind.
  EXPECT_TRUE(CopyFileExA(F("big").c_str(), F("big2").c_str(), nullptr, nullptr, &cancel, COPY_FILE_FAIL_IF_EXISTS));
  EXPECT_EQ(std::filesystem::file_size(F("big2")), 3u << 20);
}

TEST_F(Files, MoveAcrossFileSystems) {
  struct stat here, shm;
  // The device numbers are compared after both stat calls have succeeded, thanks to the order of
  // the conditions. With equal numbers a plain rename would work and the cross-device path would
  // not be reached.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  std::string other = "/dev/shm/zrtest-move-XXXXXX";
  // mkdtemp writes the chosen name over the X characters in place, so it gets the string's own
  // buffer and "other" holds the real path afterwards.
  ASSERT_TRUE(mkdtemp(other.data()));
  WriteText(F("m"), "moving");
  // Flags of 0 lack MOVEFILE_COPY_ALLOWED, so the move may not fall back to copying and fails.
  // MoveFileA below permits the fallback: the text arrives and the source disappears.
  EXPECT_FALSE(MoveFileExA(F("m").c_str(), (other + "/m").c_str(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SAME_DEVICE);
  EXPECT_TRUE(MoveFileA(F("m").c_str(), (other + "/m").c_str()));
  EXPECT_EQ(ReadText(other + "/m"), "moving");
  EXPECT_FALSE(std::filesystem::exists(F("m")));
  // This folder lies outside the fixture's temporary folder and has to be removed here.
  std::filesystem::remove_all(other);
}

TEST_F(Files, Folders) {
  EXPECT_TRUE(CreateDirectoryA(F("new").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(F("new").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // CreateDirectoryA makes a single level. The missing parent "no" is an error and is not created
  // along the way.
  EXPECT_FALSE(CreateDirectoryA(F("no/such").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  WriteText(F("new/f"), "");
  // A folder has to be empty before it can go, and a file is refused with ERROR_DIRECTORY. The
  // order of the next calls follows from this: first the file, then the folder.
  EXPECT_FALSE(RemoveDirectoryA(F("new").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryA(F("new/f").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
  EXPECT_TRUE(DeleteFileA(F("new/f").c_str()));
  EXPECT_TRUE(RemoveDirectoryW((const WCHAR*)win32::Utf8ToUtf16(F("new")).c_str()));
  EXPECT_FALSE(std::filesystem::exists(F("new")));
}

// ---- listing ----

std::vector<std::string> Find(const std::string& pattern, DWORD* error = nullptr) {
  // Collects the names in the order the API delivers them, without sorting, so callers test the
  // order too. When nothing can be listed the result is empty and *error is set; after a
  // successful listing *error keeps its old value.
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  // FindFirstFileA has already filled in the first entry, hence the do loop: the name is stored
  // before the next one is asked for.
  do names.push_back(fd.cFileName);
  while (FindNextFileA(h, &fd));
  // A listing ends with a failing FindNextFileA, and this code tells the normal end from a real
  // error. It is read before FindClose can change it.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  FindClose(h);
  return names;
}

TEST_F(Files, FindWithWildcards) {
  // Two bytes go into the files so that the size in the find data can be checked later.
  for (const char* n : {"a.txt", "B.TXT", "readme", "c.tar.gz", "x1.avi", "x22.avi", ".hidden"}) WriteText(F(n), "12");
  std::filesystem::create_directory(F("sub"));
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    V names;
  };
  // The vectors are compared with their order. Upper and lower case sort together: B.TXT stands
  // between a.txt and c.tar.gz, whereas plain byte order would put it before a.txt. As on Windows,
  // "*.*" also matches names without a dot, and "readme.*" matches "readme".
  const Case cases[] = {
      {"*", {".", "..", ".hidden", "a.txt", "B.TXT", "c.tar.gz", "readme", "sub", "x1.avi", "x22.avi"}},
      {"*.*", {".", "..", ".hidden", "a.txt", "B.TXT", "c.tar.gz", "readme", "sub", "x1.avi", "x22.avi"}},
      {"*.txt", {"a.txt", "B.TXT"}},
      {"*.TxT", {"a.txt", "B.TXT"}},
      {"?.txt", {"a.txt", "B.TXT"}},
      {"x?.avi", {"x1.avi"}},
      {"x*.avi", {"x1.avi", "x22.avi"}},
      {"*.gz", {"c.tar.gz"}},
      {"readme.*", {"readme"}},
      {"b.txt", {"B.TXT"}},
      {"README", {"readme"}},
      {"sub", {"sub"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(F(c.pattern)), c.names) << c.pattern;
    EXPECT_EQ(Find(dir.path() + "\\" + c.pattern), c.names) << c.pattern << " after '\\'";
  }
  // The pattern "*." picks names without an extension. The two dot entries are taken out first, so
  // the check does not depend on whether they are listed. ".hidden" contains a dot and must not
  // appear.
  V noDot = Find(F("*."));
  noDot.erase(std::remove_if(noDot.begin(), noDot.end(), [](const std::string& s) { return s == "." || s == ".."; }),
              noDot.end());
  EXPECT_EQ(noDot, (V{"readme", "sub"}));

  DWORD error = 0;
  EXPECT_TRUE(Find(F("*.mkv"), &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);
  // The folder "sub" exists, but with a separator at the end there is no name left to match, so
  // this counts as not found and not as a listing of its contents.
  EXPECT_TRUE(Find(F("sub/"), &error).empty()) << "a final separator finds nothing";
  EXPECT_EQ(error, (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Find(F("nodir/*"), &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_PATH_NOT_FOUND);

  WIN32_FIND_DATAA fd;
  // A pattern without wildcards describes the entry itself. For a folder that means the folder's
  // own attributes, not its first child.
  HANDLE h = FindFirstFileA(F("sub").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_STREQ(fd.cAlternateFileName, "");
  FindClose(h);
  h = FindFirstFileA(F("a.txt").c_str(), &fd);
  EXPECT_EQ(fd.nFileSizeLow, 2u);
  EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_NORMAL);
  FindClose(h);
  // The search handle was closed on the line before; closing it again has to be reported as a
  // failure.
  EXPECT_FALSE(FindClose(h));

  WIN32_FIND_DATAW fw;
  WriteText(F("\xC3\xA9t\xC3\xA9.mp3"), "");  // été.mp3
  h = FindFirstFileW((const WCHAR*)win32::Utf8ToUtf16(F("*.MP3")).c_str(), &fw);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The name is stored as UTF-8, where é takes two bytes, and has to arrive as UTF-16 with one
  // unit for it. The upper-case pattern also checks that the wide call ignores case.
  EXPECT_EQ(std::u16string((const char16_t*)fw.cFileName), u"\u00E9t\u00E9.mp3");
  FindClose(h);
}

// ---- temporary names, folders and full names ----

TEST_F(Files, TemporaryNames) {
  // Points the temporary folder at the test's own folder, so the expected path is known.
  zrtest::EnvVarScope tmp("TMPDIR", dir.path().c_str());
  char path[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, path);
  EXPECT_EQ(std::string(path), dir.path() + "/");
  EXPECT_EQ(n, dir.path().size() + 1);
  // With too small a buffer the result is the size needed: the folder, one slash and the
  // terminator, hence size + 2. On success the terminator is not counted, hence size + 1 above.
  EXPECT_EQ(GetTempPathA(3, path), dir.path().size() + 2) << "the size needed, with the terminator";

  char name[MAX_PATH];
  UINT u = GetTempFileNameA(dir.path().c_str(), "g_font", 0, name);
  ASSERT_NE(u, 0u);
  char expected[64];
  // Three characters of the prefix are used, so "g_font" becomes "g_f", followed by the returned
  // number in upper-case hexadecimal.
  snprintf(expected, sizeof expected, "/g_f%X.tmp", u);
  EXPECT_EQ(std::string(name), dir.path() + expected);
  EXPECT_TRUE(std::filesystem::exists(name)) << "a free number makes the file";
  // The first file still exists, so its number is taken and the second call has to find another.
  UINT u2 = GetTempFileNameA(dir.path().c_str(), "g_font", 0, name);
  EXPECT_NE(u2, u);
  EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "ab", 0x1234, name), 0x1234u);
  EXPECT_EQ(std::string(name), dir.path() + "/ab1234.tmp");
  EXPECT_FALSE(std::filesystem::exists(name)) << "a given number makes no file";
  EXPECT_EQ(GetTempFileNameA(F("nope").c_str(), "x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
}

TEST_F(Files, CurrentFolderAndFullNames) {
  // The current folder belongs to the whole process. It is saved here and set back further down,
  // so later tests and the removal of the temporary folder do not run from inside it.
  char old[4096];
  ASSERT_GT(GetCurrentDirectoryA(sizeof old, old), 0u);
  std::filesystem::create_directories(F("w/b"));
  ASSERT_TRUE(SetCurrentDirectoryA(F("w").c_str()));
  char cur[MAX_PATH];
  // The system reports the current folder with symbolic links resolved. Canonical form is needed
  // for the comparison in case the temporary folder is reached through a link.
  std::string here = std::filesystem::canonical(F("w")).string();
  EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, cur), here.size());
  EXPECT_EQ(std::string(cur), here);
  // Two bytes cannot hold the path, so the length needed is returned, this time including the
  // terminator.
  EXPECT_EQ(GetCurrentDirectoryA(2, cur), here.size() + 1);

  char full[MAX_PATH];
  LPSTR part = nullptr;
  // The folder "a" does not exist, yet "a/.." cancels out: the name is worked out from its text
  // without looking at the disk. The part pointer refers to the last component inside the result.
  DWORD n = GetFullPathNameA("a/../b/./c.txt", MAX_PATH, full, &part);
  EXPECT_EQ(std::string(full), here + "/b/c.txt");
  EXPECT_EQ(n, strlen(full));
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "c.txt");
  // "b\\" becomes "/b/" after the current folder, 3 characters more. Nothing follows the final
  // separator, so there is no file part and the pointer has to be reset to null.
  EXPECT_EQ(GetFullPathNameA("b\\", MAX_PATH, full, &part), here.size() + 3);
  EXPECT_EQ(std::string(full), here + "/b/");
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(GetFullPathNameA("/x/y/../../z", MAX_PATH, full, nullptr), 2u);
  EXPECT_STREQ(full, "/z");
  // The full name adds "/c.txt", 6 characters, and the terminator makes 7. A return value larger
  // than the buffer size signals that the buffer was too small.
  EXPECT_EQ(GetFullPathNameA("c.txt", 4, full, nullptr), here.size() + 7);
  // Given a null buffer, _fullpath allocates the result, which the caller has to free. With a
  // buffer that is too small it returns null instead of a size.
  char* crt = _fullpath(nullptr, "b/../c", 0);
  ASSERT_NE(crt, nullptr);
  EXPECT_EQ(std::string(crt), here + "/c");
  free(crt);
  EXPECT_EQ(_fullpath(full, "c", 3), nullptr);

  EXPECT_FALSE(SetCurrentDirectoryA(F("w/missing").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // Comes after the failed change to a missing folder, and the steps below use absolute names, so
  // they do not depend on the current folder.
  ASSERT_TRUE(SetCurrentDirectoryA(old));

  // Long and short names are the names themselves.
  WriteText(F("long name.text"), "");
  char out[MAX_PATH];
  // Buffers of MAX_PATH are large enough here, so the result is the length without the terminator.
  // A missing file gives 0, so the name has to exist and is not just copied through.
  EXPECT_EQ(GetShortPathNameA(F("long name.text").c_str(), out, MAX_PATH), F("long name.text").size());
  EXPECT_EQ(std::string(out), F("long name.text"));
  EXPECT_EQ(GetLongPathNameA(F("long name.text").c_str(), out, MAX_PATH), F("long name.text").size());
  EXPECT_EQ(GetLongPathNameA(F("missing").c_str(), out, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  ULARGE_INTEGER avail, total, freeBytes;
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir.path().c_str(), &avail, &total, &freeBytes));
  EXPECT_GT(total.QuadPart, 0u);
  // The space available to the caller can be smaller than the free space, for example when blocks
  // are reserved for the administrator, so the two are compared by order and not for equality.
  EXPECT_LE(avail.QuadPart, freeBytes.QuadPart);
  EXPECT_LE(freeBytes.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExA(F("missing").c_str(), &avail, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

// Needs no folder or handles and so does without the fixture. The last row, 12345, is not a real
// errno value and checks the fallback for numbers without an entry of their own.
TEST(FileErrors, ErrnoTable) {
  struct Case {
    int error;
    DWORD code;
  };
  const Case cases[] = {{ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
                        {EEXIST, ERROR_FILE_EXISTS},     {ENOSPC, ERROR_DISK_FULL},       {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
                        {EXDEV, ERROR_NOT_SAME_DEVICE},  {ENOMEDIUM, ERROR_NOT_READY},    {EBADF, ERROR_INVALID_HANDLE},
                        {EROFS, ERROR_WRITE_PROTECT},    {12345, ERROR_GEN_FAILURE}};
  for (const Case& c : cases) EXPECT_EQ(win32::ErrorFromErrno(c.error), c.code) << c.error;
}

}  // namespace
