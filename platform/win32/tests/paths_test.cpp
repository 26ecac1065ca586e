/*
 * Checks the shell path functions and the C runtime's path splitting and joining, mostly by
 * running tables of input and expected output. Both '/' and '\' count as separators, and drive
 * letters are recognized beside Unix roots. Functions that edit their argument go through one
 * helper that copies each case into a MAX_PATH buffer, while the others are called directly. The
 * test of roots depends on an installed drive provider, which a scope object sets and removes.
 * Tests that ask about real files work in a temporary folder.
 */
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "zr_test.h"

namespace {

// One case for an in-place function: the text before, the text after and whether the call reports
// success. The text after is checked for failing calls too.
struct InPlace {
  const char* in;
  const char* out;
  BOOL result;
};

// Runs an in-place function over a table of cases, in a MAX_PATH buffer.
void RunInPlace(const char* what, const std::function<BOOL(char*)>& fn, std::initializer_list<InPlace> cases) {
  for (const InPlace& c : cases) {
    char buf[MAX_PATH];
    // The cases are short literals, far below MAX_PATH, so the copy needs no length check. Each
    // case starts from a new buffer.
    strcpy(buf, c.in);
    BOOL r = fn(buf);
    EXPECT_STREQ(buf, c.out) << what << "(\"" << c.in << "\")";
    // A BOOL may be any non-zero value for true, so both sides are reduced to 0 or 1 before they
    // are compared.
    EXPECT_EQ(!!r, !!c.result) << what << "(\"" << c.in << "\")";
  }
}

TEST(Paths, FileNameAndExtension) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
  };
  // The name starts after the last separator that has text behind it, so "/a/dir/" yields "dir/".
  // The extension starts at the last dot of the name: a dot in a folder does not count, and a
  // blank after the dot cancels it, so "file.with space" has none while "my file.txt" has ".txt".
  const Case cases[] = {
      {"/a/b/c.txt", "c.txt", ".txt"},
      {"c.txt", "c.txt", ".txt"},
      {"/a/dir/", "dir/", ""},
      {"VIDEO_TS\\VIDEO_TS.IFO", "VIDEO_TS.IFO", ".IFO"},
      {"/media/dvd/VIDEO_TS\\VTS_01_1.VOB", "VTS_01_1.VOB", ".VOB"},
      {"/a/b.c/file.tar.gz", "file.tar.gz", ".gz"},
      {"/a/b.c/file", "file", ""},
      {"file.", "file.", "."},
      {".hidden", ".hidden", ".hidden"},
      {"/v/my file.txt", "my file.txt", ".txt"},
      {"/v/file.with space", "file.with space", ""},
      {"/12:30.avi", "12:30.avi", ".avi"},
      {"C:\\x.avi", "x.avi", ".avi"},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(PathFindFileNameA(c.path), c.name) << c.path;
    EXPECT_STREQ(PathFindExtensionA(c.path), c.ext) << c.path;
    // With no extension the result points at the terminating NUL, not at null, which is why the
    // end itself is allowed.
    const char* end = c.path + strlen(c.path);
    EXPECT_TRUE(PathFindExtensionA(c.path) >= c.path && PathFindExtensionA(c.path) <= end) << "points into the text";
  }
  const char16_t* w = u"/x/y/\u00E9t\u00E9.mp3";
  // The folder part "/x/y/" is five units long, so the name starts at w + 5. Comparing pointers
  // proves that no copy was made.
  EXPECT_EQ(PathFindFileNameW(w), w + 5);
  EXPECT_EQ(std::u16string(PathFindExtensionW(w)), u".mp3");
}

