// The tape-deck model: a DV deck with a transport, a timecode reader and device capabilities.
// It keeps its tape position in frames and moves it when it is sent the AV/C absolute track
// number command (00 20 52 20 v0 v1 v2 FF: track number v / 4, six tracks a frame at 25 frames
// per second, five at 30).
#include <dshow.h>
#include <edevdefs.h>
#include <streams.h>
#include <zr_virtualcapture.h>

#include <cstring>
#include <vector>

#include "dshow_server.h"

namespace zrff {
namespace {

// Decides between the two systems the deck knows: these two signals mean 25 frames per second and
// six tracks a frame, and other values are handled as 30 and five.
bool Is625(LONG signal) {
  return signal == ED_TRANSBASIC_SIGNAL_625_50_SD || signal == ED_TRANSBASIC_SIGNAL_625_50_SDL;
}

// Holds for 0 to 99 only, since each digit gets four bits: 59 becomes 0x59. PackedTimecode keeps
// its fields in that range, taking the hours modulo 100.
BYTE Bcd(LONG v) { return BYTE(((v / 10) << 4) | (v % 10)); }

// The packed timecode (0xHHMMSSFF, two BCD digits each) of a frame number; at 30 frames per
// second with drop-frame numbering (frames 0 and 1 of every minute not divisible by ten skipped).
DWORD PackedTimecode(LONG frame, bool pal) {
  LONG fps = pal ? 25 : 30;
  if (!pal) {
    // Ten minutes hold 17982 frames: 18000 numbers less two in nine of the ten minutes. The first
    // minute has 1800 frames and the later ones 1798, so taking 2 off makes the quotient step
    // exactly at a minute's end. Frame 1799 stays 1799 (00:00:59:29), 1800 becomes 1802
    // (00:01:00:02) and 17982 becomes 18000 (00:10:00:00).
    LONG tens = frame / 17982, rest = frame % 17982;
    frame += 18 * tens + (rest >= 2 ? 2 * ((rest - 2) / 1798) : 0);
  }
  LONG f = frame % fps, s = frame / fps % 60, m = frame / fps / 60 % 60, h = frame / fps / 3600;
  // At 25 frames per second, frame 90061 splits into 1 hour, 0 minutes, 2 seconds and 11 frames
  // and is packed as 0x01000211.
  return (DWORD(Bcd(h % 100)) << 24) | (DWORD(Bcd(m)) << 16) | (DWORD(Bcd(s)) << 8) | Bcd(f);
}

// SetTape puts the model in a known state, and the device interfaces then read or change that
// state under m_lock. The position changes in two places, SetTape and a recognised raw command in
// GetTransportBasicParameters; GetTimecode turns it into a timecode. Transport modes are only
// remembered, so playing or winding does not advance the tape. With ED_MEDIA_NOT_PRESENT, mode
// changes, raw commands and timecode reads fail with E_FAIL.
class VirtualTapeDeck final : public CBaseFilter,
                              public IAMExtTransport,
                              public IAMExtDevice,
                              public IAMTimecodeReader,
                              public IZrVirtualTapeDeck {
 public:
  static CUnknown* CALLBACK Create(LPUNKNOWN outer, HRESULT* phr) {
    auto* d = new (std::nothrow) VirtualTapeDeck(outer);
    if (!d && phr) *phr = E_OUTOFMEMORY;
    return d;
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // With several interface bases, each has its own vtable pointer inside the object, so the cast
    // must name the interface asked for. GetInterface also adds the caller's reference.
    if (IsEqualIID(riid, IID_IAMExtTransport)) return GetInterface(static_cast<IAMExtTransport*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMExtDevice)) return GetInterface(static_cast<IAMExtDevice*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMTimecodeReader)) return GetInterface(static_cast<IAMTimecodeReader*>(this), ppv);
    if (IsEqualIID(riid, IID_IZrVirtualTapeDeck)) return GetInterface(static_cast<IZrVirtualTapeDeck*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // The deck is a control device without streams, so it has no pins; DeckPins registers the same.
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  // IZrVirtualTapeDeck
  STDMETHODIMP SetTape(LONG media, LONG signal, LONG deviceType, LONG frame) override {
    if (frame < 0) return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    // The transport mode is not part of the tape and keeps its value across this call.
    m_media = media, m_signal = signal, m_deviceType = deviceType, m_frame = frame;
    // Forgetting the old command lets GetLastCommand report length 0 until a new one arrives.
    m_command.clear();
    return S_OK;
  }
  STDMETHODIMP GetLastCommand(BYTE* bytes, LONG size, LONG* length) override {
    // A size of 0 with null bytes is allowed, so a caller can ask for the length first.
    if (!length || (size > 0 && !bytes)) return E_POINTER;
    CAutoLock lock(&m_lock);
    *length = LONG(m_command.size());
    // The copy stops at the smaller of the two sizes, while *length carries the full command
    // length, so a caller can tell that its buffer was too short.
    if (size > 0) std::memcpy(bytes, m_command.data(), std::min<size_t>(size_t(size), m_command.size()));
    return S_OK;
  }

  // IAMExtDevice and IAMExtTransport
  STDMETHODIMP GetCapability(LONG capability, LONG* value, double*) override {
    if (!value) return E_POINTER;
    CAutoLock lock(&m_lock);
    if (capability == ED_DEVCAP_DEVICE_TYPE)
      *value = m_deviceType;
    else if (capability == ED_DEVCAP_NORMAL_RATE)
      *value = Is625(m_signal) ? ED_RATE_25 : ED_RATE_2997;
    else
      return E_NOTIMPL;
    return S_OK;
  }
  STDMETHODIMP get_ExternalDeviceID(LPOLESTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ExternalDeviceVersion(LPOLESTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DevicePower(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DevicePower(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Calibrate(HEVENT, LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DevicePort(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DevicePort(LONG*) override { return E_NOTIMPL; }

  // IAMExtTransport
  STDMETHODIMP put_MediaState(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_MediaState(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_LocalControl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_LocalControl(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetStatus(LONG item, LONG* value) override {
    if (!value) return E_POINTER;
    CAutoLock lock(&m_lock);
    if (item == ED_MODE)
      *value = m_mode;
    else if (item == ED_MEDIA_TYPE)
      *value = m_media;
    else
      return E_NOTIMPL;
    return S_OK;
  }
  // The input signal, or a raw AV/C command: *value bytes at the address given as the text.
  STDMETHODIMP GetTransportBasicParameters(LONG param, LONG* value, LPOLESTR* data) override {
    if (!value) return E_POINTER;
    CAutoLock lock(&m_lock);
    if (param == ED_TRANSBASIC_INPUT_SIGNAL) {
      *value = m_signal;
      return S_OK;
    }
    if (param != ED_RAW_EXT_DEV_CMD) return E_NOTIMPL;
    // *value is a byte count here and not an output; it is checked before the bytes are read, as
    // it bounds the copy below.
    if (!data || *value < 1 || *value > 512) return E_INVALIDARG;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(data);
    // Recorded before the tape check and before the command is recognised, so GetLastCommand also
    // shows commands that failed or had no effect.
    m_command.assign(bytes, bytes + *value);
    if (m_media == ED_MEDIA_NOT_PRESENT) return E_FAIL;
    if (*value == 8 && bytes[0] == 0x00 && bytes[1] == 0x20 && bytes[2] == 0x52 && bytes[3] == 0x20 &&
        bytes[7] == 0xFF) {
      // The 24-bit value comes low byte first, and the division drops its two lowest bits. Bytes
      // C0 5D 00 give 24000, which is track 6000.
      LONG track = (bytes[4] | (bytes[5] << 8) | (bytes[6] << 16)) / 4;
      // Rounds down to the frame that contains the track: track 6000 is frame 1000 with six tracks
      // a frame and frame 1200 with five. The move is immediate and leaves the deck stopped.
      m_frame = track / (Is625(m_signal) ? 6 : 5);
      m_mode = ED_MODE_STOP;
    }
    return S_OK;
  }
  STDMETHODIMP SetTransportBasicParameters(LONG, LONG, LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetTransportVideoParameters(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetTransportVideoParameters(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetTransportAudioParameters(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetTransportAudioParameters(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP put_Mode(LONG mode) override {
    CAutoLock lock(&m_lock);
    if (m_media == ED_MEDIA_NOT_PRESENT) return E_FAIL;
    // The value is kept unchecked, and both get_Mode and GetStatus(ED_MODE) give it back.
    m_mode = mode;
    return S_OK;
  }
  STDMETHODIMP get_Mode(LONG* mode) override {
    if (!mode) return E_POINTER;
    CAutoLock lock(&m_lock);
    *mode = m_mode;
    return S_OK;
  }
  STDMETHODIMP put_Rate(double) override { return E_NOTIMPL; }
  STDMETHODIMP get_Rate(double*) override { return E_NOTIMPL; }
  STDMETHODIMP GetChase(LONG*, LONG*, HEVENT*) override { return E_NOTIMPL; }
  STDMETHODIMP SetChase(LONG, LONG, HEVENT) override { return E_NOTIMPL; }
  STDMETHODIMP GetBump(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetBump(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_AntiClogControl(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_AntiClogControl(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetEditPropertySet(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetEditPropertySet(LONG*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetEditProperty(LONG, LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetEditProperty(LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_EditStart(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_EditStart(LONG) override { return E_NOTIMPL; }

  // IAMTimecodeReader
  STDMETHODIMP GetTCRMode(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetTCRMode(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP put_VITCLine(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_VITCLine(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTimecode(PTIMECODE_SAMPLE sample) override {
    if (!sample) return E_POINTER;
    CAutoLock lock(&m_lock);
    // The caller must fill in dwFlags before the call, as it selects what is read.
    if (sample->dwFlags != ED_DEVCAP_TIMECODE_READ) return E_INVALIDARG;
    if (m_media == ED_MEDIA_NOT_PRESENT) return E_FAIL;
    bool pal = Is625(m_signal);
    // This is the counting base of the timecode, hence 30 even where GetCapability reports a rate
    // of 29.97.
    sample->timecode.wFrameRate = WORD(pal ? 25 : 30);
    sample->timecode.wFrameFract = 0;
    sample->timecode.dwFrames = PackedTimecode(m_frame, pal);
    return S_OK;
  }

 private:
  // The base filter gets the same lock that guards the tape fields, so filter state changes and
  // deck calls exclude each other.
  explicit VirtualTapeDeck(LPUNKNOWN outer)
      : CBaseFilter(NAME("Virtual tape deck"), outer, &m_lock, CLSID_ZrVirtualTapeDeck) {}

  CCritSec m_lock;
  LONG m_media = ED_MEDIA_DVC;
  LONG m_signal = ED_TRANSBASIC_SIGNAL_625_50_SD;
  LONG m_deviceType = ED_DEVTYPE_VCR;
  LONG m_mode = ED_MODE_STOP;
  LONG m_frame = 0;
  std::vector<BYTE> m_command;
};

zrdshow::SystemFilterPins DeckPins() { return {nullptr, 0}; }

// MERIT_DO_NOT_USE keeps the graph builder from picking the deck on its own; it has to be created
// by its class id or chosen from a device list.
const zrdshow::SystemClass g_tapeDeck(CLSID_ZrVirtualTapeDeck, u"ZR Virtual DV Deck",
                                      zrdshow::CreateObject<VirtualTapeDeck::Create>, MERIT_DO_NOT_USE, DeckPins);

}  // namespace
}  // namespace zrff
