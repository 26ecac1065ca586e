// The still-image writer: its interface, and files of every format checked by their own
// decoders (libjpeg, libtiff, ffprobe/ffmpeg).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "push_sink.h"
#include "zrstlimgwrt.h"
#include "zr_test.h"

#define XMD_H
#include <jpeglib.h>
#include <tiffio.h>

namespace {

// Drives the writer as an application would, through COM and a filter graph. The suite setup makes
// three 176x144 test pictures with ffmpeg, in I420 and as an RGB reference. Write pushes pictures
// through a graph and returns its end code, and WriteAndCheck runs that for a table of formats and
// checks the decoded files. The remaining tests cover option ranges, row order, existing files,
// symbolic links and broken or absent input. The helpers depend on the shared size, so the clip,
// the media types and the expected sizes must change together.
constexpr int kW = 176, kH = 144;
// UNITS is one second in 100-ns steps, so a frame lasts 400000 of them, or 40 ms.
constexpr REFERENCE_TIME kFrame = UNITS / 25;
// I420 has a full-size Y plane and two quarter-size colour planes: 176 * 144 * 3 / 2 = 38016
// bytes.
constexpr size_t kPicture = size_t(kW) * kH * 3 / 2;

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::string ReadAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Peak signal-to-noise ratio in dB; higher is closer. Different sizes or empty input give 0, which
// fails any threshold used here, and equal input gives 99 instead of a division by zero. If every
// byte is off by 2, the mean square error is 4 and the result is about 42.1.
double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Through uint8_t, because char may be signed and 255 would then count as -1.
    double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
    se += d * d;
  }
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