TEST(Paths, InPlaceEdits) {
  // The separator goes together with the name, except where it belongs to a root: "/c" leaves "/"
  // and "C:\x" leaves "C:\". A bare name leaves an empty text and still counts as a change,
  // whereas "/" alone does not.
  RunInPlace("PathRemoveFileSpec", PathRemoveFileSpecA,
             {{"/a/b/c", "/a/b", TRUE},
              {"/c", "/", TRUE},
              {"/", "/", FALSE},
              {"c", "", TRUE},
              {"a\\b", "a", TRUE},
              {"/a/b/", "/a/b", TRUE},
              {"C:\\x", "C:\\", TRUE},
              {"", "", FALSE}});
  // These functions return a pointer, which the lambda turns into a BOOL. An existing '\' is
  // accepted as a separator and not doubled, and an empty text stays empty without being a
  // failure.
  RunInPlace("PathAddBackslash", [](char* p) { return PathAddBackslashA(p) != nullptr; },
             {{"/a", "/a/", TRUE}, {"/a/", "/a/", TRUE}, {"a\\", "a\\", TRUE}, {"", "", TRUE}});
  // The separator of a root stays, because "C:" without it would no longer name the root.
  RunInPlace("PathRemoveBackslash", [](char* p) { return PathRemoveBackslashA(p) != nullptr; },
             {{"/a/", "/a", TRUE}, {"/", "/", TRUE}, {"a\\", "a", TRUE}, {"a", "a", TRUE}, {"C:\\", "C:\\", TRUE}});
  RunInPlace("PathRenameExtension", [](char* p) { return PathRenameExtensionA(p, ".avi"); },
             {{"/a/b.txt", "/a/b.avi", TRUE}, {"/a/b", "/a/b.avi", TRUE}, {"/a.d/b", "/a.d/b.avi", TRUE}});
  // A null extension stands for ".exe". A name that already has an extension is left alone and
  // reported as FALSE.
  RunInPlace("PathAddExtension", [](char* p) { return PathAddExtensionA(p, nullptr); },
             {{"/a/b", "/a/b.exe", TRUE}, {"/a/b.txt", "/a/b.txt", FALSE}});
  // The function returns nothing, so the lambda reports TRUE to fit the table. Only the last
  // extension goes: "x.tar.gz" becomes "x.tar".
  RunInPlace("PathRemoveExtension", [](char* p) { PathRemoveExtensionA(p); return TRUE; },
             {{"/a/b.txt", "/a/b", TRUE}, {"/a.b/c", "/a.b/c", TRUE}, {"x.tar.gz", "x.tar", TRUE}});
  RunInPlace("PathStripPath", [](char* p) { PathStripPathA(p); return TRUE; },
             {{"/a/b/c.txt", "c.txt", TRUE}, {"c.txt", "c.txt", TRUE}, {"A\\B", "B", TRUE}});
  // A relative path has no root, so the buffer is emptied and the result is FALSE.
  RunInPlace("PathStripToRoot", PathStripToRootA,
             {{"/a/b", "/", TRUE}, {"a/b", "", FALSE}, {"C:\\a", "C:\\", TRUE}});
  // Quotes are added only when there is a blank and the text is not quoted yet, so a second call
  // changes nothing.
  RunInPlace("PathQuoteSpaces", PathQuoteSpacesA,
             {{"/a b/c", "\"/a b/c\"", TRUE}, {"/ab", "/ab", FALSE}, {"\"/a b\"", "\"/a b\"", FALSE}});
  RunInPlace("PathUnquoteSpaces", PathUnquoteSpacesA, {{"\"/a b\"", "/a b", TRUE}, {"/ab", "/ab", FALSE}});
  // Blanks inside quotes belong to the program name, so the arguments start at the first blank
  // outside them.
  RunInPlace("PathRemoveArgs", [](char* p) { PathRemoveArgsA(p); return TRUE; },
             {{"prog -x -y", "prog", TRUE}, {"\"/a b/prog\" -x", "\"/a b/prog\"", TRUE}, {"prog", "prog", TRUE}});
  RunInPlace("PathMakePretty", PathMakePrettyA, {{"/Movies/A.AVI", "/Movies/A.AVI", FALSE}});
  RunInPlace("PathAppend", [](char* p) { return PathAppendA(p, "VIDEO_TS\\VIDEO_TS.IFO"); },
             {{"/media/dvd", "/media/dvd/VIDEO_TS/VIDEO_TS.IFO", TRUE}, {"", "VIDEO_TS/VIDEO_TS.IFO", TRUE}});
  // A leading separator in the added part does not restart at the root: "/a/" and "/b" give
  // "/a/b". PathCombine differs here and would return "/b".
  RunInPlace("PathAppend", [](char* p) { return PathAppendA(p, "/b"); }, {{"/a/", "/a/b", TRUE}});
  RunInPlace("PathAppend", [](char* p) { return PathAppendA(p, "../c"); }, {{"/a/b", "/a/c", TRUE}});
  // 258 characters plus "/a", a separator and the NUL make 262, more than the 260 of MAX_PATH. The
  // call has to fail and leave an empty buffer, not a cut path.
  std::string longName(MAX_PATH - 2, 'x');
  RunInPlace("PathAppend", [&](char* p) { return PathAppendA(p, longName.c_str()); }, {{"/a", "", FALSE}});
}

