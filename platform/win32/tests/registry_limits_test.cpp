// The registry with hives at and beyond its limits: very deep key paths, keys with very many
// values or sub-keys. Hive texts are made here; results are compared with the text form.
#include <windows.h>
#include <winreg.h>

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "registry_internal.h"
#include "zr_test.h"

namespace {

const char kHeader[] = "QEVALINE REGISTRY 1\n# HKEY_CURRENT_USER\n";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// "a\a\...\a", depth names.
std::string Chain(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += i ? "\\a" : "a";
  return s;
}

std::string Numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%05d", prefix, i);
  return buf;
}

std::string DwordLine(const std::string& name, DWORD v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return "\"" + name + "\" = dword " + buf + "\n";
}

// Runs fn on a thread with a small stack, so that code recursing once per level fails there.
void OnSmallStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  auto* arg = const_cast<std::function<void()>*>(&fn);
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* p) -> void* {
                  (*static_cast<std::function<void()>*>(p))();
                  return nullptr;
                },
                arg),
            0);
  pthread_attr_destroy(&attr);
  pthread_join(t, nullptr);
}

int DamagedCopies(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("HKEY_CURRENT_USER.reg.damaged-", 0) == 0) ++n;
  return n;
}

class RegistryLimits : public ::testing::Test {
 protected:
  size_t handlesAtStart = win32::HandleCount();
  void TearDown() override { EXPECT_EQ(win32::HandleCount(), handlesAtStart) << "a key handle was left open"; }
};

// ---- depth ----

TEST_F(RegistryLimits, KeyPathsDeeperThan512LevelsAreRefusedAndMarkTheHiveDamaged) {
  const struct {
    size_t depth;
    bool kept;
  } cases[] = {{1, true}, {512, true}, {513, false}, {20000, false}, {50000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    zrtest::RegistryScope reg;
    const std::string hive = reg.dir() + "/HKEY_CURRENT_USER.reg";
    WriteText(hive, std::string(kHeader) + "\n[Software]\n" + DwordLine("Kept", 1) + "\n[" + Chain(c.depth) +
                        "]\n" + DwordLine("Deep", 2));

    HKEY k = nullptr;
    DWORD v = 0, size = 4;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software", "Kept", RRF_RT_REG_DWORD, nullptr, &v, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, Chain(c.depth).c_str(), "Deep", RRF_RT_REG_DWORD, nullptr, &v, &size),
              c.kept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    // A refused path leaves nothing behind, not even its first levels.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "a", 0, KEY_READ, &k), c.kept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    if (k) RegCloseKey(k);

    // The first write keeps a damaged original beside the hive and writes what was read.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\New", &k), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(DamagedCopies(reg.dir()), c.kept ? 0 : 1);
    std::string expected = kHeader;
    if (c.kept) {
      for (size_t d = 1; d <= c.depth; ++d) expected += "\n[" + Chain(d) + "]\n";
      expected += DwordLine("Deep", 2);
    }
    expected += "\n[Software]\n" + DwordLine("Kept", 1) + "\n[Software\\New]\n";
    EXPECT_EQ(ReadText(hive), expected);
  }
}

TEST_F(RegistryLimits, KeysAreNotCreatedDeeperThan512Levels) {
  zrtest::RegistryScope reg;
  HKEY k = nullptr, deeper = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Chain(512).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyExA(k, "b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
            (LSTATUS)ERROR_BAD_PATHNAME);
  EXPECT_EQ(deeper, nullptr);
  EXPECT_EQ(RegSetValueA(k, "b", REG_SZ, "x", 0), (LSTATUS)ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Chain(513).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper,
                            nullptr),
            (LSTATUS)ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Chain(513).c_str(), 0, KEY_READ, &deeper),
            (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  // What was written reads back clean.
  win32::RegistryResetCache();
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &k), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(DamagedCopies(reg.dir()), 0);
}

// The writer and the tree's destruction take the same stack at any depth (the reader never
// builds such trees, so they are built here in memory).
TEST_F(RegistryLimits, DeepTreesAreWrittenAndDestroyedWithoutRecursion) {
  OnSmallStack([] {
    auto root = std::make_unique<win32::reg::Key>();
    win32::reg::Key* k = root.get();
    for (int i = 0; i < 3000; ++i) k = k->ChildOrCreate("a", nullptr);
    std::string text = win32::reg::FormatHive(*root, "HKEY_CURRENT_USER");
    // One line per level with its whole path: sum of (2d + 3) over d = 1..3000 after the header.
    EXPECT_EQ(text.size(), sizeof kHeader - 1 + 3000u * 3001u + 3u * 3000u);
    win32::reg::Key check;
    EXPECT_FALSE(win32::reg::ParseHive(text, check)) << "deeper than the reader takes";
    size_t depth = 0;
    for (const win32::reg::Key* c = &check; (c = c->Child("A"));) ++depth;
    EXPECT_EQ(depth, win32::reg::kMaxKeyDepth);
    for (int i = 3000; i < 100000; ++i) k = k->ChildOrCreate("a", nullptr);
    root.reset();
  });
}

// ---- many entries ----

