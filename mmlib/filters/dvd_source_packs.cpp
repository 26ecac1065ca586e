// DVD packs as the DVD source reads them: header fields at their fixed places, and the stream
// format searched for within the pack (only its first 112 bytes when the pack is scrambled).
#include "filters/dvd_source_packs.h"

#include <dvdmedia.h>
#include <mmreg.h>

#include <cstring>

namespace dvdpack {
namespace {

// Reads a pack's clock, presentation time, pin and media type straight from its bytes and keeps no
// state between calls. The offsets assume a 14-byte pack header, and the caller must supply the
// full 2048 bytes. The worker loop calls ParsePackHeader first, then ParsePts and PinForPack, and
// DetectPackMediaType for timed packs that it sends or holds. Functions returning int give 0 for
// success and 1 for nothing found; the type makers return an HRESULT, which the detectors turn
// into the same 0 or 1.
constexpr size_t kPacketAt = 14;      // first packet after a pack header without stuffing
constexpr size_t kHeaderLength = 22;  // PES header data length
// Ends 16 bytes before the pack does, so that the fields after a match can be read without another
// check: a DTS sync found at 2028, the last place possible, is read up to byte 2036.
constexpr size_t kSearchEnd = 2032;
constexpr size_t kScrambledSearchEnd = 112;

bool StartCodeAt(const BYTE* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

BYTE StreamId(const BYTE* pack) { return pack[kPacketAt + 3]; }

// Where the packet's payload starts; for private stream 1 its substream id.
size_t PayloadAt(const BYTE* pack) { return 23 + size_t(pack[kHeaderLength]); }

// Tests the two scrambling control bits of the PES header: 0x90 counts as scrambled, 0x80 does
// not.
size_t SearchEnd(const BYTE* pack) { return (pack[20] & 0x30) ? kScrambledSearchEnd : kSearchEnd; }

// Both ranges carry the stream number 0 to 7 in their low three bits.
bool IsMpegAudio(BYTE id) { return (id >= 0xC0 && id <= 0xC7) || (id >= 0xD0 && id <= 0xD7); }

// The start of the audio frame of a private-stream-1 packet at ss (substream id, frame count,
// first access unit pointer), checked for the sync bytes and else searched for them; 0 for none.
size_t FindFrame(const BYTE* pack, size_t ss, size_t limit, const BYTE* sync, size_t syncLength) {
  // A count of zero means that no frame begins in this packet.
  if (pack[ss + 1] == 0) return 0;
  // The pointer counts from its own last byte: with ss at 31, a pointer of 1 gives 35, the first
  // byte after the four header bytes. A start at or past the limit gives no result, even if sync
  // bytes occur earlier.
  size_t at = ss + 3 + ((size_t(pack[ss + 2]) << 8) | pack[ss + 3]);
  if (at >= limit) return 0;
  if (at + syncLength <= limit && std::memcmp(pack + at, sync, syncLength) == 0) return at;
  for (size_t i = ss + 4; i + syncLength <= limit; ++i)
    if (std::memcmp(pack + i, sync, syncLength) == 0) return i;
  return 0;
}

int Ac3Type(const BYTE* pack, size_t ss, size_t limit, CMediaType* type) {
  static const BYTE kSync[] = {0x0B, 0x77};
  size_t f = FindFrame(pack, ss, limit, kSync, sizeof kSync);
  if (!f) return 1;
  int bsid = pack[f + 5] >> 3;
  int fscod = pack[f + 4] >> 6;
  if (bsid >= 12 || fscod == 3) return 1;
  static const DWORD kRates[] = {48000, 44100, 32000};
  // Versions 9 to 11 halve the rate once per step: from 48000, bsid 9 gives 24000 and bsid 10
  // gives 12000.
  int shift = bsid <= 8 ? 0 : bsid - 8;
  int acmod = pack[f + 6] >> 5;
  static const WORD kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
  // The low-frequency flag follows optional fields that depend on acmod, so its bit moves. A byte
  // of E1 has acmod 7 and bit 0 set: 5 + 1 = 6 channels.
  static const BYTE kLfeBit[] = {0x10, 0x10, 0x04, 0x04, 0x04, 0x01, 0x04, 0x01};
  WORD channels = WORD(kChannels[acmod] + ((pack[f + 6] & kLfeBit[acmod]) ? 1 : 0));
  return FAILED(MakeAudioPackType(type, MEDIASUBTYPE_DOLBY_AC3, channels, kRates[fscod] >> shift, 0));
}

int DtsType(const BYTE* pack, size_t ss, size_t limit, CMediaType* type) {
  static const BYTE kSync[] = {0x7F, 0xFE, 0x80, 0x01};
  size_t f = FindFrame(pack, ss, limit, kSync, sizeof kSync);
  if (!f) return 1;
  // The channel arrangement spans two bytes. A low nibble of 2 followed by 0x74 gives amode 9,
  // five channels, and sfreq 13, 48000 Hz.
  int amode = ((pack[f + 7] & 0x0F) << 2) | (pack[f + 8] >> 6);
  int sfreq = (pack[f + 8] >> 2) & 0x0F;
  static const WORD kChannels[] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
  static const DWORD kRates[] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};
  // User-defined layouts (16 and above) are taken as stereo.
  WORD channels = amode < 16 ? kChannels[amode] : 2;
  return FAILED(MakeAudioPackType(type, MEDIASUBTYPE_DTS, channels, kRates[sfreq], 0));
}

// Needs no search or limit, as the format is in the packet's own audio header. An info byte of
// 0x01 means 16 bits, 48000 Hz and two channels; quantisation code 3 has no table entry and is
// refused.
int LpcmType(const BYTE* pack, size_t ss, CMediaType* type) {
  BYTE info = pack[ss + 5];
  static const WORD kBits[] = {16, 20, 24};
  int quantisation = info >> 6;
  if (quantisation == 3) return 1;
  DWORD rate = ((info >> 4) & 3) == 1 ? 96000 : 48000;
  return FAILED(MakeAudioPackType(type, MEDIASUBTYPE_DVD_LPCM_AUDIO, WORD((info & 7) + 1), rate, kBits[quantisation]));
}

// Takes the first 12-bit sync as a frame header. Bit 3 of the second byte picks the row of rates:
// FF FD C4 selects the second row and index 1, 48000 Hz. Mode 3 is mono, the other modes count as
// two channels.
int MpegAudioType(const BYTE* pack, size_t at, size_t limit, CMediaType* type) {
  for (; at + 4 <= limit; ++at) {
    const BYTE* h = pack + at;
    if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) continue;
    static const DWORD kRates[2][4] = {{22050, 24000, 16000, 24000}, {44100, 48000, 32000, 48000}};
    WORD channels = (h[3] >> 6) == 3 ? 1 : 2;
    DWORD rate = kRates[(h[1] & 0x08) ? 1 : 0][(h[2] >> 2) & 3];
    return FAILED(MakeAudioPackType(type, MEDIASUBTYPE_MPEG2_AUDIO, channels, rate, 0));
  }
  return 1;
}

// Looks for a sequence header, the place where the picture size is given; a pack without one
// yields no type. Bytes 2D 02 40 give 0x2D0 by 0x240, or 720 by 576.
int VideoType(const BYTE* pack, size_t at, size_t limit, CMediaType* type) {
  for (; at + 4 <= limit; ++at) {
    const BYTE* s = pack + at;
    if (!StartCodeAt(s) || s[3] != 0xB3) continue;
    LONG width = (LONG(s[4]) << 4) | (s[5] >> 4);
    LONG height = (LONG(s[5] & 0x0F) << 8) | s[6];
    return FAILED(MakeVideoPackType(type, MEDIASUBTYPE_MPEG2_VIDEO, width, height));
  }
  return 1;
}

// Must come before the format block is allocated, because InitMediaType clears the whole type,
// including the pointer to that block. For the same reason the type passed in should not own one
// yet.
void SetPackType(CMediaType* type, const GUID& subtype) {
  type->InitMediaType();
  type->SetType(&MEDIATYPE_DVD_ENCRYPTED_PACK);
  type->SetSubtype(&subtype);
  type->SetSampleSize(1);
  type->SetTemporalCompression(FALSE);
}

}  // namespace

