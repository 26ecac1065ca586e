// CZDAVCmnImp: the settings members of IZMMCommon over a small filter, IDispatch without a type
// library, and the module helpers.
#include <gtest/gtest.h>

#include <algorithm>

#include <uuids.h>

#include <fstream>
#include <string>
#include <vector>

#include "zr_cmnimp.h"
#include "zr_test.h"

namespace {

// The smallest concrete CZDAVCmnImp. Its reference counts are constants, so a test can keep it on
// the stack and no Release will delete it. Pin queries answer E_NOTIMPL because these tests look
// only at settings, dispatch and export.
class Filter final : public CZDAVCmnImp {
 public:
  explicit Filter(LPCSTR key, bool fields = true) : CZDAVCmnImp(key), fields_(fields) {}
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // This name is the one the import test uses as the INI section and expects as the XML title.
  STDMETHODIMP get_FilterName(BSTR* p) override { return (*p = SysAllocString(u"Test Filter")) ? S_OK : E_OUTOFMEMORY; }
  STDMETHODIMP get_InputPinsCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputPinsCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputPinName(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputPinName(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_IsVornInputPinConnected(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_IsVornOutputPinConnected(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputPinStreamType(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputPinStreamType(LONG, LONG*) override { return E_NOTIMPL; }

  // Loads into copies and assigns the members only when both fields were read, so a failed load
  // leaves the filter unchanged. The image is a 4-byte LONG and an 8-byte double, which is where
  // the 12 in the tests comes from.
  HRESULT Serialize(CZRArchive& ar) override {
    // With no fields exchanged the image has size 0, and that still counts as success.
    if (!fields_) return S_OK;
    LONG w = width;
    double r = rate;
    HRESULT hr = ar.Exchange("Width", w);
    if (SUCCEEDED(hr)) hr = ar.Exchange("Rate", r);
    if (SUCCEEDED(hr) && !ar.IsStoring()) {
      width = w;
      rate = r;
    }
    return hr;
  }

  LONG width = 320;
  double rate = 25;

 private:
  bool fields_;
};

BSTR Bstr(const std::string& s) {
  std::u16string w(s.begin(), s.end());
  return SysAllocString(w.c_str());
}

TEST(CmnImp, WriteToMemoryForms) {
  Filter f(nullptr);
  LONG size = -1;
  // A null buffer with a size pointer asks for the size only.
  EXPECT_EQ(f.WriteToMemory(nullptr, &size), S_OK);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(f.WriteToMemory(nullptr, nullptr), E_INVALIDARG);
  std::vector<signed char> image(12);
  // Without a size pointer the call cannot check for room, so the caller must supply all 12 bytes.
  EXPECT_EQ(f.WriteToMemory(image.data(), nullptr), S_OK);
  // Told the buffer's size: an image that does not fit is refused and nothing is written.
  std::vector<signed char> small(11, 0x55);
  size = 11;
  EXPECT_EQ(f.WriteToMemory(small.data(), &size), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  // The refused call still reports the size needed, so the caller can allocate and try again.
  EXPECT_EQ(size, 12);
  EXPECT_EQ(std::vector<signed char>(11, 0x55), small);
  // A negative size must count as too small; read as unsigned it would look like a huge buffer.
  size = -5;
  EXPECT_EQ(f.WriteToMemory(small.data(), &size), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  std::vector<signed char> told(16, 0);
  size = 16;
  EXPECT_EQ(f.WriteToMemory(told.data(), &size), S_OK);
  // On success size changes from the room offered, 16, to the bytes written, 12.
  EXPECT_EQ(size, 12);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), told.begin()));
  Filter g(nullptr);
  // Values unlike the defaults, so that 320 and 25 can only have come from the image.
  g.width = 1;
  g.rate = 1;
  EXPECT_EQ(g.LoadFromMemory(image.data()), S_OK);
  EXPECT_EQ(g.width, 320);
  EXPECT_EQ(g.rate, 25);
  EXPECT_EQ(g.LoadFromMemory(nullptr), E_INVALIDARG);
  // A filter that stores nothing has an empty image.
  Filter none(nullptr, false);
  EXPECT_EQ(none.WriteToMemory(nullptr, &size), S_OK);
  EXPECT_EQ(size, 0);
}

TEST(CmnImp, RegistrySettingsNeedAKey) {
  zrtest::RegistryScope reg;
  Filter none(nullptr);
  EXPECT_EQ(none.CommitSettings(), E_NOTIMPL);
  EXPECT_EQ(none.LoadSettings(), E_NOTIMPL);
  BSTR key = nullptr;
  EXPECT_EQ(none.GetRegistryKeyName(&key), E_NOTIMPL);
  Filter f("SOFTWARE\\Test\\Filter");
  // 640 differs from the default 320, which proves that g read the stored value.
  f.width = 640;
  ASSERT_EQ(f.CommitSettings(), S_OK);
  Filter g("SOFTWARE\\Test\\Filter");
  ASSERT_EQ(g.LoadSettings(), S_OK);
  EXPECT_EQ(g.width, 640);
}

TEST(CmnImp, ExportIsXmlImportTakesIniOrXml) {
  zrtest::TempDir dir;
  std::string file = dir.file("settings.txt");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // import opens it.
  std::ofstream(file) << "[Test Filter]\nWidth=176\nRate=12.5\n";
  BSTR name = Bstr(file);
  Filter f(nullptr);
  ASSERT_EQ(f.ImportSettings(name), S_OK);
  EXPECT_EQ(f.width, 176);
  EXPECT_EQ(f.rate, 12.5);
  // Writes over the INI text under the same name. The second import therefore has to tell XML from
  // INI by content, as the .txt extension is the same for both.
  ASSERT_EQ(f.ExportSettings(name), S_OK);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("title=\"Test Filter\""), std::string::npos);
  Filter g(nullptr);
  ASSERT_EQ(g.ImportSettings(name), S_OK);
  EXPECT_EQ(g.width, 176);
  SysFreeString(name);
}

TEST(CmnImp, DispatchWithoutTypeLibrary) {
  Filter f(nullptr);
  UINT n = 0;
  EXPECT_EQ(f.GetTypeInfoCount(&n), S_OK);
  EXPECT_EQ(n, 1u);
  // A non-null marker, to show that the failing call clears the out pointer. Index 1 is out of
  // range because the count of 1 leaves only index 0.
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(f.GetTypeInfo(1, 0, &info), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info, nullptr);
  // The riid argument of IDispatch::Invoke is reserved and must be IID_NULL, so even the
  // interface's own id is refused.
  EXPECT_EQ(f.Invoke(1, IID_IZMMCommon, 0, 0, nullptr, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(f.get_FilterState(nullptr), E_NOTIMPL);
}

TEST(CmnImp, BitmapInfoHeaderPlaces) {
  // Each size limit is tried at the edge. VIDEOINFOHEADER has 48 bytes before its 40-byte bitmap
  // header, so 88 is enough and 87 is not; VIDEOINFOHEADER2 has 72, which gives 112. The MPEG
  // forms also need their fixed fields before the sequence header: 88 + 8 = 96 and 112 + 20 = 132.
  struct Case {
    const GUID* format;
    ULONG size;
    ptrdiff_t offset;  // -1: none
  } cases[] = {
      {&FORMAT_VideoInfo, 87, -1},   {&FORMAT_VideoInfo, 88, 48},    {&FORMAT_VideoInfo2, 111, -1},
      {&FORMAT_VideoInfo2, 112, 72}, {&FORMAT_MPEG2Video, 132, 72},  {&FORMAT_MPEGVideo, 95, -1},
      {&FORMAT_MPEGVideo, 96, 48},   {&FORMAT_WaveFormatEx, 200, -1},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> block(c.size);
    AM_MEDIA_TYPE mt{};
    mt.formattype = *c.format;
    mt.cbFormat = c.size;
    mt.pbFormat = block.data();
    BITMAPINFOHEADER* h = GetBitmapInfoHeader(&mt);
    if (c.offset < 0)
      EXPECT_EQ(h, nullptr) << c.size;
    else
      EXPECT_EQ(reinterpret_cast<BYTE*>(h) - block.data(), c.offset) << c.size;
  }
  EXPECT_EQ(IsEqualMediaGuid(FORMAT_VideoInfo, FORMAT_VideoInfo), 1);
  EXPECT_EQ(IsEqualMediaGuid(FORMAT_VideoInfo, FORMAT_VideoInfo2), 0);
}

}  // namespace
