/*
 * Tests the file and drive helpers: checks of names, splitting and joining of paths as plain text,
 * and queries, searches and copies on real files in a temporary folder. The text helpers accept
 * both slash and backslash. The search tests fix which calls add to their output array and which
 * clear it first. Drive tests use a made-up set of volumes whose roots partly point into the
 * temporary folder, so disc detection runs on real files.
 */
#include "core/file_utility.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/exception.h"
#include "fake_drives.h"
#include "win32/drives.h"
#include "zr_test.h"

namespace {

void Touch(const std::string& path, const std::string& text = "") { std::ofstream(path) << text; }
// A failed assertion leaves only this helper; the test is marked as failed but runs on.
void MkDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path; }

std::vector<std::string> ToVector(const CStringArray& a) {
  std::vector<std::string> v;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) v.emplace_back(a[i].GetString());
  return v;
}

TEST(FileNameTest, ValidCharsAndNames) {
  // These nine characters and NUL are refused. Control characters such as tab are let through, as
  // the checks below show.
  for (char c : std::string("\"*/:<>?\\|")) EXPECT_FALSE(IsValidFileNameChar(c)) << c;
  EXPECT_FALSE(IsValidFileNameChar('\0'));
  EXPECT_TRUE(IsValidFileNameChar('a'));
  EXPECT_TRUE(IsValidFileNameChar('\x01'));
  // A byte above 127 is negative where char is signed; it must pass, or UTF-8 names would be
  // refused.
  EXPECT_TRUE(IsValidFileNameChar('\xC3'));
  EXPECT_FALSE(IsValidFileName("a:b"));
  EXPECT_FALSE(IsValidFileName("what?"));
  EXPECT_FALSE(IsValidFileName(""));
  EXPECT_FALSE(IsValidFileName(nullptr));
  EXPECT_TRUE(IsValidFileName("my movie.avi"));
  EXPECT_TRUE(IsValidFileName("tab\there"));
  // 259 characters and the closing NUL make 260, the Windows MAX_PATH; one more character is too
  // long.
  EXPECT_TRUE(IsValidPathLength(std::string(259, 'a').c_str()));
  EXPECT_FALSE(IsValidPathLength(std::string(260, 'a').c_str()));
  EXPECT_FALSE(IsValidPathLength(""));
  EXPECT_FALSE(IsValidPathLength(nullptr));
}

TEST(PathTextTest, Splitting) {
  // The folder keeps its final separator, and a path with no separator comes back whole as its own
  // folder. The last element skips a final separator, so "/home/u/dir/" has an empty name but
  // "dir" as its last element.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* last;
  } cases[] = {
      {"C:\\a\\b\\", "C:\\a\\", "", "b"},
      {"movie.avi", "movie.avi", "movie.avi", "movie.avi"},
      {"/home/u/v.mp4", "/home/u/", "v.mp4", "v.mp4"},
      {"/home/u/dir/", "/home/u/", "", "dir"},
      {"a\\b/c", "a\\b/", "c", "c"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(ExtractFolderPath(c.path), c.folder) << c.path;
    EXPECT_STREQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_STREQ(ExtractLastPathElement(c.path), c.last) << c.path;
  }
}

TEST(PathTextTest, SeparatorsAndCombining) {
  // Adding does nothing if a slash or backslash already ends the text. An empty text stays empty,
  // since a lone "/" would turn a relative path into the root.
  struct Case {
    const char* in;
    bool add;
    const char* out;
  } cases[] = {{"", true, ""},       {"/a", true, "/a/"},   {"/a/", true, "/a/"}, {"C:\\", true, "C:\\"},
               {"/a/", false, "/a"}, {"a\\", false, "a"},   {"a", false, "a"},    {"", false, ""}};
  for (const auto& c : cases) {
    CString s(c.in);
    SetTrailingSeparator(s, c.add);
    EXPECT_STREQ(s, c.out) << c.in << " " << c.add;
  }
  EXPECT_STREQ(CombinePath("C:\\", "a.avi"), "C:\\a.avi");
  // An empty folder gives the bare name, which stays relative.
  EXPECT_STREQ(CombinePath("", "a.avi"), "a.avi");
  EXPECT_STREQ(CombinePath("/m", "a.avi"), "/m/a.avi");
  EXPECT_STREQ(CombinePath("/m/", "a.avi"), "/m/a.avi");
}

