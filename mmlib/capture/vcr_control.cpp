// The tape transport control over the external-device interfaces.
#include "capture/vcr_control.h"

#include <edevdefs.h>

#include <iterator>

namespace {

// The transport mode each command sets, in the order of the modes 1..13.
const LONG kModes[] = {ED_MODE_PLAY,
                       ED_MODE_STOP,
                       ED_MODE_FREEZE,
                       ED_MODE_FF,
                       ED_MODE_REW,
                       ED_MODE_RECORD,
                       ED_MODE_RECORD_FREEZE,
                       ED_MODE_STEP_FWD,
                       ED_MODE_STEP_REV,
                       ED_MODE_PLAY_FASTEST_FWD,
                       ED_MODE_PLAY_SLOWEST_FWD,
                       ED_MODE_PLAY_FASTEST_REV,
                       ED_MODE_PLAY_SLOWEST_REV};

// The value of two BCD digits; -1 when a digit is above 9.
LONG FromBcd(DWORD byte) {
  // The masks keep only the low byte, so callers may pass a shifted DWORD with higher fields still
  // in it. 0x59 gives 59; 0x5A gives -1.
  DWORD tens = (byte >> 4) & 0xF, units = byte & 0xF;
  return tens > 9 || units > 9 ? -1 : LONG(tens * 10 + units);
}

// The AV/C absolute track number command carries the track number in 24 bits.
constexpr LONGLONG kMaxTrackValue = 0xFFFFFF;

}  // namespace

// Common path of the thirteen transport commands. Without a transport it reports E_NOINTERFACE; a
// success code from the device is passed on unchanged.
HRESULT CzrmmVCRControl::SetMode(LONG mode) {
  if (!m_transport) return Error(E_NOINTERFACE);
  HRESULT hr = m_transport->put_Mode(mode);
  return FAILED(hr) ? Error(hr) : hr;
}

// The index is the zrmmVCRControl_Mode value minus one, so Play (1) uses entry 0. Reordering
// kModes would change these commands and get_Mode together.
STDMETHODIMP CzrmmVCRControl::Play() { return SetMode(kModes[0]); }
STDMETHODIMP CzrmmVCRControl::Stop() { return SetMode(kModes[1]); }
STDMETHODIMP CzrmmVCRControl::Pause() { return SetMode(kModes[2]); }
STDMETHODIMP CzrmmVCRControl::FastForward() { return SetMode(kModes[3]); }
STDMETHODIMP CzrmmVCRControl::Rewind() { return SetMode(kModes[4]); }
STDMETHODIMP CzrmmVCRControl::Record() { return SetMode(kModes[5]); }
STDMETHODIMP CzrmmVCRControl::PauseRecording() { return SetMode(kModes[6]); }
STDMETHODIMP CzrmmVCRControl::StepForward() { return SetMode(kModes[7]); }
STDMETHODIMP CzrmmVCRControl::StepBackward() { return SetMode(kModes[8]); }
STDMETHODIMP CzrmmVCRControl::FastestForward() { return SetMode(kModes[9]); }
STDMETHODIMP CzrmmVCRControl::SlowestForward() { return SetMode(kModes[10]); }
STDMETHODIMP CzrmmVCRControl::FastestReverse() { return SetMode(kModes[11]); }
STDMETHODIMP CzrmmVCRControl::SlowestReverse() { return SetMode(kModes[12]); }

// Maps the device's mode back through kModes: ED_MODE_REW sits at index 4 and yields 5, Rewind. A
// missing transport, a failed query or an unlisted mode yields Unknown with S_OK.
STDMETHODIMP CzrmmVCRControl::get_Mode(LONG* value) {
  if (!value) return Error(E_POINTER);
  *value = zrmmVCRControl_Mode_Unknown;
  LONG mode = 0;
  if (m_transport && SUCCEEDED(m_transport->GetStatus(ED_MODE, &mode)))
    for (size_t i = 0; i < std::size(kModes); ++i)
      if (kModes[i] == mode) *value = LONG(i + 1);
  return S_OK;
}

// NotPresent covers a missing transport and a failed query as well as an empty deck; Unknown means
// the device answered with a media type not listed here.
STDMETHODIMP CzrmmVCRControl::get_MediaType(LONG* value) {
  if (!value) return Error(E_POINTER);
  *value = zrmmVCRControl_MediaType_NotPresent;
  LONG media = 0;
  if (m_transport && SUCCEEDED(m_transport->GetStatus(ED_MEDIA_TYPE, &media))) {
    switch (media) {
      case ED_MEDIA_VHS:
        *value = zrmmVCRControl_MediaType_VHS;
        break;
      case ED_MEDIA_DVC:
        *value = zrmmVCRControl_MediaType_DVC;
        break;
      case ED_MEDIA_NOT_PRESENT:
        *value = zrmmVCRControl_MediaType_NotPresent;
        break;
      default:
        *value = zrmmVCRControl_MediaType_Unknown;
        break;
    }
  }
  return S_OK;
}

// Asks the external-device interface, not the transport. NotPresent means there was no answer,
// Unknown an answer outside the three listed types.
STDMETHODIMP CzrmmVCRControl::get_DeviceType(LONG* value) {
  if (!value) return Error(E_POINTER);
  *value = zrmmVCRControl_DeviceType_NotPresent;
  LONG type = 0;
  if (m_extDevice && SUCCEEDED(m_extDevice->GetCapability(ED_DEVCAP_DEVICE_TYPE, &type, nullptr))) {
    switch (type) {
      case ED_DEVTYPE_VCR:
        *value = zrmmVCRControl_DeviceType_VCR;
        break;
      case ED_DEVTYPE_CAMERA:
        *value = zrmmVCRControl_DeviceType_Camera;
        break;
      case ED_DEVTYPE_DVHS:
        *value = zrmmVCRControl_DeviceType_DVHS;
        break;
      default:
        *value = zrmmVCRControl_DeviceType_Unknown;
        break;
    }
  }
  return S_OK;
}