TEST_F(RegistryLimits, FiftyThousandValuesLoadWithTheirOrderAndBytes) {
  zrtest::RegistryScope reg;
  const int kCount = 50000;
  // Names in no sorted order, the stored order kept: v49999, v00000, v49998, v00001, ...
  std::vector<std::string> names;
  for (int i = 0; i < kCount / 2; ++i) {
    names.push_back(Numbered("v", kCount - 1 - i));
    names.push_back(Numbered("V", i));
  }
  std::string text = std::string(kHeader) + "\n[Big]\n";
  for (int i = 0; i < kCount; ++i) text += DwordLine(names[i], DWORD(i));
  const std::string hive = reg.dir() + "/HKEY_CURRENT_USER.reg";
  WriteText(hive, text);

  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Big", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, DWORD(kCount));
  // Every value by name, in another case, and in order by index.
  for (int i = 0; i < kCount; ++i) {
    std::string other = names[i];
    other[0] ^= 0x20;
    DWORD v = ~0u, size = 4;
    ASSERT_EQ(RegQueryValueExA(k, other.c_str(), nullptr, nullptr, (BYTE*)&v, &size), ERROR_SUCCESS) << other;
    ASSERT_EQ(v, DWORD(i));
    char name[16];
    DWORD cch = sizeof name;
    ASSERT_EQ(RegEnumValueA(k, DWORD(i), name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(name, names[i]);
  }
  // Two changes that cancel out give the same bytes back.
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(k, "added", 0, REG_DWORD, (const BYTE*)&one, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(k, "ADDED"), ERROR_SUCCESS);
  EXPECT_TRUE(ReadText(hive) == text);
  // A value taken from the middle leaves the others findable.
  ASSERT_EQ(RegDeleteValueA(k, names[kCount / 2].c_str()), ERROR_SUCCESS);
  DWORD v = 0, size = 4;
  ASSERT_EQ(RegQueryValueExA(k, names[kCount - 1].c_str(), nullptr, nullptr, (BYTE*)&v, &size), ERROR_SUCCESS);
  EXPECT_EQ(v, DWORD(kCount - 1));
  ASSERT_EQ(RegQueryValueExA(k, names[kCount / 2 + 1].c_str(), nullptr, nullptr, (BYTE*)&v, &size), ERROR_SUCCESS);
  EXPECT_EQ(v, DWORD(kCount / 2 + 1));
  EXPECT_EQ(RegQueryValueExA(k, names[kCount / 2].c_str(), nullptr, nullptr, nullptr, nullptr),
            (LSTATUS)ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST_F(RegistryLimits, FiftyThousandSubKeysLoadAndEnumerateInNameOrder) {
  zrtest::RegistryScope reg;
  const int kCount = 50000;
  // Written in falling order, one key line each; written back in name order.
  std::string text = kHeader, expected = kHeader;
  for (int i = kCount - 1; i >= 0; --i) text += "\n[Big\\" + Numbered(i % 2 ? "k" : "K", i) + "]\n";
  expected += "\n[Big]\n";
  for (int i = 0; i < kCount; ++i) expected += "\n[Big\\" + Numbered(i % 2 ? "k" : "K", i) + "]\n";
  const std::string hive = reg.dir() + "/HKEY_CURRENT_USER.reg";
  WriteText(hive, text);

  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Big", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, DWORD(kCount));
  for (int i = 0; i < kCount; ++i) {
    char name[16];
    DWORD cch = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(k, DWORD(i), name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(name, Numbered(i % 2 ? "k" : "K", i));
  }
  char name[16];
  DWORD cch = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(k, DWORD(kCount), name, &cch, nullptr, nullptr, nullptr, nullptr),
            (LSTATUS)ERROR_NO_MORE_ITEMS);
  HKEY sub;
  ASSERT_EQ(RegOpenKeyExA(k, "K12344", 0, KEY_READ, &sub), ERROR_SUCCESS);
  RegCloseKey(sub);

  // Enumeration follows changes of the sub-keys.
  ASSERT_EQ(RegDeleteKeyA(k, "K00000"), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyA(k, "a", &sub), ERROR_SUCCESS);
  RegCloseKey(sub);
  cch = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "a");
  cch = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "k00001");
  ASSERT_EQ(RegDeleteKeyA(k, "a"), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyA(k, "K00000", &sub), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(k);
  EXPECT_TRUE(ReadText(hive) == expected);
}

// Later lines for a value of the same name (without regard to case) replace it in its place.
TEST_F(RegistryLimits, RepeatedValueLinesReplaceInPlace) {
  win32::reg::Key root;
  EXPECT_TRUE(win32::reg::ParseHive(std::string(kHeader) + "[K]\n" + DwordLine("b", 1) + DwordLine("A", 2) +
                                        DwordLine("c", 3) + DwordLine("a", 4) + "[k]\n" + DwordLine("B", 5),
                                    root));
  EXPECT_EQ(win32::reg::FormatHive(root, "HKEY_CURRENT_USER"),
            std::string(kHeader) + "\n[K]\n" + DwordLine("B", 5) + DwordLine("a", 4) + DwordLine("c", 3));
}

}  // namespace