// The aspect ratio is a fixed 4:3 and is not taken from the stream; fields not set here, such as
// bit rate and frame duration, stay zero.
HRESULT MakeVideoPackType(CMediaType* type, const GUID& subtype, LONG width, LONG height) {
  SetPackType(type, subtype);
  auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(type->AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)));
  if (!info) return E_OUTOFMEMORY;
  std::memset(info, 0, sizeof *info);
  info->hdr.dwPictAspectRatioX = 4;
  info->hdr.dwPictAspectRatioY = 3;
  info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->hdr.bmiHeader.biWidth = width;
  info->hdr.bmiHeader.biHeight = height;
  info->hdr.bmiHeader.biPlanes = 1;
  info->dwProfile = AM_MPEG2Profile_Main;
  info->dwLevel = AM_MPEG2Level_Main;
  type->SetFormatType(&FORMAT_MPEG2Video);
  return S_OK;
}

// Block alignment and byte rate stay zero; the callers for compressed formats pass 0 bits per
// sample.
HRESULT MakeAudioPackType(CMediaType* type, const GUID& subtype, WORD channels, DWORD samplesPerSecond,
                          WORD bitsPerSample) {
  SetPackType(type, subtype);
  auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wave) return E_OUTOFMEMORY;
  std::memset(wave, 0, sizeof *wave);
  wave->nChannels = channels;
  wave->nSamplesPerSec = samplesPerSecond;
  wave->wBitsPerSample = bitsPerSample;
  type->SetFormatType(&FORMAT_WaveFormatEx);
  return S_OK;
}