// The output is written only on success, so a failed read leaves the caller's value untouched.
STDMETHODIMP CzrmmVCRControl::ReadTimecode(LONG* timecode) {
  if (!m_timecodeReader) return Error(E_NOINTERFACE);
  if (!timecode) return Error(E_POINTER);
  TIMECODE_SAMPLE sample = {};
  sample.dwFlags = ED_DEVCAP_TIMECODE_READ;
  HRESULT hr = m_timecodeReader->GetTimecode(&sample);
  if (FAILED(hr)) return Error(hr);
  *timecode = LONG(sample.timecode.dwFrames);
  return S_OK;
}

// Seeks by turning the timecode into an absolute track number, which needs the tape to be DV and
// the signal standard to be known; either query failing ends the seek before any command is sent.
STDMETHODIMP CzrmmVCRControl::SeekTimecode(LONG timecode) {
  if (!m_transport) return Error(E_NOINTERFACE);
  LONG media = 0;
  HRESULT hr = m_transport->GetStatus(ED_MEDIA_TYPE, &media);
  if (FAILED(hr)) return Error(hr);
  if (media != ED_MEDIA_DVC) return Error(E_FAIL);
  LONG signal = 0;
  hr = m_transport->GetTransportBasicParameters(ED_TRANSBASIC_INPUT_SIGNAL, &signal, nullptr);
  if (FAILED(hr)) return Error(hr);
  // Both 625/50 signals count as PAL; every other signal takes the 30-frame drop-frame path.
  const bool pal = signal == ED_TRANSBASIC_SIGNAL_625_50_SD || signal == ED_TRANSBASIC_SIGNAL_625_50_SDL;
  const LONG rate = pal ? 25 : 30;
  DWORD packed = DWORD(timecode);
  LONG h = FromBcd(packed >> 24), m = FromBcd(packed >> 16), s = FromBcd(packed >> 8), f = FromBcd(packed);
  // Hours have no limit of their own here; the track number check below bounds them.
  if (h < 0 || m < 0 || s < 0 || f < 0 || m >= 60 || s >= 60 || f >= rate) return Error(E_INVALIDARG);
  LONGLONG minutes = 60LL * h + m, seconds = 60 * minutes + s;
  // Drop-frame timecode skips two frame numbers each minute except every tenth. 00:10:00:00 is 30
  // * 600 - 2 * (10 - 1) = frame 17982.
  LONGLONG frame = pal ? 25 * seconds + f : 30 * seconds + f - 2 * (minutes - minutes / 10);
  // Each frame advances the value by 20, or 24 for PAL, so frame 17982 becomes 359640.
  LONGLONG value = 4 * (pal ? 6 : 5) * frame;
  // Must precede the byte casts, which would silently drop bits above the 24th and seek to a wrong
  // position.
  if (value > kMaxTrackValue) return Error(E_INVALIDARG);
  // The track number goes low byte first: 359640 is 0x057CD8, sent as D8 7C 05.
  BYTE command[8] = {0x00, 0x20, 0x52, 0x20, BYTE(value), BYTE(value >> 8), BYTE(value >> 16), 0xFF};
  LONG length = sizeof command;
  // For a raw command the last argument carries the byte buffer, not a string pointer, hence the
  // cast.
  hr = m_transport->GetTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &length, reinterpret_cast<LPOLESTR*>(command));
  return FAILED(hr) ? Error(hr) : S_OK;
}

// The old interfaces are released first because QueryInterface writes straight into the pointers
// and would leak what they held. Query results are ignored: an unsupported interface stays null,
// which the other members check. A null object just unbinds.
STDMETHODIMP CzrmmVCRControl::SetWrappedObject(IUnknown* object) {
  m_transport.Release();
  m_timecodeReader.Release();
  m_extDevice.Release();
  m_device = object;
  if (object) {
    object->QueryInterface(IID_IAMExtTransport, reinterpret_cast<void**>(&m_transport));
    object->QueryInterface(IID_IAMExtDevice, reinterpret_cast<void**>(&m_extDevice));
    object->QueryInterface(IID_IAMTimecodeReader, reinterpret_cast<void**>(&m_timecodeReader));
  }
  return S_OK;
}

// Asking for IUnknown returns the object's COM identity with a reference the caller must release.
STDMETHODIMP CzrmmVCRControl::GetWrappedObject(IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!m_device) return E_NOINTERFACE;
  return m_device->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

// FALSE also when there is no transport or the query fails.
BOOL CzrmmVCRControl::IsVcrDevice() {
  LONG type = 0;
  return m_transport && SUCCEEDED(m_transport->GetCapability(ED_DEVCAP_DEVICE_TYPE, &type, nullptr)) &&
         type == ED_DEVTYPE_VCR;
}

// FALSE does not prove a 30-frame device, since a missing interface or failed query gives it too.
BOOL CzrmmVCRControl::IsPalDevice() {
  LONG rate = 0;
  return m_extDevice && SUCCEEDED(m_extDevice->GetCapability(ED_DEVCAP_NORMAL_RATE, &rate, nullptr)) &&
         rate == ED_RATE_25;
}
