// Compound files against libgsf's own reader and writer, and the bytes of a small file.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-impl.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstdio>

#include "storage_test_support.h"

using namespace stgtest;

namespace {

constexpr CLSID kClass = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
constexpr guint8 kClassBytes[16] = {0x3D, 0x2C, 0x1B, 0x0A, 0x5F, 0x4E, 0x71, 0x60,
                                    0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// Lists a file as libgsf reads it: one line per element, "path" for storages and
// "path=contents" for streams, children in libgsf's order; "[class]" marks storages with kClass.
void Walk(GsfInfile* in, const std::string& prefix, std::vector<std::string>* out) {
  int n = gsf_infile_num_children(in);
  for (int i = 0; i < n; ++i) {
    GsfInput* child = gsf_infile_child_by_index(in, i);
    ASSERT_NE(child, nullptr);
    std::string path = prefix + gsf_infile_name_by_index(in, i);
    if (gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      guint8 clsid[16];
      bool marked = gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child), clsid) &&
                    std::memcmp(clsid, kClassBytes, 16) == 0;
      out->push_back(path + (marked ? " [class]" : ""));
      Walk(GSF_INFILE(child), path + "/", out);
    } else {
      gsf_off_t size = gsf_input_size(child);
      std::string bytes(size_t(size), '\0');
      if (size > 0) {
        EXPECT_NE(gsf_input_read(child, size_t(size), reinterpret_cast<guint8*>(bytes.data())), nullptr);
      }
      out->push_back(path + "=" + (bytes.size() > 40 ? "<" + std::to_string(bytes.size()) + " bytes>" : bytes));
      if (bytes.size() > 40) {
        EXPECT_EQ(bytes, SampleData());
      }
    }
    g_object_unref(child);
  }
}

std::vector<std::string> ReadWithGsf(const std::string& path) {
  std::vector<std::string> out;
  GError* err = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &err);
  EXPECT_NE(input, nullptr);
  if (!input) return out;
  GsfInfile* infile = gsf_infile_msole_new(input, &err);
  g_object_unref(input);
  EXPECT_NE(infile, nullptr);
  if (!infile) return out;
  Walk(infile, "", &out);
  g_object_unref(infile);
  if (err) g_error_free(err);
  return out;
}

TEST(StorageInterop, LibgsfReadsOurFiles) {
  zrtest::TempDir dir;
  const std::string path = dir.file("ours.stg");
  MakeSample(path);
  {
    Ref<IStorage> root, sub;
    ASSERT_EQ(Open(path, kRW, &root), S_OK);
    ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, sub.Out()), S_OK);
    ASSERT_EQ(sub->SetClass(kClass), S_OK);
    PutStream(root.get(), "\x05SummaryInformation", "props");
  }
  std::vector<std::string> listed = ReadWithGsf(path);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"\x05SummaryInformation=props", "Alpha=first", "Data=<5000 bytes>",
                                              "Sub [class]", "Sub/Deeper", "Sub/Deeper/Leaf=", "Sub/Inner=inner bytes"}));
}

TEST(StorageInterop, WeReadLibgsfFiles) {
  zrtest::TempDir dir;
  const std::string path = dir.file("theirs.stg");
  {
    GError* err = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &err);
    ASSERT_NE(sink, nullptr);
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    g_object_unref(sink);
    auto put = [](GsfOutfile* parent, const char* name, const std::string& bytes) {
      GsfOutput* s = gsf_outfile_new_child(parent, name, FALSE);
      if (!bytes.empty()) gsf_output_write(s, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
      gsf_output_close(s);
      g_object_unref(s);
    };
    put(root, "Small", "tiny");
    put(root, "Big", SampleData());  // beyond the small-block limit of 4096 bytes
    GsfOutput* folder = gsf_outfile_new_child(root, "Folder", TRUE);
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(folder), kClassBytes);
    GDateTime* when = g_date_time_new_utc(2024, 5, 6, 7, 8, 9);
    gsf_output_set_modtime(folder, when);
    g_date_time_unref(when);
    put(GSF_OUTFILE(folder), "\x01" "CompObj", std::string("\0\1\2", 3));
    gsf_output_close(folder);
    g_object_unref(folder);
    ASSERT_TRUE(gsf_output_close(GSF_OUTPUT(root)));
    g_object_unref(root);
  }
  EXPECT_EQ(StgIsStorageFile(W(path).c_str()), S_OK);
  Ref<IStorage> root, folder;
  ASSERT_EQ(Open(path, kRead, &root), S_OK);
  EXPECT_EQ(List(root.get()), (std::vector<std::string>{"Big:2", "Small:2", "Folder:1"}));
  EXPECT_EQ(GetStream(root.get(), "small"), "tiny");
  EXPECT_EQ(GetStream(root.get(), "Big"), SampleData());
  ASSERT_EQ(root->OpenStorage(u"FOLDER", nullptr, kRead, nullptr, 0, folder.Out()), S_OK);
  EXPECT_EQ(GetStream(folder.get(), "\x01" "CompObj"), std::string("\0\1\2", 3));
  STATSTG st;
  ASSERT_EQ(folder->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_TRUE(IsEqualCLSID(st.clsid, kClass));
  SYSTEMTIME t;
  ASSERT_TRUE(FileTimeToSystemTime(&st.mtime, &t));
  EXPECT_EQ(t.wYear, 2024);
  EXPECT_EQ(t.wMonth, 5);
  EXPECT_EQ(t.wDay, 6);
  EXPECT_EQ(t.wHour, 7);
  EXPECT_EQ(t.wMinute, 8);
  EXPECT_EQ(t.wSecond, 9);
}

