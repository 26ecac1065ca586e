/*
 * Checks CFile against real files in a temporary folder and CMemFile against memory, including
 * archives written through a CFile. The disk tests read results back with plain streams or stat,
 * so that CFile is not judged by its own answers. Failures are looked at in two forms: Open with
 * an exception object returns FALSE and fills it in, while the constructor and the other calls
 * throw a pointer that the handler must Delete. Inner scopes matter throughout, since leaving them
 * closes files and flushes archives before the contents are checked.
 */
#include <afx.h>

#include <gtest/gtest.h>
#include <zr_test.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Reads in binary so that bytes come back unchanged. A file that cannot be opened also yields an
// empty string, so an empty result does not prove that the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(File, CreateWriteSeekRead) {
  zrtest::TempDir dir;
  std::string path = dir.file("data.bin");
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
  f.Write("hello world", 11);
  EXPECT_EQ(f.GetPosition(), 11u);
  EXPECT_EQ(f.GetLength(), 11u);
  f.SeekToBegin();
  // Zero-filled, so the five bytes read next are already terminated for the string comparison.
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 5), 5u);
  EXPECT_STREQ(buf, "hello");
  // 11 - 5 = 6, leaving five bytes for the read that asks for 16.
  EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
  EXPECT_EQ(f.Read(buf, 16), 5u);  // short at the end
  EXPECT_EQ(f.Read(buf, 16), 0u);
  EXPECT_EQ(f.SeekToEnd(), 11u);
  f.SetLength(4);
  EXPECT_EQ(f.GetLength(), 4u);
  f.Flush();
  EXPECT_EQ(f.GetFilePath(), CString(path.c_str()));
  EXPECT_EQ(f.GetFileName(), "data.bin");
  EXPECT_EQ(f.GetFileTitle(), "data");
  f.Close();
  EXPECT_EQ(Slurp(path), "hell");
}

TEST(File, OpenModes) {
  zrtest::TempDir dir;
  std::string path = dir.file("modes.txt");
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.Write("abc", 3);
  }
  {
    // modeNoTruncate keeps the contents; without modeCreate the file must exist.
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    // A file opened without truncation starts at position 0; without this seek the 'd' would
    // overwrite the 'a'.
    f.SeekToEnd();
    f.Write("d", 1);
  }
  EXPECT_EQ(Slurp(path), "abcd");
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);  // truncates
  }
  EXPECT_EQ(Slurp(path), "");

  CFile r(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
  // Stays -1 if nothing is thrown, so the check after the handler fails in that case too.
  int cause = -1;
  try {
    r.Write("x", 1);
  } catch (CFileException* e) {
    cause = e->m_cause;
    EXPECT_EQ(e->m_lOsError, LONG(ERROR_ACCESS_DENIED));
    e->Delete();
  }
  EXPECT_EQ(cause, CFileException::accessDenied);
}

