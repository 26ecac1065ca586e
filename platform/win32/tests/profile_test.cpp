/*
 * Checks reading and writing of INI files through the private profile functions, mostly against
 * the exact bytes on disk and in the caller's buffer. Each test of the fixture gets its own
 * temporary folder and an INI path in it, which does not exist until the test writes it. Small
 * helpers read and write whole files, so layout, line ends and encoding can be compared without
 * the functions under test. The last tests let several threads and then several processes write to
 * one file and look for lost keys and leftover files.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zr_test.h"

namespace {

// Returns the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, so tests that care about existence ask Exists instead.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole content. The stream is closed on return, so the next call sees the complete
// text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// stat follows links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Names come in the order of the folder, which is not sorted. The callers expect a single name, so
// the order does not matter to them.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Reads one value as a string. The text is built from the returned count and not from the NUL, so
// a wrong count shows up as a wrong value. The buffer is one byte larger than the size passed on.
std::string Get(const char* section, const char* key, const char* def, const std::string& file, DWORD size = 256) {
  std::vector<char> buf(size + 1, 'X');
  DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
  return std::string(buf.data(), n);
}

// The raw bytes a list read leaves in the buffer, up to and including the last NUL written.
std::string GetList(const char* section, const std::string& file, DWORD size, DWORD* result) {
  // The filler marks the bytes that were never written. The scan runs back from size to the last
  // byte that is not filler, which is the closing NUL of the list, so missing or surplus NULs
  // become visible.
  std::vector<char> buf(size + 4, 'X');
  *result = GetPrivateProfileStringA(section, nullptr, nullptr, buf.data(), size, file.c_str());
  size_t end = size;
  while (end > 0 && buf[end - 1] == 'X') --end;
  return std::string(buf.data(), end);
}

// dir_ has to stay declared before ini_, because members are initialized in that order and ini_
// asks dir_ for its path.
class ProfileTest : public ::testing::Test {
 protected:
  zrtest::TempDir dir_;
  std::string ini_ = dir_.file("test.ini");
};

TEST_F(ProfileTest, WritesGoldenText) {
  ASSERT_TRUE(WritePrivateProfileStringA("Video", "Width", "640", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Video", "Height", "480", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Audio", "Rate", "44100", ini_.c_str()));
  // A new file gets CR LF line ends, and an empty line goes before each section but the first.
  EXPECT_EQ(ReadText(ini_), "[Video]\r\nWidth=640\r\nHeight=480\r\n\r\n[Audio]\r\nRate=44100\r\n");

  // A key of another case replaces the value and keeps the spelling of the file.
  ASSERT_TRUE(WritePrivateProfileStringA("VIDEO", "width", "320", ini_.c_str()));
  EXPECT_EQ(ReadText(ini_), "[Video]\r\nWidth=320\r\nHeight=480\r\n\r\n[Audio]\r\nRate=44100\r\n");

  // A null value deletes the key. The empty line between the sections stays.
  ASSERT_TRUE(WritePrivateProfileStringA("video", "HEIGHT", nullptr, ini_.c_str()));
  EXPECT_EQ(ReadText(ini_), "[Video]\r\nWidth=320\r\n\r\n[Audio]\r\nRate=44100\r\n");

  // A null key deletes the whole section, together with the empty line that followed it.
  ASSERT_TRUE(WritePrivateProfileStringA("Video", nullptr, nullptr, ini_.c_str()));
  EXPECT_EQ(ReadText(ini_), "[Audio]\r\nRate=44100\r\n");

  // Deleting what is not there succeeds and changes nothing.
  EXPECT_TRUE(WritePrivateProfileStringA("Video", nullptr, nullptr, ini_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("Audio", "Missing", nullptr, ini_.c_str()));
  EXPECT_EQ(ReadText(ini_), "[Audio]\r\nRate=44100\r\n");
  // Temporary files do not stay behind.
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>({"test.ini"}));
}

TEST_F(ProfileTest, KeepsOtherLinesAsTheyWere) {
  // The text mixes what an edit must not disturb: a byte order mark, LF line ends, lines that are
  // neither keys nor sections, blanks around a key and a last line without an end.
  const std::string original =
      "\xEF\xBB\xBF; settings of the tool\n"
      "stray line before sections\n"
      "[Main]\n"
      "  Name = first value  \n"
      "not a key line\n"
      "Other=2\n"
      "; about the next section\n"
      "\n"
      "[Extra]\n"
      "x=1";  // no line end at the end
  WriteText(ini_, original);

  ASSERT_TRUE(WritePrivateProfileStringA("main", "name", "second", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "Added", "3", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Extra", "y", "2", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("New", "z", "3", ini_.c_str()));
  // Only the changed line is rewritten, and it loses its blanks: "  Name = first value  " becomes
  // "Name=second". A new key goes behind the last key of its section, before the comment and empty
  // line that lead to the next one. The unfinished "x=1" first gets its line end, so "y=2" does
  // not run into it. New lines use LF because the file does.
  EXPECT_EQ(ReadText(ini_),
            "\xEF\xBB\xBF; settings of the tool\n"
            "stray line before sections\n"
            "[Main]\n"
            "Name=second\n"
            "not a key line\n"
            "Other=2\n"
            "Added=3\n"
            "; about the next section\n"
            "\n"
            "[Extra]\n"
            "x=1\n"
            "y=2\n"
            "\n"
            "[New]\n"
            "z=3\n");
  EXPECT_EQ(Get("Main", "Name", "", ini_), "second");
}

TEST_F(ProfileTest, ReadsValues) {
  // Blanks around names and values are dropped. A pair of equal quotes is removed, and blanks
  // inside it are kept. A single quote or two different ones are part of the value.
  WriteText(ini_,
            "\xEF\xBB\xBF[ Section One ]\r\n"
            "Key = plain value \r\n"
            "Double=\"quoted value \"\r\n"
            "Single='x'\r\n"
            "Mixed=\"x'\r\n"
            "Lone=\"\r\n"
            "Empty=\r\n"
            "dup=first\r\n"
            "DUP=second\r\n"
            ";Comment=1\r\n"
            "[section one]\r\n"
            "Later=hidden\r\n"
            "[Größe]\r\n"
            "Wert=Grün\r\n");
  // Section and key are trimmed and compared without regard to case. A default loses its trailing
  // blanks but keeps the leading ones, and a null default reads as empty. An empty value is a
  // found value, so it does not fall back to the default.
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
  } cases[] = {
      {"section one", "KEY", "d", "plain value"},
      {"  SECTION ONE ", " key ", "d", "plain value"},
      {"Section One", "Double", "d", "quoted value "},
      {"Section One", "Single", "d", "x"},
      {"Section One", "Mixed", "d", "\"x'"},
      {"Section One", "Lone", "d", "\""},
      {"Section One", "Empty", "d", ""},
      {"Section One", "Dup", "d", "first"},
      {"Section One", "Comment", "d", "d"},
      {"Section One", "Later", "dflt  \t ", "dflt"},  // the first section of a name answers
      {"Section One", "Missing", nullptr, ""},
      {"Missing", "Key", "  lead kept", "  lead kept"},
      {"GRÖSSE", "wert", "d", "d"},                   // no case folding of ß to SS
      {"größe", "WERT", "d", "Grün"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key, c.def, ini_), c.expected) << c.section << "/" << c.key;

  SetLastError(0);
  // A missing file still delivers the default, trimmed in the same way. Only the error code tells
  // it apart from a missing key.
  EXPECT_EQ(Get("a", "b", "fallback ", dir_.file("none.ini")), "fallback");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(ProfileTest, ListsAndTruncation) {
  WriteText(ini_, "[alpha]\nk1=v\nK1=again\nk2=value two\n[beta]\n[ALPHA]\nk3=x\n");
  DWORD n = 0;
  // "alpha" and "beta" with a NUL each take 11 bytes, and one more NUL ends the list. The count
  // leaves out that last one. The second section of the same name in other case is not listed
  // again.
  EXPECT_EQ(GetList(nullptr, ini_, 64, &n), std::string("alpha\0beta\0\0", 12));
  EXPECT_EQ(n, 11u);
  // A repeated key is listed once, and k3 is left out because it stands in the second section of
  // that name.
  EXPECT_EQ(GetList("Alpha", ini_, 64, &n), std::string("k1\0k2\0\0", 7));
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(GetList("beta", ini_, 64, &n), std::string("\0\0", 2));
  EXPECT_EQ(n, 0u);
  // A missing section reads just like an empty one: two NULs and a count of 0.
  EXPECT_EQ(GetList("gamma", ini_, 64, &n), std::string("\0\0", 2));
  EXPECT_EQ(n, 0u);

  // Too small for the list: the last name is cut and two NULs follow; nSize - 2.
  struct ListCase {
    DWORD size;
    // Built with an explicit length, because the bytes contain NULs that would end a plain literal
    // early.
    std::string bytes;
    DWORD result;
  } lists[] = {
      {12, std::string("alpha\0beta\0\0", 12), 11},
      {11, std::string("alpha\0bet\0\0", 11), 9},
      {8, std::string("alpha\0\0\0", 8), 6},
      {3, std::string("a\0\0", 3), 1},
      {2, std::string("\0\0", 2), 0},
      {1, std::string("\0", 1), 0},
  };
  // With 12 the list fits exactly and the count is 11. With 11 the last name loses a letter and
  // the count is 11 - 2 = 9. Size 1 has room for one NUL only and must give 0, as 1 - 2 would wrap
  // around in an unsigned count.
  for (const ListCase& c : lists) {
    EXPECT_EQ(GetList(nullptr, ini_, c.size, &n), c.bytes) << c.size;
    EXPECT_EQ(n, c.result) << c.size;
  }
  std::vector<char> names(32, 'X');
  EXPECT_EQ(GetPrivateProfileSectionNamesA(names.data(), 32, ini_.c_str()), 11u);
  EXPECT_EQ(std::string(names.data(), 12), std::string("alpha\0beta\0\0", 12));

  // A value that does not fit is cut; nSize - 1.
  struct TextCase {
    DWORD size;
    std::string text;
    DWORD result;
  } texts[] = {{10, "value two", 9}, {9, "value tw", 8}, {2, "v", 1}, {1, "", 0}};
  // "value two" has nine characters, so size 10 holds it in full and size 9 cuts it to eight. The
  // result never counts the NUL.
  for (const TextCase& c : texts) {
    std::vector<char> buf(c.size + 2, 'X');
    EXPECT_EQ(GetPrivateProfileStringA("alpha", "k2", "", buf.data(), c.size, ini_.c_str()), c.result) << c.size;
    EXPECT_EQ(std::string(buf.data()), c.text);
    EXPECT_EQ(buf[c.size], 'X');  // nothing written past the buffer
  }
  char untouched = 'X';
  // With size 0 there is no room even for a NUL, so the byte must stay as it was.
  EXPECT_EQ(GetPrivateProfileStringA("alpha", "k2", "", &untouched, 0, ini_.c_str()), 0u);
  EXPECT_EQ(untouched, 'X');
  // The default is cut in the same way.
  char small[4];
  EXPECT_EQ(GetPrivateProfileStringA("alpha", "none", "default", small, 4, ini_.c_str()), 3u);
  EXPECT_STREQ(small, "def");
}

TEST_F(ProfileTest, Integers) {
  WriteText(ini_, "[n]\na=42\nb=-5\nc=  7xyz\nd=abc\ne=\nf=\"12\"\ng=+8\nh=4294967297\n");
  struct Case {
    const char* key;
    UINT expected;
  } cases[] = {{"a", 42}, {"b", UINT(-5)}, {"c", 7},  {"d", 0},  {"e", 99},
               {"f", 12}, {"g", 8},        {"h", 1},  {"none", 99}};
  // The leading number is taken and the rest ignored, after quotes are removed. Text without a
  // number gives 0, while an empty value or a missing key gives the default 99. 4294967297 is 2^32
  // + 1 and wraps around to 1, and -5 comes back as its unsigned equivalent.
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntA("n", c.key, 99, ini_.c_str()), c.expected) << c.key;
  EXPECT_EQ(GetPrivateProfileIntA("other", "a", -1, ini_.c_str()), UINT(-1));
  EXPECT_EQ(GetPrivateProfileIntW(u"N", u"A", 0, win32::Utf8ToUtf16(ini_).c_str()), 42u);
}

TEST_F(ProfileTest, WideForms) {
  std::u16string file = win32::Utf8ToUtf16(ini_);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Größe", u"Schlüssel", u"Wert \U0001F600", file.c_str()));
  // The file holds UTF-8: the character outside the basic plane, two units in the call, is four
  // bytes here.
  EXPECT_EQ(ReadText(ini_), "[Größe]\r\nSchlüssel=Wert \xF0\x9F\x98\x80\r\n");

  WCHAR buf[16];
  // The count of 1 is the length of the default "d". The capital spelling with SS does not match
  // the section name.
  EXPECT_EQ(GetPrivateProfileStringW(u"GRÖSSE", u"x", u"d", buf, 16, file.c_str()), 1u);
  // "Wert " has five units and the last character is a surrogate pair, which makes seven.
  EXPECT_EQ(GetPrivateProfileStringW(u"größe", u"SCHLÜSSEL", u"", buf, 16, file.c_str()), 7u);
  EXPECT_EQ(std::u16string(buf), u"Wert \U0001F600");
  // Sizes count UTF-16 units.
  EXPECT_EQ(GetPrivateProfileStringW(u"größe", u"schlüssel", u"", buf, 5, file.c_str()), 4u);
  EXPECT_EQ(std::u16string(buf), u"Wert");
  // Five letters and their NUL count as 6. The final NUL is written but not counted, so seven
  // units are compared.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 16, file.c_str()), 6u);
  EXPECT_EQ(std::u16string(buf, 7), std::u16string(u"Größe\0", 6) + u'\0');
  // The list rule for short buffers holds here too: 4 - 2 = 2 letters, then two NULs.
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 4, file.c_str()), 2u);
  EXPECT_EQ(std::u16string(buf, 4), std::u16string(u"Gr\0\0", 4));

  ASSERT_TRUE(WritePrivateProfileStringW(u"Größe", u"Schlüssel", nullptr, file.c_str()));
  // Deleting the last key leaves the section header in place.
  EXPECT_EQ(ReadText(ini_), "[Größe]\r\n");
}

TEST_F(ProfileTest, RelativeNamesLiveInTheProfileFolder) {
  zrtest::HomeScope home;
  const std::string folder = home.home() + "/.config/qevaline";
  EXPECT_EQ(win32::ProfileDirectory(), folder);
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", "tool.ini"));
  // The test never creates the profile folder, so writing to a relative name has to do it.
  EXPECT_EQ(ReadText(folder + "/tool.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(Get("s", "k", "", "tool.ini"), "v");
  EXPECT_EQ(Get("s", "k", "", folder + "/tool.ini"), "v");
  // '\' separates folders.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "w", "sub\\deep.ini"));
  // The subfolder is created as well. An absolute path into a missing folder is treated
  // differently and fails, as FailuresAndMissingFiles shows.
  EXPECT_EQ(ReadText(folder + "/sub/deep.ini"), "[s]\r\nk=w\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "abs", (dir_.path() + "\\abs.ini").c_str()));
  EXPECT_EQ(ReadText(dir_.file("abs.ini")), "[s]\r\nk=abs\r\n");
  // A null name is win.ini there.
  ASSERT_TRUE(WritePrivateProfileStringA("windows", "k", "1", nullptr));
  EXPECT_TRUE(Exists(folder + "/win.ini"));

  // The variable changes after the folder was already used in this process, so the location must
  // be worked out anew and not remembered.
  zrtest::EnvVarScope config("XDG_CONFIG_HOME", dir_.path().c_str());
  EXPECT_EQ(win32::ProfilePath("a.ini"), dir_.path() + "/qevaline/a.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "x", "a.ini"));
  EXPECT_TRUE(Exists(dir_.path() + "/qevaline/a.ini"));
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileAlone) {
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", ini_.c_str()));
  const std::string before = ReadText(ini_);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {{"s", "k", "a\r\n[x]"}, {"s", "k", "line\nbreak"}, {"s\n", "k", "v"}, {"s", "k\r", "v"},
               {"s", "k=1", "v"},      {"s]", "k", "v"},           {"s", "", "v"},     {"s", ";k", "v"},
               {"s", "[k", "v"},       {nullptr, "k", "v"},        {nullptr, nullptr, "v"}};
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, ini_.c_str())) << (c.key ? c.key : "-");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(ReadText(ini_), before);
  // Three nulls name nothing to change and succeed, unlike a null section and key with a value.
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini_.c_str()));
  // A value with '=' and quotes is stored as given.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "a=b", ini_.c_str()));
  // The first '=' on the line separates key and value, and later ones belong to the value.
  EXPECT_EQ(Get("s", "k", "", ini_), "a=b");
}

TEST_F(ProfileTest, FailuresAndMissingFiles) {
  // Deleting in a missing file succeeds without making one.
  EXPECT_TRUE(WritePrivateProfileStringA("s", nullptr, nullptr, ini_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", nullptr, ini_.c_str()));
  EXPECT_FALSE(Exists(ini_));

  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", dir_.file("no/such/folder.ini").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", ini_.c_str()));
  ASSERT_EQ(chmod(ini_.c_str(), 0444), 0);
  SetLastError(0);
  // A rename needs rights on the folder and not on the file, so replacing the file would get past
  // its read-only mode. The writer has to check the file itself.
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "w", ini_.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Get("s", "k", "", ini_), "v");
  ASSERT_EQ(chmod(ini_.c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "w", ini_.c_str()));
  struct stat st;
  ASSERT_EQ(stat(ini_.c_str(), &st), 0);
  // The new content arrives in another file that takes the name, so the mode has to be carried
  // over from the old one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions

  // A folder in place of the file.
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", dir_.path().c_str()));
}

TEST_F(ProfileTest, WritesThroughLinksAndRemovesStaleTemporaries) {
  const std::string target = dir_.file("target.ini");
  const std::string link = dir_.file("link.ini");
  WriteText(target, "[s]\nk=1\n");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", link.c_str()));
  struct stat st;
  // lstat looks at the link itself. A rename onto the link's own name would have replaced it with
  // a plain file and left the target unchanged.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadText(target), "[s]\nk=2\n");

  // A writer that died between its temporary file and the rename left one behind.
  WriteText(target + ".tmp-99999", "partial");
  // A write to the same file clears the leftover, although this call did not create it.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "3", target.c_str()));
  EXPECT_FALSE(Exists(target + ".tmp-99999"));
}

TEST_F(ProfileTest, DuplicatesAreDeletedTogether) {
  WriteText(ini_, "[a]\nk=1\nx=0\nK=2\n[b]\nk=3\n[A]\nk=4\n");
  ASSERT_TRUE(WritePrivateProfileStringA("a", "k", nullptr, ini_.c_str()));
  // Both spellings of the key go, but only from the first section of the name. The k=4 in the
  // later [A] stays.
  EXPECT_EQ(ReadText(ini_), "[a]\nx=0\n[b]\nk=3\n[A]\nk=4\n");
  ASSERT_TRUE(WritePrivateProfileStringA("A", nullptr, nullptr, ini_.c_str()));
  // Deleting a section removes all sections of that name, [a] as well as [A].
  EXPECT_EQ(ReadText(ini_), "[b]\nk=3\n");
}

const int kWriters = 4;
const int kKeysEach = 15;

// Two writers share each section, 0 and 2 the even one and 1 and 3 the odd one, but no two share a
// key. Results are not checked here, because a failure recorded in a forked child would not reach
// the parent. ExpectAllKeys finds a failed write by its missing key.
void WriteKeys(const std::string& file, int writer) {
  for (int i = 0; i < kKeysEach; ++i) {
    std::string key = "w" + std::to_string(writer) + "k" + std::to_string(i);
    WritePrivateProfileStringA(writer % 2 ? "odd" : "even", key.c_str(), std::to_string(i).c_str(), file.c_str());
  }
}

void ExpectAllKeys(const std::string& file) {
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kKeysEach; ++i) {
      std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
      // The default of -1 cannot be mistaken for a stored value, as those run from 0 to 14.
      EXPECT_EQ(GetPrivateProfileIntA(w % 2 ? "odd" : "even", key.c_str(), -1, file.c_str()), UINT(i)) << key;
    }
}

// Each write reads the file, changes it and puts the whole text back. Without a lock around all of
// it, two threads could start from the same text and the later one would drop the other's key. All
// 60 keys must survive.
TEST_F(ProfileTest, ConcurrentThreadsLoseNothing) {
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) threads.emplace_back(WriteKeys, ini_, w);
  for (auto& t : threads) t.join();
  ExpectAllKeys(ini_);
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>({"test.ini"}));
}

// The same race between processes, where a mutex in memory does not help: the lock has to work
// across process borders.
TEST_F(ProfileTest, ConcurrentProcessesLoseNothing) {
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      WriteKeys(ini_, w);
      // Ends the child at once, without exit handlers or the fixture's teardown, which belong to
      // the parent alone.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Each child is waited for before the file is read, so no write is still under way.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectAllKeys(ini_);
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>({"test.ini"}));
}

}  // namespace