TEST(StorageInterop, ReleasingADirectStreamWritesTheFile) {
  zrtest::TempDir dir;
  const std::string path = dir.file("direct.stg");
  Ref<IStorage> root, files;
  ASSERT_EQ(Create(path, kCreate, &root), S_OK);
  ASSERT_EQ(root->CreateStorage(u"FILES", kRW, 0, 0, files.Out()), S_OK);
  EXPECT_EQ(ReadWithGsf(path), std::vector<std::string>{});  // the storage is still open
  files.Reset();
  EXPECT_EQ(ReadWithGsf(path), std::vector<std::string>{"FILES"});
  ASSERT_EQ(root->OpenStorage(u"FILES", nullptr, kRW, nullptr, 0, files.Out()), S_OK);
  PutStream(files.get(), "one", "1");  // the stream is released at once
  EXPECT_EQ(ReadWithGsf(path), (std::vector<std::string>{"FILES", "FILES/one=1"}));
}

// A file with the single stream "A" holding "hi": the header, and the directory with the root
// entry and the stream entry (512-byte sectors; sector 0 the mini stream, 1 the mini FAT, 2 the
// directory, 3 the FAT).
TEST(StorageInterop, BytesOfASmallFile) {
  zrtest::TempDir dir;
  const std::string path = dir.file("small.stg");
  {
    Ref<IStorage> root;
    ASSERT_EQ(Create(path, kCreate, &root), S_OK);
    PutStream(root.get(), "A", "hi");
  }
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 5u * 512);
  EXPECT_EQ(Hex(bytes.substr(0, 0x50)),
            "d0cf11e0a1b11ae1"                  // signature
            "00000000000000000000000000000000"  // class
            "3e000300feff0900"                  // minor 0x3e, major 3, byte order, sector shift 9
            "0600000000000000"                  // mini sector shift 6, reserved
            "00000000"                          // directory sectors (0 in version 3)
            "01000000"                          // FAT sectors
            "02000000"                          // first directory sector
            "00000000"                          // transaction signature
            "00100000"                          // mini stream cutoff 4096
            "01000000"                          // first mini FAT sector
            "01000000"                          // mini FAT sectors
            "feffffff"                          // first DIFAT sector: none
            "00000000"                          // DIFAT sectors
            "03000000");                        // the FAT is sector 3
  const std::string directory = bytes.substr(512 + 2 * 512, 256);
  EXPECT_EQ(Hex(directory.substr(0, 128)),
            "52006f006f007400200045006e007400720079000000000000000000000000000000000000000000"
            "000000000000000000000000000000000000000000000000"  // "Root Entry"
            "1600"                                               // name length with terminator
            "05" "01"                                            // root, black
            "ffffffff" "ffffffff" "01000000"                     // no siblings; child entry 1
            "00000000000000000000000000000000"                   // class
            "00000000" "0000000000000000" "0000000000000000"     // state bits, times
            "00000000" "40000000" "00000000");                   // mini stream at 0, 64 bytes
  EXPECT_EQ(Hex(directory.substr(128, 128)),
            "41000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "000000000000000000000000000000000000000000000000"  // "A"
            "0400"                                               // name length with terminator
            "02" "01"                                            // stream, black
            "ffffffff" "ffffffff" "ffffffff"                     // no siblings, no child
            "00000000000000000000000000000000"                   // class
            "00000000" "0000000000000000" "0000000000000000"     // state bits, times
            "00000000" "02000000" "00000000");                   // mini sector 0, 2 bytes
  EXPECT_EQ(bytes.substr(512, 2), "hi");  // the mini stream's first sector
}

}  // namespace