TEST(PathTextTest, ReplaceExtension) {
  // Only a dot after the last separator starts an extension, so the one in "x.y" is left alone.
  // The last dot counts: "movie.tar.gz" loses just "gz".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"c:\\x.y\\movie", "c:\\x.y\\movie.mp4"},
               {"movie.", "movie.mp4"},
               {"movie.avi", "movie.mp4"},
               {"/a.b/movie", "/a.b/movie.mp4"},
               {"movie.tar.gz", "movie.tar.mp4"}};
  for (const auto& c : cases) EXPECT_STREQ(ReplaceFileExtension(c.in, "mp4"), c.out) << c.in;
}

TEST(FileUtilityTest, KitParsing) {
  SmartPtr<CZRFileUtility> fu = GetFileUtility();
  // Both calls must hand out the same shared object.
  EXPECT_EQ(fu.Get(), GetFileUtility().Get());
  EXPECT_STREQ(fu->GetExtension("/a.b/movie"), "");
  EXPECT_STREQ(fu->GetExtension("/a/movie.AVI"), "AVI");
  EXPECT_STREQ(fu->GetExtension("/a/movie."), "");
  // The extension is given without its dot, and case does not matter.
  EXPECT_TRUE(fu->HasExtension("/a/movie.AVI", "avi"));
  EXPECT_FALSE(fu->HasExtension("/a/movie.avi", "mp4"));
  EXPECT_STREQ(fu->GetPath("/a/b/c.avi"), "/a/b/");
  // Differs from ExtractFolderPath, which returns the whole text when there is no separator.
  EXPECT_STREQ(fu->GetPath("c.avi"), "");
  EXPECT_STREQ(fu->GetRoot("/a/b"), "/");
  // Drive letters are recognised from the text alone, next to the "/" root.
  EXPECT_STREQ(fu->GetRoot("C:\\a"), "C:\\");
  EXPECT_STREQ(fu->GetRoot("rel/a"), "");
}

TEST(FileUtilityTest, ExistenceSizesAndFolders) {
  zrtest::TempDir dir;
  Touch(dir.file("f.bin"), "12345");
  MkDir(dir.file("sub"));
  EXPECT_TRUE(FileExists(dir.file("f.bin").c_str()));
  // A folder counts as existing too; telling it from a file takes HasDirectoryAttribute or
  // IsDirectory.
  EXPECT_TRUE(FileExists(dir.file("sub").c_str()));
  EXPECT_FALSE(FileExists(dir.file("none").c_str()));
  EXPECT_FALSE(FileExists(""));
  ULONGLONG size = 0;
  EXPECT_TRUE(GetFileSize64(dir.file("f.bin").c_str(), size));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(GetFileSize64(dir.file("none").c_str(), size));
  EXPECT_TRUE(HasDirectoryAttribute(dir.file("sub").c_str()));
  EXPECT_FALSE(HasDirectoryAttribute(dir.file("f.bin").c_str()));
  EXPECT_TRUE(IsDirectory(dir.file("sub").c_str()));
  EXPECT_FALSE(IsDirectory(dir.file("f.bin").c_str()));
  // A final separator is refused by the search; only roots pass.
  EXPECT_FALSE(IsDirectory((dir.file("sub") + "/").c_str()));
  EXPECT_TRUE(IsDirectory("/"));
  // An empty path is treated as a bad argument and throws, while a plain file just gives false.
  EXPECT_THROW(IsDirectory(""), CZRInvalidArgumentException);
  EXPECT_EQ(CountFilesWithExtension(dir.path().c_str(), "avi"), 0);
  EXPECT_EQ(CountFilesWithExtension(dir.path().c_str(), "bin"), 1);
  // The file's times as the file system keeps them; none for a missing file.
  const struct timespec times[2] = {{1700000000, 0}, {1600000000, 0}};  // accessed, written
  ASSERT_EQ(0, utimensat(AT_FDCWD, dir.file("f.bin").c_str(), times, 0));
  CTime t;
  EXPECT_TRUE(GetFileUtility()->GetFileLastAccessTime(dir.file("f.bin").c_str(), t));
  EXPECT_EQ(1700000000, t.GetTime());
  EXPECT_TRUE(GetFileUtility()->GetFileLastWriteTime(dir.file("f.bin").c_str(), t));
  EXPECT_EQ(1600000000, t.GetTime());
  // Only success is checked, because utimensat sets the access and write times but not this one.
  EXPECT_TRUE(GetFileUtility()->GetFileCreationTime(dir.file("f.bin").c_str(), t));
  EXPECT_FALSE(GetFileUtility()->GetFileLastWriteTime(dir.file("none").c_str(), t));
  EXPECT_FALSE(GetFileUtility()->GetFileCreationTime(nullptr, t));
}

