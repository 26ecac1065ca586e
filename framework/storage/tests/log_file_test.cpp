/*
 * Exercises CZRLogFile through its public calls and judges it by the bytes that reach the disk or
 * a serialized stream. The file tests enable the log, point it at a path, optionally set a header,
 * append, then read the result back through ReadAll, as plain text or as Hex. The log starts
 * disabled, so a test that expects output or an exception has to call SetEnabled first.
 */
#include "storage/log_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "zr_test.h"

namespace {

// Binary mode keeps each "\r\n" visible to the byte checks. A file that cannot be opened also
// yields an empty string, so an empty result alone does not prove that the file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Iterating as unsigned char keeps c >> 4 within 0 to 15, where a negative char would index
  // outside digits. For 0x2a the indexes are 2 and 10, giving "2a".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}


std::string Stars() { return std::string(80, '*'); }

TEST(LogFileTest, Defaults) {
  zrtest::HomeScope home;
  ::mkdir((home.home() + "/Documents").c_str(), 0700);
  CZRLogFile log;
  EXPECT_EQ(log.IsEnabled(), 0);
  EXPECT_STREQ(log.GetPath(), (home.home() + "/Documents/QVConvLog.log").c_str());
  EXPECT_STREQ(log.GetHeader(),
               (Stars() + "\nQevaline Pro - Conversion Log Report\n" + Stars() + "\n").c_str());
}

TEST(LogFileTest, NoDocumentsFolderGivesTheHomeFolder) {
  zrtest::HomeScope home;  // no Documents folder under the fresh home
  CZRLogFile log;
  EXPECT_STREQ(log.GetPath(), (home.home() + "/QVConvLog.log").c_str());
}

TEST(LogFileTest, DisabledTouchesNothing) {
  zrtest::TempDir dir;
  CZRLogFile log;
  log.SetPath(dir.file("conv.log").c_str());
  log.AppendText("record\n");
  EXPECT_FALSE(Exists(dir.file("conv.log")));
}

TEST(LogFileTest, FileBytes) {
  zrtest::TempDir dir;
  CZRLogFile log;
  log.SetEnabled(1);
  log.SetPath(dir.file("conv.log").c_str());
  log.SetHeader("HDR\n");
  log.AppendText("one\n");
  // Golden bytes: "HDR\r\n" "one\r\n".
  EXPECT_EQ(Hex(ReadAll(dir.file("conv.log"))), "4844520d0a6f6e650d0a");
  // AppendText adds no line breaks of its own, whereas Append puts two ahead of its text. The
  // header is not repeated on this second write.
  log.Append("two");
  // then "\r\n\r\n" "two".
  EXPECT_EQ(Hex(ReadAll(dir.file("conv.log"))), "4844520d0a6f6e650d0a0d0a0d0a74776f");
}

TEST(LogFileTest, ProductBannerBytes) {
  zrtest::TempDir dir;
  CZRLogFile log;
  log.SetEnabled(1);
  log.SetPath(dir.file("conv.log").c_str());
  log.SetHeader(CZRLogFile::MakeHeader("Qevaline Mobile"));
  log.AppendText("x");
  std::string stars(160, '2');
  for (size_t i = 1; i < stars.size(); i += 2) stars[i] = 'a';  // '*' = 0x2a
  std::string title = Hex("Qevaline Mobile - Conversion Log Report");
  EXPECT_EQ(Hex(ReadAll(dir.file("conv.log"))), stars + "0d0a" + title + "0d0a" + stars + "0d0a" + "78");
}

TEST(LogFileTest, ExistingEmptyFileGetsHeader) {
  zrtest::TempDir dir;
  { std::ofstream(dir.file("conv.log")); }
  CZRLogFile log;
  log.SetEnabled(1);
  log.SetPath(dir.file("conv.log").c_str());
  log.SetHeader("H\n");
  // The header is due because the file is empty, not because the append created it.
  log.AppendText("t");
  EXPECT_EQ(ReadAll(dir.file("conv.log")), "H\r\nt");
}

TEST(LogFileTest, MissingFolderIsSilentAndNotCreated) {
  zrtest::TempDir dir;
  CZRLogFile log;
  log.SetEnabled(1);
  log.SetPath(dir.file("no/such/conv.log").c_str());
  log.AppendText("x");
  EXPECT_FALSE(Exists(dir.file("no")));
}

TEST(LogFileTest, LockedFileIsSkipped) {
  zrtest::TempDir dir;
  std::string path = dir.file("conv.log");
  // Share mode 0 denies other opens while this handle lives, and CREATE_ALWAYS leaves the file
  // empty. The append must give up without an exception.
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CZRLogFile log;
  log.SetEnabled(1);
  log.SetPath(path.c_str());
  log.AppendText("x");
  CloseHandle(other);
  EXPECT_EQ(ReadAll(path), "");
}

// An open file that cannot take the record: the platform's file exception, naming the file.
TEST(LogFileTest, WriteErrorsRaiseTheFileException) {
  CZRLogFile log;
  log.SetEnabled(1);
  log.SetPath("/dev/full");  // always opens, never takes a byte
  bool thrown = false;
  try {
    log.AppendText("record\n");
  } catch (CFileException* e) {
    thrown = true;
    EXPECT_EQ(e->m_cause, CFileException::diskFull);
    EXPECT_EQ(e->m_lOsError, LONG(ERROR_DISK_FULL));
    EXPECT_STREQ(e->m_strFileName, "/dev/full");
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  // The failed append left no handle open: the file opens exclusively again.
  HANDLE again = CreateFileA("/dev/full", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
}

TEST(LogFileTest, SerializeRoundTripGoldenBytes) {
  CMemFile file;
  {
    CZRLogFile log;
    log.SetEnabled(1);
    log.SetPath("/tmp/a.log");
    CArchive ar(&file, CArchive::store, 4096);
    log.Serialize(ar);
    ar.Close();
  }
  // The length is taken before Detach, which empties the memory file and hands its buffer to the
  // test to free.
  ULONGLONG length = file.GetLength();
  BYTE* data = file.Detach();
  std::string bytes(reinterpret_cast<char*>(data), size_t(length));
  free(data);
  // The enabled flag comes first as a 4-byte little-endian integer (01000000), then the length
  // byte 0a for 10 characters, then the path. The header is not stored, so loading below leaves
  // "kept" alone.
  EXPECT_EQ(Hex(bytes), "010000000a2f746d702f612e6c6f67");

  CMemFile in(reinterpret_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
  CArchive ar(&in, CArchive::load, 4096);
  CZRLogFile log;
  log.SetHeader("kept");
  log.Serialize(ar);
  EXPECT_EQ(log.IsEnabled(), 1);
  EXPECT_STREQ(log.GetPath(), "/tmp/a.log");
  EXPECT_STREQ(log.GetHeader(), "kept");
}

TEST(LogFileTest, SingletonIsShared) {
  SmartPtr<CZRLogFile> a = GetLogFile();
  SmartPtr<CZRLogFile> b = GetLogFile();
  EXPECT_EQ(a.Get(), b.Get());
}

}  // namespace
