/*
 * Checks how Windows special folder numbers map to folders under the user's home and the XDG
 * locations, and how folder trees are made. The lookup tests replace the home folder first, then
 * compare the paths returned by the narrow and wide calls with the expected ones. A lookup either
 * merely names a folder, requires that it exists, or creates it, depending on the flags, and the
 * tests look at the disk afterwards to see which of these happened. The environment and the
 * configuration file have to be in place before the first lookup that relies on them.
 */
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zr_test.h"

namespace {

// Turns the result into one string, so a test can compare both outcomes with EXPECT_EQ. The buffer
// starts with "untouched" to prove that a failing call clears it and does not merely leave it
// alone.
std::string Special(int csidl, BOOL create = FALSE) {
  char path[MAX_PATH] = "untouched";
  if (!SHGetSpecialFolderPathA(nullptr, path, csidl, create)) {
    EXPECT_STREQ(path, "") << "a failure leaves an empty path";
    return "<missing>";
  }
  return path;
}

TEST(SpecialFolders, FallBackToPlacesUnderHome) {
  zrtest::HomeScope home;
  const std::string h = home.home();
  struct Case {
    int csidl;
    std::string path;
  };
  const Case cases[] = {
      {CSIDL_APPDATA, h + "/.config"},        {CSIDL_LOCAL_APPDATA, h + "/.local/share"},
      {CSIDL_PERSONAL, h},                    {CSIDL_MYMUSIC, h + "/Music"},
      {CSIDL_MYVIDEO, h + "/Videos"},         {CSIDL_MYPICTURES, h + "/Pictures"},
      {CSIDL_DESKTOPDIRECTORY, h + "/Desktop"}, {CSIDL_DESKTOP, h + "/Desktop"},
      {CSIDL_TEMPLATES, h + "/Templates"},    {CSIDL_PROFILE, h},
      {CSIDL_COMMON_APPDATA, "/etc/xdg"},     {CSIDL_PROGRAM_FILES, "/opt"},
      {CSIDL_WINDOWS, "/usr"},                {CSIDL_SYSTEM, "/usr/lib"},
  };
  for (const Case& c : cases) {
    char path[MAX_PATH];
    // CSIDL_FLAG_DONT_VERIFY asks for the name without a check that the folder exists. Otherwise
    // the rows for folders that have not been made would not succeed with their plain path.
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, c.csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path)))
        << c.csidl;
    EXPECT_EQ(std::string(path), c.path) << c.csidl;
  }

  // Missing folders are reported, and made on request.
  EXPECT_EQ(Special(CSIDL_MYVIDEO), "<missing>");
  char path[MAX_PATH];
  // For a missing folder the narrow call returns S_FALSE along with the path. SUCCEEDED() accepts
  // that code, so it does not tell whether the folder exists. The wide call reports E_FAIL in the
  // same situation.
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_MYVIDEO, nullptr, 0, path), S_FALSE);
  EXPECT_EQ(std::string(path), h + "/Videos");
  WCHAR wpath[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYVIDEO, nullptr, 0, wpath), E_FAIL);
  // The lookups so far must not have made the folder; creation is tested from here on.
  EXPECT_FALSE(std::filesystem::exists(h + "/Videos"));

  EXPECT_EQ(Special(CSIDL_MYVIDEO, TRUE), h + "/Videos");
  struct stat st;
  ASSERT_EQ(stat((h + "/Videos").c_str(), &st), 0);
  // A folder made on request is open to its owner alone, with no rights for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_TRUE(std::filesystem::is_directory(h + "/.config"));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, nullptr, 0, wpath), S_OK);
  EXPECT_EQ(std::u16string(wpath), win32::Utf8ToUtf16(h + "/Music"));

  // A number without a mapping gives different codes in the narrow and wide calls. Asking for
  // creation does not help either, as there is no path to create.
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x3B, nullptr, 0, path), E_FAIL) << "a folder this platform has not";
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x3B, nullptr, 0, wpath), E_INVALIDARG);
  EXPECT_EQ(Special(0x3B, TRUE), "<missing>");
}

