/*
 * Checks how settings blobs and strings are kept in the registry or in an INI file, and how
 * damaged data is refused. A blob test fills the blob's memory file through a storing CArchive,
 * closes the archive to flush its buffer, calls Write, then inspects the raw value or reads it
 * into a blob again. The stored value is a 4-byte little-endian CRC-32 followed by the archive
 * bytes, and Read fails when the two disagree. The profile calls of CZRRegistryManager need
 * application names for the registry, while SetIniFileName redirects them to a file.
 */
#include "storage/registry_blob.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_budget.h"
#include "zr_test.h"

namespace {

const char kCompany[] = "Qeva Solutions, Inc.";
const char kProduct[] = "Qevaline Mobile (3.0)";
const char kSection[] = "Settings";
const char kEntry[] = "Options";

class RegistryBlobTest : public ::testing::Test {
 protected:
  void SetUp() override { CZRRegistryManager::SetAppRegistryNames(kCompany, kProduct); }
  // The names are static state and would outlive the test. The INI tests further down assert that
  // no registry key name is set.
  void TearDown() override { CZRRegistryManager::SetAppRegistryNames(nullptr, nullptr); }

  static std::string SectionPath() {
    return std::string("Software\\") + kCompany + "\\" + kProduct + "\\" + kSection;
  }
  // The raw value as the registry holds it; false when it is not there.
  static bool ReadRaw(std::vector<BYTE>* bytes, DWORD* type = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SectionPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD t = 0, size = 0;
    // The first query passes no buffer and only reports the size; the second fetches that many
    // bytes.
    bool ok = RegQueryValueExA(key, kEntry, nullptr, &t, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
      bytes->assign(size, 0);
      ok = RegQueryValueExA(key, kEntry, nullptr, &t, bytes->data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (type) *type = t;
    return ok;
  }
  static void WriteRaw(const std::vector<BYTE>& bytes) {
    CZRRegistryManager manager;
    // ASSERT_TRUE returns from this helper only, so after a failed write the calling test records
    // the failure but carries on.
    ASSERT_TRUE(manager.WriteProfileBinary(kSection, kEntry, bytes.data(), UINT(bytes.size())));
  }

  zrtest::RegistryScope registry_;
};

TEST(Crc32Test, MatchesZlib) {
  // The last input starts with a zero byte, hence its explicit length of 3; built from the literal
  // alone, the string would end before its first character.
  const std::vector<std::string> cases = {"", "a", "123456789", std::string(1000, '\xA5'),
                                          std::string("\x00\xFF\x10", 3)};
  for (const auto& text : cases) {
    CZRCrc32 crc;
    crc.Update(text.data(), UINT(text.size()));
    uLong reference = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
    EXPECT_EQ(crc.GetValue(), DWORD(reference)) << text.size();
  }
  CZRCrc32 check;
  check.Update("123456789", 9);
  EXPECT_EQ(check.GetValue(), 0xCBF43926u);
}

TEST(Crc32Test, UpdateContinuesAcrossCalls) {
  CZRCrc32 crc;
  crc.Update("12345", 5);
  crc.Update("6789", 4);
  // Feeding 5 and then 4 bytes must equal one call with all 9, so GetValue's final form must not
  // depend on how the input was split.
  EXPECT_EQ(crc.GetValue(), 0xCBF43926u);
}

TEST_F(RegistryBlobTest, EmptyArchiveIsFourZeroBytes) {
  {
    CZRRegistryBlob blob;
    CArchive ar(&blob.GetFile(), CArchive::store, 4096);
    ar.Close();
    ASSERT_TRUE(blob.Write(kSection, kEntry));
    // GetLength counts the archive bytes without the checksum, so it is 0 here although the stored
    // value has 4 bytes.
    EXPECT_EQ(blob.GetLength(), 0u);
  }
  std::vector<BYTE> raw;
  DWORD type = 0;
  ASSERT_TRUE(ReadRaw(&raw, &type));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(raw, std::vector<BYTE>({0, 0, 0, 0}));

  CZRRegistryBlob blob;
  ASSERT_TRUE(blob.Read(kSection, kEntry));
  EXPECT_EQ(blob.GetFile().GetLength(), 0u);
}

TEST_F(RegistryBlobTest, StoredValueGoldenBytesAndRoundTrip) {
  {
    CZRRegistryBlob blob;
    CArchive ar(&blob.GetFile(), CArchive::store, 4096);
    ar << CString("QV");
    ar << int(0x01020304);
    ar.Close();
    ASSERT_TRUE(blob.Write(kSection, kEntry));
  }
  std::vector<BYTE> raw;
  ASSERT_TRUE(ReadRaw(&raw));
  // The string is written as a length byte 2 and its letters, the int with its low byte first.
  // That makes 7 bytes, and 11 in the registry with the checksum.
  const std::vector<BYTE> body = {0x02, 'Q', 'V', 0x04, 0x03, 0x02, 0x01};
  uLong crc = crc32(0L, body.data(), uInt(body.size()));
  // BYTE() keeps the low 8 bits of each shifted value, which puts the lowest checksum byte first.
  std::vector<BYTE> golden = {BYTE(crc), BYTE(crc >> 8), BYTE(crc >> 16), BYTE(crc >> 24)};
  golden.insert(golden.end(), body.begin(), body.end());
  EXPECT_EQ(raw, golden);

  CZRRegistryBlob blob;
  ASSERT_TRUE(blob.Read(kSection, kEntry));
  EXPECT_EQ(blob.GetLength(), 7u);
  CArchive ar(&blob.GetFile(), CArchive::load, 4096);
  CString signature;
  int value = 0;
  ar >> signature >> value;
  EXPECT_STREQ(signature, "QV");
  EXPECT_EQ(value, 0x01020304);
}

TEST_F(RegistryBlobTest, CrcIsStoredLittleEndian) {
  // Four bytes whose CRC-32 is exactly 1 are not needed: check the order with a value whose
  // checksum we know, the bytes "123456789" (0xCBF43926).
  std::vector<BYTE> raw = {0x26, 0x39, 0xF4, 0xCB, '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  WriteRaw(raw);
  CZRRegistryBlob blob;
  EXPECT_TRUE(blob.Read(kSection, kEntry));
  // The two swaps turn the checksum into CB F4 39 26, the same number in big-endian order, which
  // Read must refuse.
  std::swap(raw[0], raw[3]);
  std::swap(raw[1], raw[2]);
  WriteRaw(raw);
  EXPECT_FALSE(blob.Read(kSection, kEntry));
}

TEST_F(RegistryBlobTest, DamagedValuesAreRefused) {
  {
    CZRRegistryBlob blob;
    CArchive ar(&blob.GetFile(), CArchive::store, 4096);
    ar << CString("some settings text");
    ar.Close();
    ASSERT_TRUE(blob.Write(kSection, kEntry));
  }
  std::vector<BYTE> good;
  ASSERT_TRUE(ReadRaw(&good));
  // Every single flipped bit anywhere in the value is caught.
  for (size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<BYTE> bad = good;
      bad[i] ^= BYTE(1 << bit);
      WriteRaw(bad);
      CZRRegistryBlob blob;
      EXPECT_FALSE(blob.Read(kSection, kEntry)) << i << ":" << bit;
      EXPECT_EQ(blob.GetFile().GetLength(), 0u);
    }
  }
  // These prefixes are shorter than the 4-byte checksum itself, so there is nothing complete to
  // compare.
  for (size_t n : {0u, 1u, 3u}) {
    WriteRaw(std::vector<BYTE>(good.begin(), good.begin() + n));
    CZRRegistryBlob blob;
    EXPECT_FALSE(blob.Read(kSection, kEntry)) << n;
  }
}

TEST_F(RegistryBlobTest, MissingValueCreatesKeysButFails) {
  CZRRegistryBlob blob;
  EXPECT_FALSE(blob.Read(kSection, kEntry));
  HKEY key = nullptr;
  // RegOpenKeyExA does not create keys, so its success shows that the failed Read left the
  // section's key path behind.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SectionPath().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryBlobTest, ArchiveNeverReadsPastTheValue) {
  // A consistent checksum over an archive that claims more than it holds: the loading archive
  // stops at the value's end with an exception instead of reading beyond it.
  const std::vector<std::vector<BYTE>> bodies = {
      {0x10, 'a', 'b'},                          // text of 16 characters, 2 present
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // 4-byte length cut short
      {0xFF, 0x00, 0x10, 'x'},                   // 2-byte length 4096
      {0x01, 0x02},                              // an int of 4 bytes with 2 present
  };
  for (const auto& body : bodies) {
    // The checksum is computed over the malformed body itself, so Read accepts the value and the
    // error has to surface while the archive is loading.
    uLong crc = crc32(0L, body.data(), uInt(body.size()));
    std::vector<BYTE> raw = {BYTE(crc), BYTE(crc >> 8), BYTE(crc >> 16), BYTE(crc >> 24)};
    raw.insert(raw.end(), body.begin(), body.end());
    WriteRaw(raw);
    CZRRegistryBlob blob;
    ASSERT_TRUE(blob.Read(kSection, kEntry));
    CArchive ar(&blob.GetFile(), CArchive::load, 4096);
    bool threw = false;
    try {
      // Size selects the type to load: only the int case has 2 bytes, the others have 3, 7 and 4.
      // A new text case of 2 bytes would wrongly take this branch.
      if (body.size() == 2) {
        int v;
        ar >> v;
      } else {
        CString s;
        ar >> s;
      }
    } catch (CArchiveException* e) {
      threw = true;
      e->Delete();
    }
    EXPECT_TRUE(threw) << body.size();
  }
}

TEST_F(RegistryBlobTest, WithoutRegistryKeyNameEverythingFails) {
  CZRRegistryManager::SetAppRegistryNames(nullptr, nullptr);
  CZRRegistryBlob blob;
  EXPECT_FALSE(blob.Write(kSection, kEntry));
  EXPECT_FALSE(blob.Read(kSection, kEntry));
  CZRRegistryManager manager;
  EXPECT_FALSE(manager.WriteProfileString(kSection, "a", "b"));
  EXPECT_STREQ(manager.GetProfileString(kSection, "a", "dflt"), "dflt");
}

TEST_F(RegistryBlobTest, ProfileStrings) {
  CZRRegistryManager manager;
  EXPECT_TRUE(manager.WriteProfileString(kSection, "Name", "value one"));
  EXPECT_STREQ(manager.GetProfileString(kSection, "Name", "x"), "value one");
  EXPECT_STREQ(manager.GetProfileString(kSection, "Missing", "x"), "x");
  EXPECT_TRUE(manager.WriteProfileString(kSection, "Name", nullptr));
  EXPECT_STREQ(manager.GetProfileString(kSection, "Name", "gone"), "gone");
  EXPECT_TRUE(manager.WriteProfileString(kSection, "Other", "v"));
  // A null entry removes the whole section although "Other" is still in it, so the key can no
  // longer be opened.
  EXPECT_TRUE(manager.WriteProfileString(kSection, nullptr, nullptr));
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, SectionPath().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // A binary value is read whatever its type.
  EXPECT_TRUE(manager.WriteProfileString(kSection, "Text", "abc"));
  BYTE* bytes = nullptr;
  UINT count = 0;
  ASSERT_TRUE(manager.GetProfileBinary(kSection, "Text", &bytes, &count));
  // The string is stored with its terminating zero, so three letters count as 4 bytes.
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
  // The buffer belongs to the caller and is released with delete[]. The failing call below must
  // reset the pointer to null, so the stale address does not linger.
  delete[] bytes;
  EXPECT_FALSE(manager.GetProfileBinary(kSection, "Nothing", &bytes, &count));
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(ProfileBinaryTextTest, Encoding) {
  const BYTE one[] = {0x5A};
  // Each byte becomes two letters counted from 'A', low half first: 0x5A gives 10, 'K', and then
  // 5, 'F'.
  EXPECT_STREQ(CZRRegistryManager::EncodeProfileBinaryText(one, 1), "KF");
  const BYTE three[] = {0x00, 0xFF, 0x12};
  CString text = CZRRegistryManager::EncodeProfileBinaryText(three, 3);
  EXPECT_EQ(text.GetLength(), 6);
  CByteArray back;
  // The seventh letter has no partner and is dropped, leaving the three bytes.
  CZRRegistryManager::DecodeProfileBinaryText(text + "Q", back);  // seven letters
  ASSERT_EQ(back.GetSize(), 3);
  EXPECT_EQ(back[0], 0x00);
  EXPECT_EQ(back[1], 0xFF);
  EXPECT_EQ(back[2], 0x12);
}

TEST(ProfileBinaryTextTest, LongTextsDecodeInLinearTime) {
  // 16 MB of letters: 8 MB of bytes, each byte 0x5A ('K', 'F').
  std::string text;
  text.reserve(16u << 20);
  for (int i = 0; i < (8 << 20); ++i) text += "KF";
  // The size is checked before any element is read, and only every 4099th byte is compared, so
  // nearly all the work measured is the decoding. A decoder whose cost per letter grew with the
  // length of the text would overrun the budget.
  EXPECT_TRUE(fwtest::FinishesWithinCpuBudget(20, [&] {
    CByteArray bytes;
    CZRRegistryManager::DecodeProfileBinaryText(text.c_str(), bytes);
    if (bytes.GetSize() != (8 << 20)) return false;
    for (INT_PTR i = 0; i < bytes.GetSize(); i += 4099)
      if (bytes[i] != 0x5A) return false;
    return true;
  }));
}

TEST(ArchiveTextTest, LengthPrefixAt254And255) {
  struct Case {
    int length;
    std::vector<BYTE> prefix;
  } cases[] = {{254, {0xFE}}, {255, {0xFF, 0xFF, 0x00}}, {0, {0x00}}};
  // A length of 254 is the largest that fits the single byte, because 0xFF marks a 2-byte
  // little-endian length after it: 255 becomes FF, FF 00. The files are therefore 255, 258 and 1
  // bytes long.
  for (const auto& c : cases) {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store, 4096);
      ar << CString('x', c.length);
      ar.Close();
    }
    ASSERT_EQ(file.GetLength(), c.prefix.size() + size_t(c.length));
    BYTE* data = file.Detach();
    EXPECT_EQ(std::vector<BYTE>(data, data + c.prefix.size()), c.prefix) << c.length;
    free(data);
  }
}

}  // namespace

namespace {

TEST_F(RegistryBlobTest, ReadThenWriteOnOneBlob) {
  {
    CZRRegistryBlob blob;
    CArchive ar(&blob.GetFile(), CArchive::store, 4096);
    ar << int(7);
    ar.Close();
    ASSERT_TRUE(blob.Write(kSection, kEntry));
  }
  CZRRegistryBlob blob;
  ASSERT_TRUE(blob.Read(kSection, kEntry));
  // Writing the bytes just read stores them again, unchanged.
  ASSERT_TRUE(blob.Write(kSection, "Copy"));
  // Write does not add the checksum to the blob's own content, so the length is still that of one
  // int.
  EXPECT_EQ(blob.GetLength(), 4u);
  ASSERT_TRUE(blob.Read(kSection, "Copy"));
  {
    CArchive ar(&blob.GetFile(), CArchive::load, 4096);
    int v = 0;
    ar >> v;
    EXPECT_EQ(v, 7);
  }
  // A failed read leaves an empty file that a storing archive can fill.
  EXPECT_FALSE(blob.Read(kSection, "Missing"));
  EXPECT_EQ(blob.GetFile().GetLength(), 0u);
  {
    CArchive ar(&blob.GetFile(), CArchive::store, 4096);
    ar << int(9);
    ar.Close();
  }
  EXPECT_TRUE(blob.Write(kSection, "Nine"));
  EXPECT_TRUE(blob.Read(kSection, "Nine"));
  // Read replaces the blob's previous content instead of adding to it, so the length is 4, not 8.
  EXPECT_EQ(blob.GetLength(), 4u);
}

}  // namespace

namespace {

// ---- the INI back end ----

std::string FileText(const std::string& path) {
  // Binary mode matters here because the expected texts spell out "\r\n".
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<BYTE> Bytes(const BYTE* data, UINT count) { return std::vector<BYTE>(data, data + count); }

class IniBackEndTest : public ::testing::Test {
 protected:
  void SetUp() override { manager_.SetIniFileName(ini_.c_str()); }

  zrtest::RegistryScope registry_;  // must stay untouched
  zrtest::TempDir dir_;
  // The initializer calls dir_, so dir_ has to stay declared above this member; SetUp runs once
  // all of them are built.
  std::string ini_ = dir_.file("settings.ini");
  CZRRegistryManager manager_;
};

TEST_F(IniBackEndTest, WritesTheIniFileInsteadOfTheRegistry) {
  // No registry key name is set: the INI file needs none.
  ASSERT_TRUE(CZRRegistryManager::GetAppRegistryKeyName().IsEmpty());
  EXPECT_STREQ(manager_.GetIniFileName(), ini_.c_str());
  const BYTE blob[] = {0x5A, 0x00, 0xFF};
  ASSERT_TRUE(manager_.WriteProfileString("Settings", "Name", "value one"));
  ASSERT_TRUE(manager_.WriteProfileBinary("Settings", "Blob", blob, 3));
  ASSERT_TRUE(manager_.WriteProfileString("Other", "x", "1"));
  // The bytes 5A 00 FF become KF, AA and PP. Entries keep the order in which they were written,
  // and a blank line separates a new section from the one before.
  EXPECT_EQ(FileText(ini_), "[Settings]\r\nName=value one\r\nBlob=KFAAPP\r\n\r\n[Other]\r\nx=1\r\n");

  // Section and entry names match regardless of case.
  EXPECT_STREQ(manager_.GetProfileString("settings", "NAME", "d"), "value one");
  EXPECT_STREQ(manager_.GetProfileString("Settings", "Missing", "d"), "d");
  EXPECT_STREQ(manager_.GetProfileString("Settings", "Missing"), "");
  BYTE* bytes = nullptr;
  UINT count = 0;
  ASSERT_TRUE(manager_.GetProfileBinary("Settings", "Blob", &bytes, &count));
  EXPECT_EQ(Bytes(bytes, count), std::vector<BYTE>({0x5A, 0x00, 0xFF}));
  delete[] bytes;

  // Null entry deletes the section, null value the entry.
  ASSERT_TRUE(manager_.WriteProfileString("Settings", "Name", nullptr));
  ASSERT_TRUE(manager_.WriteProfileString("Other", nullptr, nullptr));
  // Removing the last section leaves the blank line that separated it from the first.
  EXPECT_EQ(FileText(ini_), "[Settings]\r\nBlob=KFAAPP\r\n\r\n");

  // The registry folder holds no hive: nothing went there.
  DIR* d = opendir(registry_.dir().c_str());
  ASSERT_NE(d, nullptr);
  // Only "." and ".." are left out of the count, so even a hidden file would fail the test.
  int entries = 0;
  while (dirent* e = readdir(d)) entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
  closedir(d);
  EXPECT_EQ(entries, 0);
}

TEST_F(IniBackEndTest, BinaryTextsThatDoNotDecodeWhole) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // first read. Its bare "\n" line ends must be accepted too.
  std::ofstream(ini_, std::ios::binary) << "[S]\nEmpty=\nOdd=KFAAPPQ\nOne=K\n";
  struct Case {
    const char* entry;
    BOOL ok;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"Empty", FALSE, {}},
      {"Missing", FALSE, {}},
      {"Odd", TRUE, {0x5A, 0x00, 0xFF}},  // the odd last letter is ignored
      {"One", TRUE, {}},
  };
  for (const Case& c : cases) {
    // Neither 1 nor 99 can pass for a result, so a failing call is seen to overwrite both outputs.
    BYTE* bytes = reinterpret_cast<BYTE*>(1);
    UINT count = 99;
    EXPECT_EQ(manager_.GetProfileBinary("S", c.entry, &bytes, &count), c.ok) << c.entry;
    if (c.ok) {
      // "One" succeeds with no bytes, since a single letter forms no pair; its buffer is still
      // released below.
      EXPECT_EQ(Bytes(bytes, count), c.bytes) << c.entry;
      delete[] bytes;
    } else {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(count, 0u);
    }
  }
  // An empty binary value is written as an empty text, which then reads as missing.
  ASSERT_TRUE(manager_.WriteProfileBinary("S", "None", nullptr, 0));
  // The entry exists, so the string read returns its empty text and not the default, while the
  // binary read below treats the same entry as a failure.
  EXPECT_STREQ(manager_.GetProfileString("S", "None", "d"), "");
  BYTE* bytes = nullptr;
  UINT count = 0;
  EXPECT_FALSE(manager_.GetProfileBinary("S", "None", &bytes, &count));
}

TEST_F(IniBackEndTest, LongTextsAreCutTo4095Characters) {
  const std::string longText(5000, 'q');
  ASSERT_TRUE(manager_.WriteProfileString("S", "Long", longText.c_str()));
  CString back = manager_.GetProfileString("S", "Long");
  EXPECT_EQ(back.GetLength(), 4095);
  // Binary values are read whole: 2047, 2048 and 5000 bytes need 4094, 4096 and 10000 letters.
  for (UINT size : {2047u, 2048u, 5000u}) {
    std::vector<BYTE> data(size);
    for (UINT i = 0; i < size; ++i) data[i] = BYTE(i * 7);
    ASSERT_TRUE(manager_.WriteProfileBinary("S", "Big", data.data(), size));
    // 2047 bytes make 4094 letters, which a string read returns whole, but 2048 make 4096, one
    // more than its limit. The binary read that follows must not be bound by that limit.
    EXPECT_EQ(manager_.GetProfileString("S", "Big").GetLength(), size < 2048 ? int(2 * size) : 4095);
    BYTE* bytes = nullptr;
    UINT count = 0;
    ASSERT_TRUE(manager_.GetProfileBinary("S", "Big", &bytes, &count));
    EXPECT_EQ(Bytes(bytes, count), data) << size;
    delete[] bytes;
  }
}

TEST_F(IniBackEndTest, RefusedTextsFail) {
  EXPECT_FALSE(manager_.WriteProfileString("S", "Key", "two\nlines"));
  EXPECT_FALSE(manager_.WriteProfileString(nullptr, "Key", "v"));
  // Getting the default back shows that the refused write left no partial value, such as "two",
  // under the entry.
  EXPECT_STREQ(manager_.GetProfileString("S", "Key", "d"), "d");
}

TEST(IniBackEndFolderTest, NameWithoutFolderLivesInTheProfileFolder) {
  zrtest::HomeScope home;
  CZRRegistryManager manager;
  manager.SetIniFileName("Qeva.ini");
  ASSERT_TRUE(manager.WriteProfileString("S", "k", "v"));
  EXPECT_EQ(FileText(home.home() + "/.config/qevaline/Qeva.ini"), "[S]\r\nk=v\r\n");
  // Back to the registry: without a registry key name every call fails again.
  manager.SetIniFileName(nullptr);
  // This test has no fixture that sets application names, so the registry back end has no key to
  // write under.
  EXPECT_FALSE(manager.WriteProfileString("S", "k", "v"));
}

}  // namespace