TEST(File, OpenFailuresReportCauseAndOsError) {
  zrtest::TempDir dir;
  // Each row is an open that must fail, with both the CFile cause and the Windows error it must
  // carry. A missing file and a missing folder are told apart; a folder opened as a file counts as
  // denied access, and an empty path as a bad one.
  struct Row {
    std::string path;
    UINT flags;
    int cause;
    LONG osError;
  } const rows[] = {
      {dir.file("missing.bin"), CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
      {dir.file("no/such/folder.bin"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath,
       ERROR_PATH_NOT_FOUND},
      {dir.path(), CFile::modeRead, CFileException::accessDenied, ERROR_ACCESS_DENIED},
      {"", CFile::modeRead, CFileException::badPath, ERROR_PATH_NOT_FOUND},
  };
  for (const Row& r : rows) {
    CFile f;
    CFileException e;
    // Passing &e makes Open report through it instead of throwing; e lives on the stack and is not
    // to be Deleted.
    EXPECT_FALSE(f.Open(r.path.c_str(), r.flags, &e)) << r.path;
    EXPECT_EQ(e.m_cause, r.cause) << r.path;
    EXPECT_EQ(e.m_lOsError, r.osError) << r.path;
    char text[300];
    EXPECT_TRUE(e.GetErrorMessage(text, sizeof(text)));
  }
  // The constructor throws.
  bool thrown = false;
  try {
    CFile f(dir.file("missing.bin").c_str(), CFile::modeRead);
  } catch (CFileException* e) {
    thrown = true;
    EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e->m_strFileName, CString(dir.file("missing.bin").c_str()));
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

TEST(File, RenameAndRemove) {
  zrtest::TempDir dir;
  std::string a = dir.file("a"), b = dir.file("b");
  { CFile f(a.c_str(), CFile::modeCreate | CFile::modeWrite); }
  CFile::Rename(a.c_str(), b.c_str());
  struct stat st;
  EXPECT_NE(stat(a.c_str(), &st), 0);
  CFile::Remove(b.c_str());
  EXPECT_NE(stat(b.c_str(), &st), 0);
  bool thrown = false;
  try {
    CFile::Remove(b.c_str());
  } catch (CFileException* e) {
    // Another cause leaves thrown false, so the test accepts a missing file as the sole reason.
    thrown = e->m_cause == CFileException::fileNotFound;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

TEST(File, ArchiveOnDiskFile) {
  zrtest::TempDir dir;
  std::string path = dir.file("archive.dat");
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    // Declared after f, the archive is destroyed first and can still flush into the open file.
    CArchive ar(&f, CArchive::store);
    ar << CString("settings") << DWORD(42);
  }  // the archive's destructor flushes
  // The text is stored as a length byte of 8 and its 8 characters, then the DWORD as 4
  // little-endian bytes: 13 in all. The explicit length is needed because the literal contains
  // zeros.
  EXPECT_EQ(Slurp(path), std::string("\x08settings\x2a\0\0\0", 13));
  CFile f(path.c_str(), CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  CString s;
  DWORD d;
  ar >> s >> d;
  EXPECT_EQ(s, "settings");
  EXPECT_EQ(d, 42u);
}

TEST(MemFile, GrowsReadsAndSeeks) {
  CMemFile m(16);
  std::string text(100, 'x');
  m.Write(text.data(), 100);
  EXPECT_EQ(m.GetLength(), 100u);
  EXPECT_EQ(m.GetPosition(), 100u);
  // Writing inside the file overwrites in place: the position ends at 13 and the length stays 100.
  m.Seek(10, CFile::begin);
  m.Write("abc", 3);
  EXPECT_EQ(m.GetLength(), 100u);
  m.SeekToBegin();
  char buf[20] = {};
  EXPECT_EQ(m.Read(buf, 13), 13u);
  EXPECT_EQ(std::string(buf, 13), "xxxxxxxxxxabc");
  EXPECT_EQ(m.Seek(-2, CFile::end), 98u);
  EXPECT_EQ(m.Read(buf, 20), 2u);
  EXPECT_EQ(m.Read(buf, 20), 0u);
  // Writing past the end leaves zeros in the gap.
  m.Seek(104, CFile::begin);
  m.Write("z", 1);
  m.Seek(100, CFile::begin);
  EXPECT_EQ(m.Read(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), std::string("\0\0\0\0z", 5));
  m.SetLength(3);
  EXPECT_EQ(m.GetLength(), 3u);
  // The position was 105 and is pulled back to the new end.
  EXPECT_EQ(m.GetPosition(), 3u);
  bool thrown = false;
  try {
    // 3 - 10 would lie before the start of the file.
    m.Seek(-10, CFile::current);
  } catch (CFileException* e) {
    thrown = e->m_cause == CFileException::badSeek;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

TEST(MemFile, AttachAndDetach) {
  BYTE data[4] = {1, 2, 3, 4};
  CMemFile m;
  m.Attach(data, 4);  // a fixed buffer: its bytes are the file
  EXPECT_EQ(m.GetLength(), 4u);
  BYTE b[4];
  EXPECT_EQ(m.Read(b, 4), 4u);
  EXPECT_EQ(b[3], 4);
  m.SeekToBegin();
  m.Write("\x09", 1);
  EXPECT_EQ(data[0], 9);
  bool thrown = false;
  try {
    // Attached without a growth size, the buffer holds four bytes for good, so a write at its end
    // has nowhere to go.
    m.SeekToEnd();
    m.Write("x", 1);  // cannot grow
  } catch (CMemoryException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(m.Detach(), data);  // the caller's buffer back; the file is empty
  EXPECT_EQ(m.GetLength(), 0u);

  CMemFile grown(8);
  grown.Write("12345678901", 11);
  // Taken before Detach, which leaves the file empty with length 0.
  ULONGLONG n = grown.GetLength();
  BYTE* block = grown.Detach();
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 11), "12345678901");
  // Detach hands the block over, and the caller must free it.
  std::free(block);
  EXPECT_EQ(grown.GetLength(), 0u);
  grown.Write("a", 1);  // usable again
  EXPECT_EQ(grown.GetLength(), 1u);

  // A malloc'ed buffer attached with growth starts empty and may grow.
  BYTE* room = static_cast<BYTE*>(std::malloc(2));
  CMemFile g(room, 2, 4);
  EXPECT_EQ(g.GetLength(), 0u);
  // Six bytes exceed the two in room, so the block must grow; room may be stale afterwards.
  g.Write("abcdef", 6);
  EXPECT_EQ(g.GetLength(), 6u);
}

TEST(MemFile, OpenIsNotSupported) {
  CMemFile m;
  bool thrown = false;
  try {
    m.Open("x", CFile::modeRead);
  } catch (CNotSupportedException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

}  // namespace
