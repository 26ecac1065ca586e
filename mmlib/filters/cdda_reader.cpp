// CCDDAReader: an audio-CD track as a WAVE file. The track's first and end sectors come from the
// drive's table of contents; reads past the 44-byte header fetch one raw sector at a time.
#include "filters/cdda_reader.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "win32/drives.h"

namespace {

// Serves one audio track as a seekable byte stream: a header built in memory, then audio cut out
// of raw sectors read on demand. Load hands the name to the stream's ReadTOC, which opens the
// drive, looks the track up in its table of contents, sets the first sector and byte count and
// builds the header. SetPointer and Read then work from those fields under the stream's own lock,
// so a load must succeed before there is audio to read. The drive sits behind an interface with a
// replaceable opener; the default one picks the volume by its letter and wraps a libcdio handle.
constexpr LONG kSectorBytes = LONG(kCDRawSectorBytes);
constexpr LONGLONG kHeaderBytes = 44;
// At most 99 tracks and the lead-out: 4 + 100 * 8 = 804 bytes, which is kCDTocBytes.
constexpr int kTocEntries = 100;

// ---- the drive through libcdio ----

class CCdioDrive : public CCDDrive {
 public:
  // Takes over the handle; the destructor destroys it, so the caller must not.
  explicit CCdioDrive(CdIo_t* cdio) : cdio_(cdio) {}
  ~CCdioDrive() override { cdio_destroy(cdio_); }

  HRESULT ReadTOC(BYTE toc[kCDTocBytes]) override {
    std::memset(toc, 0, kCDTocBytes);
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t count = cdio_get_num_tracks(cdio_);
    // With the last track at 99 at most, the tracks and the lead-out fit the 100 entries.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || first + count - 1 > 99)
      return HRESULT_FROM_WIN32(ERROR_NOT_READY);
    const int last = first + count - 1;
    toc[2] = BYTE(first);
    toc[3] = BYTE(last);
    int entry = 0;
    // Runs one step past the last track to write the lead-out, so that the last track too is
    // followed by an entry that tells where it ends.
    for (int t = first; t <= last + 1 && entry < kTocEntries; ++t, ++entry) {
      const track_t track = t <= last ? track_t(t) : track_t(CDIO_CDROM_LEADOUT_TRACK);
      const lba_t lba = cdio_get_track_lba(cdio_, track);
      if (lba == CDIO_INVALID_LBA) return HRESULT_FROM_WIN32(ERROR_CRC);
      // Bit 4 marks data, 2 copying permitted, 8 four channels. The lead-out keeps 0.
      BYTE control = 0;
      if (t <= last) {
        if (cdio_get_track_format(cdio_, track) != TRACK_FORMAT_AUDIO) control |= 4;
        if (cdio_get_track_copy_permit(cdio_, track) == CDIO_TRACK_FLAG_TRUE) control |= 2;
        if (cdio_get_track_channels(cdio_, track) == 4) control |= 8;
      }
      BYTE* e = toc + 4 + 8 * entry;
      e[1] = BYTE(0x10 | control);  // address kind 1 (position), control in the low nibble
      e[2] = BYTE(t <= last ? t : 0xAA);
      // The LBA counts 75 frames a second and 4500 a minute and includes the 150 frames before
      // sector 0. LBA 10000 becomes 2 min, 13 s, 25 frames; OpenTrack turns that back into 10000 -
      // 150 = 9850.
      e[5] = BYTE(lba / 4500);
      e[6] = BYTE(lba / 75 % 60);
      e[7] = BYTE(lba % 75);
    }
    // The length leaves out its own two bytes: first, last and the entries. Twelve tracks make 13
    // entries and 2 + 104 = 106.
    const size_t length = 2 + 8 * size_t(entry);
    toc[0] = BYTE(length >> 8);
    toc[1] = BYTE(length);
    return S_OK;
  }

  HRESULT ReadRawSector(LONG sector, BYTE out[kCDRawSectorBytes]) override {
    if (sector < 0) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    // Takes a logical sector number, without the 150 frames that the table's addresses include.
    return cdio_read_audio_sectors(cdio_, out, lsn_t(sector), 1) == DRIVER_OP_SUCCESS
               ? S_OK
               : HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  }

 private:
  CdIo_t* cdio_;
};

// Only s is lowered, so the suffix must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

// Null stands for OpenCDDrive. Atomic, since it may be set while a reader loads.
std::atomic<CDDriveOpener> g_opener{nullptr};

// ---- the stream ----

class CCDDAStream : public CAsyncStream {
 public:
  // Opens the track the name gives ("X:\...NN.cda"); E_FAIL when it cannot be read.
  HRESULT ReadTOC(LPCWSTR name) {
    CAutoLock lock(&lock_);
    // The old drive is closed before the new one is opened, and the sizes go to zero, so a failed
    // load leaves no audio to read.
    drive_.reset();
    audioBytes_ = 0;
    position_ = 0;
    HRESULT hr = OpenTrack(name);
    if (FAILED(hr)) drive_.reset();
    return hr;
  }