TEST(Paths, ArgsAndSpecs) {
  EXPECT_STREQ(PathGetArgsA("prog -x -y"), "-x -y");
  EXPECT_STREQ(PathGetArgsA("\"/a b/prog\" -x"), "-x");
  EXPECT_STREQ(PathGetArgsA("prog"), "");
  EXPECT_FALSE(PathIsUNCA("\\\\server\\share"));

  struct Case {
    const char* file;
    const char* spec;
    bool match;
  };
  // A spec is a list separated by ';' with blanks after it ignored. "*.*" also matches a name
  // without a dot, '?' stands for exactly one character, and an empty spec matches nothing. Case
  // is ignored beyond ASCII too: the last row pairs a capital and a small accented letter in
  // UTF-8.
  const Case cases[] = {
      {"movie.AVI", "*.avi", true},        {"movie.mp4", "*.avi;*.mp4", true},
      {"movie.mp4", "*.avi; *.mp4", true}, {"movie.mkv", "*.avi;*.mp4", false},
      {"readme", "*.*", true},             {"/a/b/x.txt", "*.txt", true},
      {"x.txt", "?.TXT", true},            {"xy.txt", "?.txt", false},
      {"x.txt", "", false},                {"\xC3\xA9T\xC3\x89.MP3", "\xC3\xA9t\xC3\xA9.*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(!!PathMatchSpecA(c.file, c.spec), c.match) << c.file << " ~ " << c.spec;
  EXPECT_TRUE(PathMatchSpecW(u"CLIP.Mov", u"*.mov"));
}

TEST(Paths, CombineAndCanonicalize) {
  struct Case {
    const char* dir;
    const char* file;
    const char* out;  // null: fails
  };
  // An absolute file replaces the folder, and a null on one side leaves the other side alone. The
  // result is canonicalized: "/a/./b" with ".." first drops the "." and then "b", which leaves
  // "/a". Each '\' comes out as '/'.
  const Case combine[] = {
      {"/a", "b", "/a/b"},
      {"/a/", "b", "/a/b"},
      {"/a", "/b", "/b"},
      {nullptr, "b", "b"},
      {"/a", nullptr, "/a"},
      {"/a/./b", "..", "/a"},
      {"/a", "VIDEO_TS\\VIDEO_TS.IFO", "/a/VIDEO_TS/VIDEO_TS.IFO"},
      {"C:\\dir", "f.txt", "C:/dir/f.txt"},
      {"rel", "x", "rel/x"},
  };
  for (const Case& c : combine) {
    char buf[MAX_PATH];
    LPSTR r = PathCombineA(buf, c.dir, c.file);
    // The message substitutes a word for null, because streaming a null char pointer is undefined.
    ASSERT_NE(r, nullptr) << (c.dir ? c.dir : "null") << " + " << (c.file ? c.file : "null");
    EXPECT_EQ(r, buf);
    EXPECT_STREQ(buf, c.out);
  }
  char buf[MAX_PATH];
  EXPECT_EQ(PathCombineA(buf, nullptr, nullptr), nullptr);
  // At 260 characters the name alone leaves no room for its NUL, whatever the folder is.
  std::string longName(MAX_PATH, 'x');
  EXPECT_EQ(PathCombineA(buf, "/a", longName.c_str()), nullptr);
  strcpy(buf, "/a");
  // Source and destination overlap here, so the folder has to be read before the buffer is
  // overwritten.
  EXPECT_EQ(PathCombineA(buf, buf, "b"), buf) << "the destination may be the folder";
  EXPECT_STREQ(buf, "/a/b");
  WCHAR wbuf[MAX_PATH];
  EXPECT_NE(PathCombineW(wbuf, u"/m\u00FCsik", u"x.ogg"), nullptr);
  EXPECT_EQ(std::u16string(wbuf), u"/m\u00FCsik/x.ogg");

  struct Canon {
    const char* in;
    const char* out;
  };
  // ".." removes the part before it. In "a/../../b" the first one cancels "a" and the second has
  // nothing left to remove, so it stays and gives "../b". Below a root such a ".." is dropped.
  // Repeated separators shrink to one and a trailing one is kept.
  const Canon canon[] = {
      {"/a/./b/../c", "/a/c"}, {"a/../../b", "../b"}, {"/../x", "/x"},
      {"a\\b\\.\\c\\", "a/b/c/"}, {"//a//b", "/a/b"}, {"", ""},
      {"C:\\a\\..\\b", "C:/b"},
  };
  for (const Canon& c : canon) {
    ASSERT_TRUE(PathCanonicalizeA(buf, c.in)) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

// Two drives: a mounted disc and an optical drive without a medium.
class TwoDrives : public win32::DriveProvider {
 public:
  std::vector<win32::Volume> Volumes() override {
    win32::Volume disc;
    disc.root = "/media/dvd/";
    disc.driveType = DRIVE_CDROM;
    win32::Volume empty;
    empty.root = "/dev/sr1/";
    empty.driveType = DRIVE_CDROM;
    // Only this drive is marked as not mounted. Its path must still count as a root in the table
    // below.
    empty.mounted = false;
    return {disc, empty};
  }
};

// Installs a provider for the length of a block. It does not own the provider, and it resets to
// null instead of to the previous one, so scopes do not nest.
struct DriveScope {
  explicit DriveScope(win32::DriveProvider* p) { win32::SetDriveProvider(p); }
  ~DriveScope() { win32::SetDriveProvider(nullptr); }
};

TEST(Paths, RootsAndRelations) {
  zrtest::TempDir dir;
  TwoDrives drives;
  // Declared after the provider so that it is destroyed first, and the library never keeps a
  // pointer to a dead object.
  DriveScope scope(&drives);
  struct Case {
    std::string path;
    bool relative, root;
  };
  // Roots are bare separators, a drive letter with its separator, and the folders of the
  // provider's volumes with or without a trailing slash. "C:" alone is neither relative nor a
  // root, and an existing folder such as the temporary one is no root either.
  const Case cases[] = {
      {"a/b", true, false},  {"/a", false, false},   {"\\a", false, false},  {"C:\\a", false, false},
      {"", true, false},     {"/", false, true},     {"//", false, true},    {"\\", false, true},
      {"C:\\", false, true}, {"C:", false, false},   {"/media/dvd/", false, true}, {"/media/dvd", false, true},
      {"/dev/sr1/", false, true}, {"/media/dvd/VIDEO_TS", false, false}, {"/media", false, false},
      {dir.path(), false, false}, {dir.path() + "/", false, false}, {"/no/such/dir", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!!PathIsRelativeA(c.path.c_str()), c.relative) << c.path;
    EXPECT_EQ(!!PathIsRootA(c.path.c_str()), c.root) << c.path;
  }
  EXPECT_TRUE(PathIsRootW(u"/"));
  EXPECT_TRUE(PathIsRootW(u"\\media\\dvd\\"));

  EXPECT_TRUE(PathIsSameRootA("/a", "/b"));
  EXPECT_TRUE(PathIsSameRootA("C:\\a", "c:/b"));
  EXPECT_FALSE(PathIsSameRootA("C:\\a", "D:\\a"));
  // Relative paths have no root, so two of them never share one.
  EXPECT_FALSE(PathIsSameRootA("a", "b"));

  struct Prefix {
    const char* a;
    const char* b;
    const char* common;
  };
  // The prefix ends at a whole part: "/a/bc" and "/a/bd" share "/a" and not "/a/b". Separators of
  // both kinds are equal but letter case counts, so "/A/b" and "/a/b" share only "/". Different
  // drives share nothing, which gives length 0.
  const Prefix prefixes[] = {{"/a/b/c", "/a/b/d", "/a/b"}, {"/a/bc", "/a/bd", "/a"}, {"/x", "/y", "/"},
                             {"/a/b", "/a/b", "/a/b"},     {"/a/b", "\\a\\b\\c", "/a/b"}, {"/A/b", "/a/b", "/"},
                             {"C:\\x", "D:\\x", ""}};
  for (const Prefix& p : prefixes) {
    char out[MAX_PATH];
    EXPECT_EQ(PathCommonPrefixA(p.a, p.b, out), (int)strlen(p.common)) << p.a << " " << p.b;
    EXPECT_STREQ(out, p.common) << p.a << " " << p.b;
  }

  struct Rel {
    const char* from;
    DWORD attrFrom;
    const char* to;
    const char* out;  // null: FALSE
  };
  // The attribute tells whether the last part of the start is a folder or a file. From the folder
  // "/a/b" to "/a/x/y.txt" the common part is "/a", so one step up gives "../x/y.txt". For a file
  // its name is dropped first, so the way to a neighbour starts with "./". Without a common root
  // there is no way.
  const Rel rels[] = {
      {"/a/b", FILE_ATTRIBUTE_DIRECTORY, "/a/x/y.txt", "../x/y.txt"},
      {"/a/b/file", FILE_ATTRIBUTE_NORMAL, "/a/b/c.txt", "./c.txt"},
      {"/a/b", FILE_ATTRIBUTE_DIRECTORY, "/a/b/c/d", "./c/d"},
      {"/a/b/c", FILE_ATTRIBUTE_DIRECTORY, "/x", "../../../x"},
      {"a", FILE_ATTRIBUTE_DIRECTORY, "/x", nullptr},
  };
  for (const Rel& r : rels) {
    char out[MAX_PATH];
    BOOL ok = PathRelativePathToA(out, r.from, r.attrFrom, r.to, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(!!ok, r.out != nullptr) << r.from << " -> " << r.to;
    if (r.out) {
      EXPECT_STREQ(out, r.out) << r.from << " -> " << r.to;
    }
  }
}

TEST(Paths, CompactPath) {
  struct Case {
    const char* in;
    UINT cch;
    const char* out;
  };
  // The limit includes the NUL and counts bytes. With 20, "/home/" (6), "..." (3) and "/movie.avi"
  // (10) make the 19 that fit. If the name itself is too long, it is cut and the folders go. With
  // 8, two accented letters of two bytes each and three dots make 7, and a third letter would not
  // fit.
  const Case cases[] = {
      {"/home/user/videos/movie.avi", 40, "/home/user/videos/movie.avi"},
      {"/home/user/videos/movie.avi", 20, "/home/.../movie.avi"},
      {"/a/verylongfilename.avi", 10, "verylo..."},
      {"/a/verylongfilename.avi", 3, ".."},
      {"/d/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.avi", 8, "\xC3\xA9\xC3\xA9..."},  // never half a character
  };
  for (const Case& c : cases) {
    char out[64];
    ASSERT_TRUE(PathCompactPathExA(out, c.in, c.cch, 0));
    EXPECT_STREQ(out, c.out) << c.in << " in " << c.cch;
    EXPECT_LT(strlen(out), c.cch);
  }
  WCHAR w[16];
  ASSERT_TRUE(PathCompactPathExW(w, u"/home/user/videos/movie.avi", 16, 0));
  // Two units, three dots and the ten of "/movie.avi" make 15, which fills the 16 units together
  // with the NUL.
  EXPECT_EQ(std::u16string(w), u"/h.../movie.avi");
}

TEST(Paths, FileSystemQuestions) {
  zrtest::TempDir dir;
  std::ofstream(dir.file("f.txt")) << "x";
  EXPECT_TRUE(PathFileExistsA(dir.file("f.txt").c_str()));
  EXPECT_TRUE(PathFileExistsA((dir.path() + "\\f.txt").c_str()));
  EXPECT_FALSE(PathFileExistsA(dir.file("g.txt").c_str()));
  EXPECT_FALSE(PathFileExistsA(""));
  // The function returns the attribute bit itself and not 1, so the exact value is compared.
  EXPECT_EQ(PathIsDirectoryA(dir.path().c_str()), (BOOL)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(PathIsDirectoryA(dir.file("f.txt").c_str()));
  EXPECT_TRUE(PathFileExistsW((const WCHAR*)win32::Utf8ToUtf16(dir.file("f.txt")).c_str()));
}

TEST(Paths, RuntimeSplitAndMake) {
  struct Case {
    const char* path;
    const char *drive, *dir, *fname, *ext;
  };
  // The folder keeps its trailing separator and the drive its colon, so the four parts joined give
  // the path again. The dot in "/dir.d/" belongs to the folder and starts no extension.
  const Case cases[] = {
      {"/a/b/c.tar.gz", "", "/a/b/", "c.tar", ".gz"},
      {"C:\\dir\\f.txt", "C:", "\\dir\\", "f", ".txt"},
      {"noext", "", "", "noext", ""},
      {"/dir.d/", "", "/dir.d/", "", ""},
  };
  for (const Case& c : cases) {
    // _splitpath takes no buffer sizes and relies on the caller to provide at least these.
    char drive[_MAX_DRIVE], d[_MAX_DIR], f[_MAX_FNAME], e[_MAX_EXT];
    _splitpath(c.path, drive, d, f, e);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(d, c.dir) << c.path;
    EXPECT_STREQ(f, c.fname) << c.path;
    EXPECT_STREQ(e, c.ext) << c.path;
  }
  char only[_MAX_FNAME];
  // A null output means that this part is not wanted.
  _splitpath("/x/y.z", nullptr, nullptr, only, nullptr);
  EXPECT_STREQ(only, "y");

  char out[_MAX_PATH];
  // Missing separators are filled in: a slash after the folder and a dot before the extension. The
  // next call adds the colon to the drive but doubles neither the '\' nor the dot already there.
  _makepath(out, "", "/a/b", "c", "txt");
  EXPECT_STREQ(out, "/a/b/c.txt");
  _makepath(out, "C", "\\dir\\", "f", ".txt");
  EXPECT_STREQ(out, "C:\\dir\\f.txt");
  _makepath(out, nullptr, nullptr, "f", nullptr);
  EXPECT_STREQ(out, "f");

  WCHAR wd[_MAX_DIR], wf[_MAX_FNAME], we[_MAX_EXT];
  _wsplitpath(u"/m/\u00E9.ogg", nullptr, wd, wf, we);
  EXPECT_EQ(std::u16string(wd), u"/m/");
  EXPECT_EQ(std::u16string(wf), u"\u00E9");
  EXPECT_EQ(std::u16string(we), u".ogg");
}

}  // namespace