// Width, height and RGB pixels of a JPEG file, decoded by libjpeg.
struct Decoded {
  int w = 0, h = 0;
  std::string rgb;
};
Decoded DecodeJpeg(const std::string& path) {
  Decoded d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  if (jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK) {
    // Must come after the header is read, which sets the default, and before decompression starts.
    // It fixes three bytes a pixel, which the buffer below relies on.
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    d.w = int(c.output_width);
    d.h = int(c.output_height);
    d.rgb.resize(size_t(d.w) * d.h * 3);
    while (c.output_scanline < c.output_height) {
      // output_scanline moves on with each row read, so the target row is worked out anew every
      // time.
      JSAMPROW row = reinterpret_cast<JSAMPROW>(&d.rgb[size_t(c.output_scanline) * d.w * 3]);
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
  }
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return d;
}

// Returns 0 for a file that can't be opened and -1 if the first page has the wrong width, so that
// neither passes for a page count.
int TiffPages(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return 0;
  int n = TIFFNumberOfDirectories(t);
  uint32_t w = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFClose(t);
  return w == uint32_t(kW) ? n : -1;
}

// ffmpeg's RGB pictures of a file (every frame or page).
std::string FfmpegRgb(const std::string& path) {
  return fftest::Run("ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
}

// One run: target is the name given to the writer, files the names it must produce for the three
// pictures, and minPsnr the lowest accepted likeness in dB. Paged TIFF doesn't use minPsnr, as
// only its pages are counted.
struct FileCase {
  LONG format, subFormat;
  bool pages;
  const char* target;
  std::vector<std::string> files;
  double minPsnr;
};

class StillWriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // COM and the mapper served through it (the module registers with it); the system filters
    // only where a test needs intelligent connect.
    registry_ = new zrtest::RegistryScope;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_FilterMapper2, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_FilterMapper2, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &mapperCookie_));
    factory->Release();
    HMODULE m = LoadLibraryA(ZRSTILL_MODULE_PATH);
    ASSERT_NE(m, nullptr);
    auto reg = reinterpret_cast<LPFNDLLREGISTERSERVER>(GetProcAddress(m, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    dir_ = new zrtest::TempDir;
    std::string raw = dir_->file("clip.yuv");
    // ffmpeg writes to the file and prints nothing, so the echoed word is the sign of success.
    // 0.12 s at 25 pictures a second makes three.
    ASSERT_FALSE(fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=0.12 "
                             "-f rawvideo -pix_fmt yuv420p '" + raw + "' && echo ok")
                     .empty());
    std::string bytes = ReadAll(raw);
    // Cuts the 114048 bytes into pictures of 38016; a partial one at the end would be dropped and
    // caught by the count.
    for (size_t at = 0; at + kPicture <= bytes.size(); at += kPicture) input_.push_back(bytes.substr(at, kPicture));
    ASSERT_EQ(input_.size(), 3u);
    // The writer converts with full chroma interpolation; so does the reference.
    reference_ = fftest::Run("ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s 176x144 -i '" + raw +
                             "' -sws_flags bicubic+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(reference_.size(), 3 * size_t(kW) * kH * 3);
  }
  static void TearDownTestSuite() {
    delete dir_;
    // The class object has to be revoked while COM is still initialised; the registry scope goes
    // last, as it was made first.
    if (mapperCookie_) CoRevokeClassObject(mapperCookie_);
    mapperCookie_ = 0;
    CoUninitialize();
    delete registry_;
    registry_ = nullptr;
  }

  static CMediaType Rgb32() {
    VIDEOINFOHEADER v{};
    v.AvgTimePerFrame = kFrame;
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = kW;
    v.bmiHeader.biHeight = kH;  // bottom-up
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = 32;
    v.bmiHeader.biSizeImage = DWORD(kW * kH * 4);
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
    mt.SetSampleSize(v.bmiHeader.biSizeImage);
    return mt;
  }

  static CMediaType I420() {
    VIDEOINFOHEADER v{};
    v.AvgTimePerFrame = kFrame;
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = kW;
    v.bmiHeader.biHeight = kH;
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = 12;
    v.bmiHeader.biCompression = MAKEFOURCC('I', '4', '2', '0');
    v.bmiHeader.biSizeImage = DWORD(kPicture);
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_I420);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetFormat(reinterpret_cast<BYTE*>(&v), sizeof v);
    mt.SetSampleSize(DWORD(kPicture));
    return mt;
  }

  IZRStlImgWrt* NewWriter() {
    IZRStlImgWrt* w = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ZRStillImageWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IZRStlImgWrt,
                               reinterpret_cast<void**>(&w)),
              S_OK);
    return w;
  }

  // Pushes the pictures into the writer with the target name; the graph's end code.
  LONG Write(IZRStlImgWrt* writer, const std::string& target, const std::vector<std::string>& pictures,
             const CMediaType& type = I420()) {
    IFileSinkFilter* sink = nullptr;
    writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    std::u16string name(target.begin(), target.end());
    EXPECT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
    sink->Release();
    IBaseFilter* f = nullptr;
    writer->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    // Without a clock nothing is timed, and the graph runs as fast as pictures arrive.
    mf->SetSyncSource(nullptr);
    mf->Release();
    auto* src = new dstest::PushSource(type, 2, LONG(type.lSampleSize));
    src->AddRef();
    graph->AddFilter(src, u"src");
    graph->AddFilter(f, u"writer");
    std::vector<IPin*> pins = fftest::Pins(f);
    // Connects the two pins directly, with no other filter put between them, so the writer gets
    // exactly the pushed type.
    EXPECT_EQ(graph->ConnectDirect(&src->pin, pins[0], nullptr), S_OK);
    for (IPin* p : pins) p->Release();
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    EXPECT_EQ(control->Run(), S_OK);
    for (size_t i = 0; i < pictures.size(); ++i) {
      REFERENCE_TIME start = REFERENCE_TIME(i) * kFrame, stop = start + kFrame;
      // Stops at the first refused picture and still collects the end code.
      if (FAILED(src->pin.Push(pictures[i].data(), pictures[i].size(), &start, &stop))) break;
    }
    // Sent even when there are no pictures, since the graph completes only after the source ends.
    src->End();
    // Stays 0 if the wait times out, which equals neither EC_COMPLETE nor EC_ERRORABORT.
    LONG code = 0;
    events->WaitForCompletion(zrtest::kHangGuardMs, &code);
    // Stopping comes before removal: it ends streaming, and the writer lets go of a file still
    // open.
    control->Stop();
    events->Release();
    control->Release();
    graph->RemoveFilter(src);
    graph->RemoveFilter(f);
    graph->Release();
    src->Release();
    f->Release();
    return code;
  }

  // Writes the three pictures per case; the files must exist and decode at the right size, with
  // pixels close to the reference.
  void WriteAndCheck(const std::vector<FileCase>& cases) {
    for (const FileCase& c : cases) {
      std::string folder = dir_->file(std::string(c.target).substr(0, std::string(c.target).find('/')));
      ::mkdir(folder.c_str(), 0755);
      IZRStlImgWrt* w = NewWriter();
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(w->put_Format(c.format), S_OK);
      ASSERT_EQ(w->put_SubFormat(c.subFormat), S_OK);
      ASSERT_EQ(w->put_MultiPage(c.pages ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
      if (c.format == 1) w->put_QualityFactor(95);
      EXPECT_EQ(Write(w, dir_->file(c.target), input_), EC_COMPLETE) << c.target;
      w->Release();
      for (const std::string& name : c.files) ASSERT_TRUE(Exists(dir_->file(name))) << name;
      std::string first = dir_->file(c.files[0]);
      std::string size = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                                     first + "'");
      // Seven characters, so the line end after the size is ignored.
      EXPECT_EQ(size.substr(0, 7), "176,144") << c.target;
      std::string all;
      if (c.format == 1) {
        for (const std::string& name : c.files) {
          Decoded d = DecodeJpeg(dir_->file(name));
          EXPECT_EQ(d.w, kW);
          EXPECT_EQ(d.h, kH);
          all += d.rgb;
        }
      } else if (c.files.size() > 1) {
        // Turns the first name into an ffmpeg sequence pattern by cutting the 7 characters of
        // "001.bmp": "bmp/shot001.bmp" becomes "bmp/shot%03d.bmp". This needs three digits and a
        // three-letter extension.
        std::string pattern = first.substr(0, first.size() - 7) + "%03d" + first.substr(first.size() - 4);
        all = FfmpegRgb(pattern);
      } else if (c.format == 4) {
        all = FfmpegRgb(first);
      }
      if (c.format == 3 && c.pages) {
        EXPECT_EQ(TiffPages(dir_->file(c.files[0])), 3);
        continue;
      }
      // Three pictures: three files, or three frames of the animation.
      EXPECT_EQ(all.size(), reference_.size()) << c.target;
      EXPECT_GT(Psnr(all, reference_), c.minPsnr) << c.target;
    }
  }

  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
  static inline zrtest::TempDir* dir_ = nullptr;
  static inline std::vector<std::string> input_;
  static inline std::string reference_;
};

