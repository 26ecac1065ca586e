// Fuzz target of the frame-to-picture conversion: the input's first byte picks the subtype,
// format type and flag, the next two give the format block's length, then come the block and
// the sample's bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <uuids.h>

#include "server/frame_capture.h"

namespace {

// Builds a video media type and an in-memory sample from arbitrary bytes and runs them through the
// same sequence a caller uses: ask for the description's size, fetch the description, then convert
// into a buffer of biSizeImage bytes. A type that is refused at either of the first two steps ends
// the run early. FourCC supplies subtypes by placing four characters, lowest byte first, in the
// GUID's first field, so 'I','Y','U','2' becomes 0x32555949.
constexpr GUID FourCC(char a, char b, char c, char d) {
  return {DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24,
          0x0000,
          0x0010,
          {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The index comes from the input byte, so reordering or inserting entries changes what stored
// inputs test.
const GUID kSubtypes[] = {MEDIASUBTYPE_RGB1,   MEDIASUBTYPE_RGB4,       MEDIASUBTYPE_RGB8,     MEDIASUBTYPE_RGB565,
                          MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB24,      MEDIASUBTYPE_RGB32,    MEDIASUBTYPE_YUY2,
                          MEDIASUBTYPE_YVYU,   FourCC('I', 'Y', 'U', '2'), FourCC('I', 'Y', 'U', '1'), MEDIASUBTYPE_UYVY,
                          MEDIASUBTYPE_Y41P,   MEDIASUBTYPE_YVU9,       FourCC('I', 'Y', '4', '1'), FourCC('I', 'U', 'Y', 'V'),
                          MEDIASUBTYPE_YV12,   MEDIASUBTYPE_I420,       MEDIASUBTYPE_IYUV,     MEDIASUBTYPE_MJPG};

// Lives on the stack and borrows its buffer, so the reference counts are constant and Release
// deletes nothing. The buffer must outlive it.
class Sample final : public IMediaSample {
 public:
  Sample(BYTE* data, LONG size) : data_(data), size_(size) {}
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetPointer(BYTE** p) override { return *p = data_, S_OK; }
  STDMETHODIMP_(LONG) GetSize() override { return size_; }
  STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  STDMETHODIMP IsSyncPoint() override { return S_OK; }
  STDMETHODIMP SetSyncPoint(BOOL) override { return S_OK; }
  STDMETHODIMP IsPreroll() override { return S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
  STDMETHODIMP_(LONG) GetActualDataLength() override { return size_; }
  STDMETHODIMP SetActualDataLength(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** p) override { return *p = nullptr, S_FALSE; }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
  STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

 private:
  BYTE* data_;
  LONG size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  BYTE pick = data[0];
  // Low byte first: 0x58, 0x00 gives 88 bytes. A length beyond the remaining input is cut to it
  // below, leaving no sample bytes.
  size_t blockBytes = size_t(data[1] | data[2] << 8);
  data += 3;
  size -= 3;
  if (blockBytes > size) blockBytes = size;
  // Separate copies keep a read past the format block from running straight on into the sample's
  // bytes.
  std::vector<BYTE> block(data, data + blockBytes);
  std::vector<BYTE> pixels(data + blockBytes, data + size);
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  // Five bits give 0 to 31 for 20 entries, so 20 to 31 wrap round to the first twelve. For
  // example, 0xC5 picks entry 5 (RGB24), FORMAT_VideoInfo2 and the 24-bit flag.
  mt.subtype = kSubtypes[(pick & 0x1F) % (sizeof kSubtypes / sizeof kSubtypes[0])];
  mt.formattype = (pick & 0x40) ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
  mt.cbFormat = ULONG(block.size());
  mt.pbFormat = block.empty() ? nullptr : block.data();
  BOOL to24 = (pick & 0x80) ? TRUE : FALSE;
  LONG infoSize = 0;
  if (FAILED(MediaTypeToBitmapInfo(&mt, nullptr, &infoSize, to24))) return 0;
  std::vector<BYTE> info(static_cast<size_t>(infoSize));
  if (FAILED(MediaTypeToBitmapInfo(&mt, reinterpret_cast<BITMAPINFOHEADER*>(info.data()), &infoSize, to24))) return 0;
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
  // The largest pictures a media type may describe are far beyond what the fuzzer should fill.
  if (header->biSizeImage > (64u << 20)) return 0;
  std::vector<BYTE> bits(header->biSizeImage);
  Sample sample(pixels.data(), LONG(pixels.size()));
  // The result is ignored because an error, such as for too little sample data, is a normal
  // outcome here.
  FrameToDib(&mt, &sample, bits.data(), to24);
  return 0;
}