TEST(SpecialFolders, FollowXdgVariablesAndUserDirs) {
  zrtest::HomeScope home;
  const std::string h = home.home();
  zrtest::EnvVarScope config("XDG_CONFIG_HOME", (h + "/cfg").c_str());
  // A relative path in this variable is ignored, so the local data folder stays at its default
  // under the home folder.
  zrtest::EnvVarScope data("XDG_DATA_HOME", "relative/ignored");
  // The relative first entry is skipped, and the first absolute one, /etc/first, is the answer.
  zrtest::EnvVarScope dirs("XDG_CONFIG_DIRS", "relative:/etc/first:/etc/second");
  std::filesystem::create_directories(h + "/cfg");
  // The lines cover different forms: $HOME and ${HOME}, an escaped quote, a relative path that
  // does not count, leading spaces, a slash at the end, and the home folder itself. The temporary
  // stream is closed at the end of the statement, so the file is complete before the first lookup.
  std::ofstream(h + "/cfg/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                              "XDG_MUSIC_DIR=\"/srv/m\\\"usic\"\n"
                                              "XDG_VIDEOS_DIR=\"Filme\"\n"
                                              "  XDG_PICTURES_DIR=\"${HOME}/Bilder/\"\n"
                                              "XDG_DESKTOP_DIR=\"$HOME/\"\n";
  struct Case {
    int csidl;
    std::string path;
  };
  const Case cases[] = {
      {CSIDL_APPDATA, h + "/cfg"},
      {CSIDL_LOCAL_APPDATA, h + "/.local/share"},
      {CSIDL_COMMON_APPDATA, "/etc/first"},
      {CSIDL_PERSONAL, h},  // while that folder is missing
      {CSIDL_MYMUSIC, "/srv/m\"usic"},
      {CSIDL_MYVIDEO, h + "/Videos"},  // a relative entry does not count
      {CSIDL_MYPICTURES, h + "/Bilder"},
      {CSIDL_DESKTOPDIRECTORY, h},
      {CSIDL_TEMPLATES, h + "/Templates"},
  };
  for (const Case& c : cases) {
    char path[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, c.csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, path)));
    EXPECT_EQ(std::string(path), c.path) << c.csidl;
  }
  EXPECT_EQ(Special(CSIDL_DESKTOPDIRECTORY), h) << "the home folder exists";
  // Once the folder named in the configuration exists, it takes the place of the home folder as
  // the answer, with no other change. The lookup therefore has to check the disk again.
  std::filesystem::create_directories(h + "/Dokumente");
  EXPECT_EQ(Special(CSIDL_PERSONAL), h + "/Dokumente");
}

// The documents folder is the home folder while it does not exist: asked with or without
// creating, nothing is made and the answer is a folder of the user's own.
TEST(SpecialFolders, DocumentsAreTheHomeFolderWhileMissing) {
  zrtest::HomeScope home;
  const std::string h = home.home();
  EXPECT_EQ(Special(CSIDL_PERSONAL), h);
  EXPECT_EQ(Special(CSIDL_PERSONAL, TRUE), h);
  char path[MAX_PATH];
  // S_OK and not S_FALSE: the fallback is a folder that exists, so the request counts as fully met
  // and CSIDL_FLAG_CREATE has nothing to make.
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::string(path), h);
  WCHAR wpath[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYDOCUMENTS, nullptr, 0, wpath), S_OK);
  EXPECT_EQ(std::u16string(wpath), win32::Utf8ToUtf16(h));
  EXPECT_FALSE(std::filesystem::exists(h + "/Documents"));
  // Made by hand, the folder becomes the answer at the next lookup.
  std::filesystem::create_directories(h + "/Documents");
  EXPECT_EQ(Special(CSIDL_PERSONAL), h + "/Documents");
}

TEST(SpecialFolders, CreateDirectoryTree) {
  zrtest::TempDir dir;
  // None of the three levels exists yet, so the call has to make the parents as well, unlike
  // CreateDirectoryA. A second call reports that the folder is there already.
  const std::string deep = dir.file("a/b/c");
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, deep.c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, deep.c_str(), nullptr), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, "relative/x", nullptr), ERROR_BAD_PATHNAME);
  // A plain file stands where a parent folder is needed, so the path cannot be completed.
  std::ofstream(dir.file("file")) << "";
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, dir.file("file/x").c_str(), nullptr), ERROR_PATH_NOT_FOUND);
  // The last component alone has MAX_PATH characters, so the whole is over the limit however short
  // the temporary folder's name is.
  std::string tooLong = dir.path() + "/" + std::string(MAX_PATH, 'x');
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, tooLong.c_str(), nullptr), ERROR_FILENAME_EXCED_RANGE);
  // The wide call takes a backslash as separator and makes both "w" and the folder below it. On
  // disk the name ü has to be the UTF-8 bytes C3 BC.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, win32::Utf8ToUtf16(dir.file("w\\\u00FC")).c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("w/\xC3\xBC")));
}

}  // namespace