TEST(FileUtilityTest, CreatePath) {
  zrtest::TempDir dir;
  SmartPtr<CZRFileUtility> fu = GetFileUtility();
  std::string deep = dir.file("a/b/c");
  // All three levels are missing, so each parent has to be made before its child.
  fu->CreatePathOrThrow(deep.c_str());
  EXPECT_TRUE(HasDirectoryAttribute(deep.c_str()));
  fu->CreatePathOrThrow(deep.c_str());  // already there
  Touch(dir.file("file"));
  try {
    // "file" is a plain file, so no folder can be made below it.
    fu->CreatePathOrThrow(dir.file("file/x").c_str());
    ADD_FAILURE() << "no exception";
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), "Can't Create Path Name Specified.");
  }
}

TEST(FileUtilityTest, FindFilesHiddenMaskAndRecursion) {
  zrtest::TempDir dir;
  // Names that start with a dot count as hidden. The folder named clips.avi matches the mask
  // itself, which checks that folders are searched but not listed as results.
  Touch(dir.file("a.avi"));
  Touch(dir.file("b.txt"));
  Touch(dir.file(".h.avi"));
  MkDir(dir.file("clips.avi"));
  Touch(dir.file("clips.avi/c.txt"));
  Touch(dir.file("clips.avi/.d.txt"));
  MkDir(dir.file(".hidden"));
  Touch(dir.file(".hidden/e.avi"));

  CStringArray found;
  FindFiles(found, dir.path().c_str(), true, "*.avi", false);
  // The mask filters the top folder only; the sub-folder is searched with "*.*" and no hidden.
  EXPECT_EQ(ToVector(found), (std::vector<std::string>{dir.file("a.avi"), dir.file("clips.avi/c.txt")}));

  found.RemoveAll();
  // A null mask takes every file; without recursion the contents of clips.avi stay out.
  FindFiles(found, dir.path().c_str(), false, nullptr, false);
  EXPECT_EQ(ToVector(found), (std::vector<std::string>{dir.file("a.avi"), dir.file("b.txt")}));

  found.RemoveAll();
  // Hidden entries are taken in the top folder, so .hidden is entered, but clips.avi/.d.txt is
  // still left out because sub-folders are searched without hidden files.
  FindFiles(found, dir.path().c_str(), true, nullptr, true);
  EXPECT_EQ(ToVector(found), (std::vector<std::string>{dir.file(".h.avi"), dir.file(".hidden/e.avi"),
                                                       dir.file("a.avi"), dir.file("b.txt"),
                                                       dir.file("clips.avi/c.txt")}));
  // FindFiles appends.
  FindFiles(found, dir.path().c_str(), false, "*.txt", false);
  // Five paths from the search before plus b.txt, which is now in the array twice.
  EXPECT_EQ(found.GetSize(), 6);
}

TEST(FileUtilityTest, FindFilesSurvivesSymlinkLoops) {
  zrtest::TempDir dir;
  MkDir(dir.file("a"));
  Touch(dir.file("a/x.txt"));
  ASSERT_EQ(::symlink(dir.path().c_str(), dir.file("a/up").c_str()), 0);  // a/up -> top
  // One link leads back to the top and one to its own folder. Following them without a check would
  // never end or would list x.txt again under longer paths.
  ASSERT_EQ(::symlink(dir.file("a").c_str(), dir.file("a/self").c_str()), 0);
  CStringArray found;
  FindFiles(found, dir.path().c_str(), true, nullptr, false);
  EXPECT_EQ(ToVector(found), (std::vector<std::string>{dir.file("a/x.txt")}));
}