int ParsePackHeader(const BYTE* pack, REFERENCE_TIME* clock, REFERENCE_TIME* end) {
  if (!StartCodeAt(pack) || pack[3] != 0xBA) return 1;
  const BYTE* p = pack + 4;
  // Collects the 33-bit base around its marker bits. Base ticks are 1/90000 s and extension ticks
  // 1/300 of that; the result is in 100 ns units, so a base of 90000 with extension 0 gives
  // 10000000, one second.
  LONGLONG base = (LONGLONG(p[0] & 0x38) << 27) | (LONGLONG(p[0] & 0x03) << 28) | (LONGLONG(p[1]) << 20) |
                  (LONGLONG(p[2] & 0xF8) << 12) | (LONGLONG(p[2] & 0x03) << 13) | (LONGLONG(p[3]) << 5) |
                  (p[4] >> 3);
  LONGLONG extension = (LONGLONG(p[4] & 0x03) << 7) | (p[5] >> 1);
  REFERENCE_TIME scr = (base * 1000 + extension * 1000 / 300) / 9;
  if (clock) *clock = scr;
  if (end) {
    // The mux rate is in units of 50 bytes per second, and the time for 2048 bytes is rounded up:
    // a rate of 25200 gives 16254, about 1.6 ms.
    LONGLONG rate = (LONGLONG(pack[10]) << 14) | (LONGLONG(pack[11]) << 6) | (pack[12] >> 2);
    // A pack without a mux rate takes no time; the next clock reference places the next one.
    *end = rate ? scr + (5 * rate + 2047999999) / (5 * rate) : scr;
  }
  return 0;
}

// Recognised by a system header directly after the pack header, where other packs have their first
// packet.
bool IsNavigationPack(const BYTE* pack) { return StartCodeAt(pack + kPacketAt) && StreamId(pack) == 0xBB; }

bool IsStreamPack(const BYTE* pack) {
  if (!StartCodeAt(pack + kPacketAt)) return false;
  BYTE id = StreamId(pack);
  if (id == 0xE0 || IsMpegAudio(id)) return true;
  // Checked before PayloadAt is used, because the substream id exists only in private stream 1.
  if (id != 0xBD) return false;
  BYTE sub = pack[PayloadAt(pack)];
  return (sub >= 0x20 && sub <= 0x3F) || (sub >= 0x80 && sub <= 0x8F) || (sub >= 0xA0 && sub <= 0xA7);
}

int ParsePts(const BYTE* pack, REFERENCE_TIME* time) {
  // The stream check comes first, since byte 21 holds the PTS flag only in packets with a PES
  // header of this kind.
  if (!IsStreamPack(pack) || !(pack[21] & 0x80)) return 1;
  const BYTE* p = pack + 23;
  LONGLONG pts = (LONGLONG((p[0] >> 1) & 7) << 30) | (LONGLONG(p[1]) << 22) | (LONGLONG(p[2] >> 1) << 15) |
                 (LONGLONG(p[3]) << 7) | (p[4] >> 1);
  // Same unit as the clock from ParsePackHeader, so the two can be subtracted; 45000 ticks become
  // 5000000.
  if (time) *time = pts * 1000 / 9;
  return 0;
}

PackPin PinForPack(const BYTE* pack, int audioStream, int subpictureStream, int audioCoding) {
  if (!StartCodeAt(pack + kPacketAt)) return PackPin::None;
  BYTE id = StreamId(pack);
  if (id == 0xE0) return PackPin::Video;
  // The number alone is ambiguous: substreams 0x80 and 0x88 are both stream 0. A known coding mode
  // therefore has to fit the packet's format too, while a negative one accepts any. A stream of -1
  // matches nothing.
  auto audio = [&](int stream, bool format) {
    return stream == audioStream && (audioCoding < 0 || format) ? PackPin::Audio : PackPin::None;
  };
  if (IsMpegAudio(id)) return audio(id & 7, audioCoding == 2 || audioCoding == 3);
  if (id != 0xBD) return PackPin::None;
  BYTE sub = pack[PayloadAt(pack)];
  if (sub >= 0x20 && sub <= 0x3F) return (sub & 0x1F) == subpictureStream ? PackPin::Subpicture : PackPin::None;
  if (sub >= 0x80 && sub <= 0x87) return audio(sub & 7, audioCoding == 0);
  if (sub >= 0x88 && sub <= 0x8F) return audio(sub & 7, audioCoding == 6);
  if (sub >= 0xA0 && sub <= 0xA7) return audio(sub & 7, audioCoding == 4);
  return PackPin::None;
}

// Subpicture packs reach the final return and get no type. Private stream 1 is split by substream
// id, since its formats keep their parameters in different places.
int DetectPackMediaType(const BYTE* pack, CMediaType* type) {
  if (!type || !StartCodeAt(pack + kPacketAt)) return 1;
  size_t limit = SearchEnd(pack);
  size_t at = PayloadAt(pack);
  BYTE id = StreamId(pack);
  if (id == 0xE0) return VideoType(pack, at, limit, type);
  if (IsMpegAudio(id)) return MpegAudioType(pack, at, limit, type);
  if (id != 0xBD) return 1;
  BYTE sub = pack[at];
  if (sub >= 0xA0 && sub <= 0xA7) return LpcmType(pack, at, type);
  if (sub >= 0x80 && sub <= 0x87) return Ac3Type(pack, at, limit, type);
  if (sub >= 0x88 && sub <= 0x8F) return DtsType(pack, at, limit, type);
  return 1;
}

}  // namespace dvdpack