// Walks the whole format table, then the refusals, then the defaults. Each format is tried with
// the first sub-format past the end and with the last valid one; GIF has none, so 1 is its refused
// value.
TEST_F(StillWriterTest, FormatsOptionsAndReset) {
  IZRStlImgWrt* w = NewWriter();
  ASSERT_NE(w, nullptr);
  struct Row {
    LONG id;
    const char16_t* ext;
    LONG subFormats;
    bool quality, pages;
  } rows[] = {{0, u".bmp", 2, false, false}, {1, u".jpg", 3, true, false}, {2, u".png", 2, false, false},
              {3, u".tif", 3, false, true},  {4, u".gif", 0, false, true}};
  for (const Row& r : rows) {
    BSTR ext = nullptr;
    ASSERT_EQ(w->GetExtension(r.id, &ext), S_OK);
    EXPECT_EQ(std::u16string(ext), r.ext);
    SysFreeString(ext);
    LONG n = -1;
    EXPECT_EQ(w->GetSubFormatCount(r.id, &n), S_OK);
    EXPECT_EQ(n, r.subFormats);
    ASSERT_EQ(w->put_Format(r.id), S_OK);
    LONG v = -1;
    w->get_Format(&v);
    EXPECT_EQ(v, r.id);
    VARIANT_BOOL b = 0;
    w->get_SupportsQualityFactor(&b);
    EXPECT_EQ(b != 0, r.quality);
    w->get_SupportsMultiPage(&b);
    EXPECT_EQ(b != 0, r.pages);
    EXPECT_EQ(w->put_QualityFactor(50), r.quality ? S_OK : E_INVALIDARG);
    EXPECT_EQ(w->put_MultiPage(VARIANT_TRUE), r.pages ? S_OK : E_INVALIDARG);
    EXPECT_EQ(w->put_SubFormat(r.subFormats ? r.subFormats : 1), E_INVALIDARG);
    if (r.subFormats) {
      EXPECT_EQ(w->put_SubFormat(r.subFormats - 1), S_OK);
      w->get_SubFormat(&v);
      EXPECT_EQ(v, r.subFormats - 1);
    }
  }
  BSTR ext = nullptr;
  EXPECT_EQ(w->GetExtension(5, &ext), E_INVALIDARG);
  LONG v = 0;
  EXPECT_EQ(w->put_Format(5), E_INVALIDARG);
  w->get_Format(&v);
  // The loop ended on format 4, and the refused 5 must not have replaced it.
  EXPECT_EQ(v, 4);
  // Quality and digits: in range or refused.
  w->put_Format(1);
  EXPECT_EQ(w->put_QualityFactor(0), E_INVALIDARG);
  EXPECT_EQ(w->put_QualityFactor(101), E_INVALIDARG);
  EXPECT_EQ(w->put_QualityFactor(90), S_OK);
  w->get_QualityFactor(&v);
  EXPECT_EQ(v, 90);
  EXPECT_EQ(w->put_NumberingDigits(0), E_INVALIDARG);
  EXPECT_EQ(w->put_NumberingDigits(5), S_OK);
  w->get_NumberingDigits(&v);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(w->put_PromptOverwrite(VARIANT_TRUE), S_OK);
  // Quality 90, 5 digits and the prompt are set at this point, so the checks below show that each
  // went back.
  EXPECT_EQ(w->Reset(), S_OK);
  VARIANT_BOOL b = 0;
  w->get_Format(&v);
  EXPECT_EQ(v, 1);
  w->get_QualityFactor(&v);
  EXPECT_EQ(v, 75);
  w->get_NumberingDigits(&v);
  EXPECT_EQ(v, 3);
  w->get_PromptOverwrite(&b);
  EXPECT_EQ(b, VARIANT_FALSE);
  w->get_MultiPage(&b);
  EXPECT_EQ(b, VARIANT_FALSE);
  w->Release();
}