TEST(FileUtilityTest, ExpandAndListFolders) {
  zrtest::TempDir dir;
  MkDir(dir.file("d"));
  Touch(dir.file("d/1.avi"));
  Touch(dir.file("d/2.avi"));
  CStringArray paths, out;
  // The old entry shows that ExpandFilesAndFolders clears its output, unlike FindFiles.
  out.Add("stale");
  paths.Add(dir.file("d").c_str());
  // A path that is not a folder is passed on as it is, even if nothing exists there.
  paths.Add("/no/such/file.avi");
  ExpandFilesAndFolders(out, paths, true, nullptr, false);
  EXPECT_EQ(ToVector(out), (std::vector<std::string>{dir.file("d/1.avi"), dir.file("d/2.avi"), "/no/such/file.avi"}));
  // Given a file instead of a folder, the call finds nothing, but it still clears the three
  // earlier entries.
  ListFolderFiles(out, dir.file("d/1.avi").c_str(), true, nullptr, false);
  EXPECT_EQ(out.GetSize(), 0);
  ListFolderFiles(out, dir.file("d").c_str(), false, "*.avi", false);
  EXPECT_EQ(out.GetSize(), 2);
  // Here the mask is the last part of the path, not an argument of its own.
  ListFilesMatching(out, dir.file("d/*.avi").c_str());
  EXPECT_EQ(ToVector(out), (std::vector<std::string>{dir.file("d/1.avi"), dir.file("d/2.avi")}));
}

TEST(FileUtilityTest, VideoTsFolders) {
  zrtest::TempDir dir;
  MkDir(dir.file("disc"));
  MkDir(dir.file("disc/VIDEO_TS"));
  Touch(dir.file("disc/VIDEO_TS/VIDEO_TS.IFO"));
  MkDir(dir.file("lower"));
  // The lower-case names check that the match ignores case even on a file system that does not.
  MkDir(dir.file("lower/video_ts"));
  Touch(dir.file("lower/video_ts/video_ts.ifo"));
  MkDir(dir.file("empty"));
  // ContainsVideoTs takes the parent folder, while IsVideoTsFolder below takes the VIDEO_TS folder
  // itself and refuses both the parent and the IFO file.
  EXPECT_TRUE(ContainsVideoTs(dir.file("disc").c_str()));
  EXPECT_TRUE(ContainsVideoTs(dir.file("lower").c_str()));
  EXPECT_FALSE(ContainsVideoTs(dir.file("empty").c_str()));
  EXPECT_TRUE(IsVideoTsFolder(dir.file("disc/VIDEO_TS").c_str()));
  EXPECT_TRUE(IsVideoTsFolder(dir.file("lower/video_ts").c_str()));
  EXPECT_FALSE(IsVideoTsFolder(dir.file("disc").c_str()));
  EXPECT_FALSE(IsVideoTsFolder(dir.file("disc/VIDEO_TS/VIDEO_TS.IFO").c_str()));
}

TEST(FileUtilityTest, ShortNamesAreTheLongOnes) {
  zrtest::TempDir dir;
  MkDir(dir.file("Long Folder Name"));
  Touch(dir.file("Long Folder Name/Some Movie.avi"));
  SmartPtr<CZRFileUtility> fu = GetFileUtility();
  std::string path = dir.file("Long Folder Name/Some Movie.avi");
  // There are no 8.3 names here, so an existing path comes back unchanged; GetShortPath gives an
  // empty string if the path does not exist.
  EXPECT_STREQ(fu->GetShortName(path.c_str()), path.c_str());
  EXPECT_STREQ(fu->GetShortPath(path.c_str()), path.c_str());
  EXPECT_STREQ(fu->GetShortPath(dir.file("missing/Some Movie.avi").c_str()), "");
}

TEST(FileUtilityTest, CopyFileData) {
  zrtest::TempDir dir;
  std::string data(10000, 'x');
  // Cut to one byte, i * 7 runs through all 256 values, as 7 is odd. NUL and line-end bytes are
  // thus included, and a copy that treated the data as text would be noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  Touch(dir.file("src"), data);
  CFile src(dir.file("src").c_str(), CFile::modeRead);
  CFile dst(dir.file("dst").c_str(), CFile::modeCreate | CFile::modeWrite);
  EXPECT_TRUE(CopyFileData(dst, src));
  // Closed before the file is read back, so that the comparison sees everything that was written.
  dst.Close();
  std::ifstream in(dir.file("dst"), std::ios::binary);
  std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, data);
}