  HRESULT SetPointer(LONGLONG pos) override {
    CAutoLock lock(&lock_);
    // The whole file may be read, header and audio; beyond it nothing is.
    if (pos < 0 || pos > kHeaderBytes + audioBytes_) {
      // A position out of range is parked at the end, where a following Read gives 0 bytes. The
      // end itself is a valid position.
      position_ = kHeaderBytes + audioBytes_;
      return S_FALSE;
    }
    position_ = pos;
    return S_OK;
  }

  HRESULT Read(PBYTE buffer, DWORD wanted, BOOL, LPDWORD read) override {
    CAutoLock lock(&lock_);
    DWORD done = 0;
    // Works on a copy: when a sector cannot be read, position_ stays where it was and the count is
    // not reported.
    LONGLONG pos = position_;
    while (done < wanted && pos < kHeaderBytes) buffer[done++] = header_[pos++];
    const LONGLONG end = kHeaderBytes + audioBytes_;
    while (done < wanted && pos < end) {
      if (!drive_) return E_UNEXPECTED;
      const LONGLONG offset = pos - kHeaderBytes;
      // Position 5000 is audio offset 4956: the track's third sector (4956 / 2352 = 2), from byte
      // 252 of it, with up to 2100 bytes to take.
      const LONG sector = LONG(firstSector_ + offset / kSectorBytes);
      HRESULT hr = drive_->ReadRawSector(sector, sectorBuffer_);
      if (FAILED(hr)) return hr;
      const LONG from = LONG(offset % kSectorBytes);
      // The least of what is left of the sector, of the request and of the track. A request
      // running past the end is thus cut short and still returns S_OK.
      LONGLONG n = std::min<LONGLONG>({kSectorBytes - from, LONGLONG(wanted - done), end - pos});
      std::memcpy(buffer + done, sectorBuffer_ + from, size_t(n));
      done += DWORD(n);
      pos += n;
    }
    position_ = pos;
    if (read) *read = done;
    return S_OK;
  }

  LONGLONG Size(LONGLONG* available) override {
    CAutoLock lock(&lock_);
    if (available) *available = audioBytes_ + kHeaderBytes;
    return audioBytes_ + kHeaderBytes;
  }
  // Read can start at any byte, since it copies out of a sector buffer.
  DWORD Alignment() override { return 1; }
  // Lets a caller hold the lock over SetPointer and Read together, so that no other thread moves
  // position_ in between. Both take it again, which CCritSec allows the same thread.
  void Lock() override { lock_.Lock(); }
  void Unlock() override { lock_.Unlock(); }

 private:
  HRESULT OpenTrack(LPCWSTR name) {
    if (!name) return E_FAIL;
    std::u16string text(name);
    const size_t colon = text.find(u":\\");
    if (colon == std::u16string::npos || colon == 0) return E_FAIL;
    const WCHAR letter = text[colon - 1];
    std::u16string lower = text;
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    const size_t dot = lower.find(u".cda");
    if (dot == std::u16string::npos || dot < colon + 2) return E_FAIL;
    // Walks back from the extension over the digits, no further than the character after the
    // backslash. In "D:\Track01.cda" dot is 10 and digits stops at 8, giving track 1.
    size_t digits = dot;
    while (digits > colon + 2 && lower[digits - 1] >= u'0' && lower[digits - 1] <= u'9') --digits;
    // Nine digits at most keep the number within an int.
    if (digits == dot || dot - digits > 9) return E_FAIL;
    int track = 0;
    for (size_t i = digits; i < dot; ++i) track = track * 10 + (lower[i] - u'0');

    std::unique_ptr<CCDDrive> drive;
    const CDDriveOpener opener = g_opener.load();
    if (FAILED(opener ? opener(letter, &drive) : OpenCDDrive(letter, &drive)) || !drive || FAILED(drive->ReadTOC(toc_)))
      return E_FAIL;
    const int first = toc_[2], last = toc_[3];
    // The drive's table is outside input: the entries read must lie inside it.
    if (track < first || track > last || track - first + 1 >= kTocEntries) return E_FAIL;
    // Entries follow one another from the first track, so the next one is the following track or
    // the lead-out; its address is this track's end.
    const BYTE* entry = toc_ + 4 + 8 * (track - first);
    const BYTE* next = entry + 8;
    // Bits 2 and 8 do not decide. Control 3 leaves 1 and passes; control 6 leaves 4, a data track,
    // and is refused.
    const BYTE control = entry[1] & 0x0F & ~(2 | 8);
    if (control != 0 && control != 1) return E_FAIL;
    // Minutes, seconds and frames back to a logical sector: 0:02:00 is 150 - 150 = 0.
    auto sectorOf = [](const BYTE* e) { return LONG(e[5]) * 4500 + LONG(e[6]) * 75 + LONG(e[7]) - 150; };
    firstSector_ = sectorOf(entry);
    const LONG endSector = sectorOf(next);
    if (firstSector_ < 0 || endSector <= firstSector_) return E_FAIL;
    // A three-minute track has 13500 sectors, 31752000 bytes. With one byte each for minutes,
    // seconds and frames the size stays below 4 GB, so it fits the header's 32-bit fields.
    audioBytes_ = LONGLONG(endSector - firstSector_) * kSectorBytes;
    // Needs audioBytes_ set.
    MakeHeader();
    drive_ = std::move(drive);
    return S_OK;
  }