// The "bmp32/shot" target has no extension, so the writer must add ".bmp" itself. JPEG gets a
// lower threshold because it is lossy, where the others must come close to the reference.
TEST_F(StillWriterTest, SinglePictureFilesDecode) {
  WriteAndCheck({
      {0, 0, false, "bmp/shot.bmp", {"bmp/shot001.bmp", "bmp/shot002.bmp", "bmp/shot003.bmp"}, 40},
      {0, 1, false, "bmp32/shot", {"bmp32/shot001.bmp", "bmp32/shot002.bmp", "bmp32/shot003.bmp"}, 40},
      {1, 2, false, "jpg/shot.jpg", {"jpg/shot001.jpg", "jpg/shot002.jpg", "jpg/shot003.jpg"}, 28},
      {2, 0, false, "png/shot.png", {"png/shot001.png", "png/shot002.png", "png/shot003.png"}, 40},
  });
}

// TIFF is run both ways: with paging the target name is used as it stands, without it the pictures
// are numbered as for other formats. GIF has the lowest threshold, since a frame has at most 256
// colours.
TEST_F(StillWriterTest, PagesAndAnimationDecode) {
  WriteAndCheck({
      {3, 1, true, "tif/pages.tif", {"tif/pages.tif"}, 40},
      {3, 2, false, "tif1/shot.tif", {"tif1/shot001.tif", "tif1/shot002.tif", "tif1/shot003.tif"}, 40},
      {4, 0, true, "gif/anim.gif", {"gif/anim.gif"}, 20},
  });
}