TEST(FileUtilityTest, SpecialFolders) {
  zrtest::HomeScope home;
  SmartPtr<CZRFileUtility> fu = GetFileUtility();
  EXPECT_STREQ(fu->GetMyDocumentsPath(), home.home().c_str());  // no documents folder yet
  MkDir(home.home() + "/Documents");
  // The folder was made after the first call, so the answer must be looked up again and not
  // remembered.
  EXPECT_STREQ(fu->GetMyDocumentsPath(), (home.home() + "/Documents").c_str());
  EXPECT_STREQ(GetAppDataFolder(), (home.home() + "/.config").c_str());
}

}  // namespace

namespace {

using zrtest::DriveScope;
using zrtest::FakeDrives;

TEST(DriveInfoTest, DiscKindsAndCdDrives) {
  zrtest::TempDir dir;
  MkDir(dir.file("dvd"));
  MkDir(dir.file("dvd/VIDEO_TS"));
  Touch(dir.file("dvd/VIDEO_TS/VIDEO_TS.IFO"));
  Touch(dir.file("dvd/track01.cda"));  // a later kind overrides, files accumulate
  MkDir(dir.file("data"));
  FakeDrives drives;
  win32::Volume dvd;
  dvd.root = dir.file("dvd") + "/";
  dvd.device = "/dev/sr0";
  dvd.fsType = "udf";
  dvd.label = "MOVIE";
  dvd.driveType = DRIVE_CDROM;
  win32::Volume empty;
  // A drive without a medium has no mount point, so its device path with a slash serves as the
  // root.
  empty.root = "/dev/sr1/";
  empty.device = "/dev/sr1";
  empty.driveType = DRIVE_CDROM;
  empty.mounted = false;
  win32::Volume data;
  data.root = dir.file("data") + "/";
  data.device = "/dev/sda1";
  data.fsType = "ntfs";
  drives.volumes = {dvd, empty, data};
  // Declared after the volumes it points to, so it is destroyed before them.
  DriveScope scope(&drives);

  CStringArray cds;
  // Must be gone afterwards: GetCdRomDrives replaces the contents of the array.
  cds.Add("stale");
  GetCdRomDrives(cds);
  std::vector<std::string> v = ToVector(cds);
  // Sorted because the test does not depend on the order in which drives are reported.
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v, (std::vector<std::string>{"/dev/sr1/", dvd.root}));

  SmartPtr<CZRFileUtility::CDriveInfo> info = GetFileUtility()->GetDriveInfo(dvd.root.c_str());
  EXPECT_STREQ(info->m_strRoot, dvd.root.c_str());
  EXPECT_STREQ(info->m_strVolumeName, "MOVIE");
  // The disc matches kind 2 through VIDEO_TS.IFO and then kind 3 through the .cda file. The higher
  // kind stays, while the file list keeps both matches in the order of the kinds.
  EXPECT_EQ(info->m_nDiscKind, 3);
  EXPECT_STREQ(info->m_strDiscKindName, "Audio CD");
  EXPECT_EQ(ToVector(info->m_files),
            (std::vector<std::string>{dir.file("dvd/VIDEO_TS/VIDEO_TS.IFO"), dir.file("dvd/track01.cda")}));

  SmartPtr<CZRFileUtility::CDriveInfo> none = GetFileUtility()->GetDriveInfo("/dev/sr1/");
  // Nothing can be matched without a medium, so the kind stays 0, whose name in the table is
  // empty.
  EXPECT_EQ(none->m_nDiscKind, 0);
  EXPECT_STREQ(none->m_strDiscKindName, "");
  EXPECT_EQ(none->m_files.GetSize(), 0);

  // The folder is given without the final slash of the volume's root and must still be matched to
  // it.
  EXPECT_TRUE(IsNtfsVolume(dir.file("data").c_str()));
  EXPECT_FALSE(IsNtfsVolume(dvd.root.c_str()));
  EXPECT_TRUE(IsDirectory("/dev/sr1"));  // the root of a drive without a medium
}

}  // namespace