  void MakeHeader() {
    auto put32 = [&](int at, DWORD v) {
      for (int i = 0; i < 4; ++i) header_[at + i] = BYTE(v >> (8 * i));
    };
    auto put16 = [&](int at, WORD v) {
      header_[at] = BYTE(v);
      header_[at + 1] = BYTE(v >> 8);
    };
    std::memcpy(header_, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36 bytes of header and the audio.
    put32(4, DWORD(audioBytes_ + 36));
    std::memcpy(header_ + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    // Bytes a second: 44100 frames of 4 bytes.
    put32(28, 176400);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(header_ + 36, "data", 4);
    put32(40, DWORD(audioBytes_));
  }

  CCritSec lock_;
  LONGLONG position_ = 0;
  LONGLONG audioBytes_ = 0;
  std::unique_ptr<CCDDrive> drive_;
  BYTE toc_[kCDTocBytes] = {};
  LONG firstSector_ = 0;
  BYTE header_[kHeaderBytes] = {};
  BYTE sectorBuffer_[kCDRawSectorBytes] = {};
};

// A base class listed ahead of CAsyncReader, so that the stream is built before its address goes
// to that constructor and outlives that base.
struct CDDAStreamHolder {
  CCDDAStream stream;
};

class CCDDAReader : private CDDAStreamHolder, public CAsyncReader, public IFileSourceFilter {
 public:
  CCDDAReader(LPUNKNOWN outer, HRESULT* phr)
      : CAsyncReader(NAME("CD audio reader"), outer, &stream, phr, CLSID_zrmmCDDAReader) {}
  ~CCDDAReader() override { SysFreeString(name_); }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CAsyncReader::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    CAutoLock lock(&m_csFilter);
    if (FAILED(stream.ReadTOC(name))) return E_FAIL;
    BSTR copy = SysAllocString(name);
    // The copy comes before the old name is freed, so name_ stays valid when memory runs out.
    if (!copy) return E_OUTOFMEMORY;
    SysFreeString(name_);
    name_ = copy;
    m_mt.InitMediaType();
    m_mt.SetType(&MEDIATYPE_Stream);
    m_mt.SetSubtype(&MEDIASUBTYPE_WAVE);
    return S_OK;
  }

  STDMETHODIMP GetCurFile(LPOLESTR* ppName, AM_MEDIA_TYPE*) override {
    if (!ppName) return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *ppName = nullptr;
    // Before a first load the name is null and the call still succeeds.
    if (!name_) return S_OK;
    return CopyToTaskMemory(name_, ppName);
  }

 private:
  BSTR name_ = nullptr;
};

}  // namespace

HRESULT OpenCDDrive(WCHAR letter, std::unique_ptr<CCDDrive>* drive) {
  if (!drive) return E_POINTER;
  drive->reset();
  if (letter >= u'a' && letter <= u'z') letter = WCHAR(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Z') return HRESULT_FROM_WIN32(ERROR_INVALID_DRIVE);
  // The drives holding bits come first in the list, in the order of their bits.
  std::vector<win32::Volume> volumes = win32::ListDrives();
  const DWORD bits = GetLogicalDrives();
  const int bit = letter - u'A';
  if (!(bits & (1u << bit))) return HRESULT_FROM_WIN32(ERROR_INVALID_DRIVE);
  // The place in the list is the number of drives with lower letters. With C, D and F present, F
  // has index 2.
  size_t index = 0;
  for (int b = 0; b < bit; ++b)
    if (bits & (1u << b)) ++index;
  if (index >= volumes.size() || volumes[index].driveType != DRIVE_CDROM)
    return HRESULT_FROM_WIN32(ERROR_INVALID_DRIVE);
  const std::string& device = volumes[index].device;
  // The log level is global to libcdio, so it is set once for the process.
  static std::once_flag quiet;
  std::call_once(quiet, [] { cdio_loglevel_default = CDIO_LOG_ERROR; });  // no chatter about images
  CdIo_t* cdio = EndsWithNoCase(device, ".cue") ? cdio_open_cue(device.c_str()) : cdio_open(device.c_str(), DRIVER_DEVICE);
  if (!cdio) return HRESULT_FROM_WIN32(ERROR_NOT_READY);
  drive->reset(new (std::nothrow) CCdioDrive(cdio));
  if (!*drive) {
    // No object has taken the handle over yet, so it is destroyed here.
    cdio_destroy(cdio);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void SetCDDriveOpener(CDDriveOpener opener) { g_opener = opener; }

CUnknown* WINAPI CreateCDDAReader(LPUNKNOWN outer, HRESULT* phr) { return CreateFilterObject<CCDDAReader>(outer, phr); }