TEST_F(StillWriterTest, BottomUpRgbKeepsItsRowOrder) {
  // The first reference picture as a bottom-up BGRX bitmap: a PNG of it is the picture itself.
  std::string rgb = reference_.substr(0, size_t(kW) * kH * 3);
  std::string dib(size_t(kW) * kH * 4, '\0');
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const char* s = &rgb[(size_t(y) * kW + x) * 3];
      // Row 0 goes to the last stored row, 143. Bytes turn from RGB to BGR, and the unused fourth
      // stays 0.
      char* d = &dib[(size_t(kH - 1 - y) * kW + x) * 4];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  IZRStlImgWrt* w = NewWriter();
  ASSERT_NE(w, nullptr);
  w->put_Format(2);
  // One digit makes the name "dib1.png".
  w->put_NumberingDigits(1);
  ASSERT_EQ(Write(w, dir_->file("dib.png"), {dib}, Rgb32()), EC_COMPLETE);
  // Exact equality is possible since PNG is lossless and the conversion only reorders bytes; a
  // flipped picture or swapped colours would fail.
  EXPECT_EQ(FfmpegRgb(dir_->file("dib1.png")), rgb);
  w->Release();
}

// The first picture's name, keep001.png, is already taken, so the stream must stop at once. The
// marker text shows that the file was not emptied or rewritten.
TEST_F(StillWriterTest, PromptOverwriteLeavesAnExistingFile) {
  std::string target = dir_->file("keep.png");
  std::string existing = dir_->file("keep001.png");
  std::ofstream(existing) << "mine";
  IZRStlImgWrt* w = NewWriter();
  ASSERT_NE(w, nullptr);
  w->put_Format(2);
  w->put_PromptOverwrite(VARIANT_TRUE);
  EXPECT_EQ(Write(w, target, input_), EC_ERRORABORT);
  EXPECT_EQ(ReadAll(existing), "mine");
  // Without the prompt it is replaced.
  w->put_PromptOverwrite(VARIANT_FALSE);
  EXPECT_EQ(Write(w, target, {input_[0]}), EC_COMPLETE);
  EXPECT_EQ(e2e::ProbeStreamValue(existing, "v:0", "width"), kW);
  w->Release();
}

// A symbolic link at a file's name is never written through, in any format: the stream stops
// with an error and the file the link names stays as it was.
TEST_F(StillWriterTest, LinksAtTheFileNamesAreNotWrittenThrough) {
  struct LinkCase {
    LONG format;
    bool pages;
    const char* target;
    const char* written;  // the name the first picture goes to
  };
  // Single pictures go to the numbered name and pages to the target itself, so the link is placed
  // where the first file is opened.
  const LinkCase cases[] = {{0, false, "link.bmp", "link001.bmp"}, {1, false, "link.jpg", "link001.jpg"},
                            {2, false, "link.png", "link001.png"}, {3, true, "link.tif", "link.tif"},
                            {4, true, "link.gif", "link.gif"}};
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string victim = dir_->file(std::string(c.written) + ".victim"), link = dir_->file(c.written);
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    IZRStlImgWrt* w = NewWriter();
    ASSERT_NE(w, nullptr);
    w->put_Format(c.format);
    if (c.pages) w->put_MultiPage(VARIANT_TRUE);
    EXPECT_EQ(Write(w, dir_->file(c.target), {input_[0]}), EC_ERRORABORT);
    EXPECT_EQ(ReadAll(victim), "keep");
    w->Release();
  }
}

// Both runs use one writer. A file is opened by the first converted picture, so an empty stream
// leaves none behind. The second run sends 100 bytes where the type asks for 38016, which ToRgb
// refuses.
TEST_F(StillWriterTest, DamagedPictureAndNoPicture) {
  IZRStlImgWrt* w = NewWriter();
  ASSERT_NE(w, nullptr);
  w->put_Format(3);
  w->put_MultiPage(VARIANT_TRUE);
  // End of stream with nothing sent: no file, a clean end.
  EXPECT_EQ(Write(w, dir_->file("none.tif"), {}), EC_COMPLETE);
  EXPECT_FALSE(Exists(dir_->file("none.tif")));
  // A short picture stops the stream with an error.
  EXPECT_EQ(Write(w, dir_->file("short.tif"), {std::string(100, 'x')}), EC_ERRORABORT);
  w->Release();
}

}  // namespace
