// Stored codec settings into a converter's convert object.
#include "engine/local_persistence.h"

#include "engine/converter.h"
#include "objects/convert_interfaces.h"

using qvconv_filters::Guarded;

// Answers false when no host is attached, before anything is asked of the host. The answer itself
// comes from the convert object's CanSaveObjectSettings for the same flags, and a failed HRESULT
// throws inside Guarded instead of reading as false.
bool CQVCONVConverterLocalPersistence::CanLoadSettings(INT32 flags) {
  return Guarded("Error occurred while trying to query for load converter's settings", [&] {
    if (!HasHost()) return false;
    IzrmmConvert13* convert = GetHost()->GetConvertObject();
    qvconv_filters::Released<IzrmmConvert13> held{convert};
    VARIANT_BOOL can = VARIANT_FALSE;
    HRESULT hr = convert->CanSaveObjectSettings(flags, &can);
    if (FAILED(hr)) throw CZRHRFailedException(hr);
    return can != VARIANT_FALSE;
  });
}

bool CQVCONVConverterLocalPersistence::CanLoadAudioCodecSettings() {
  return Guarded("Error occurred while trying to query for load audio codec's settings",
                 [&] { return CanLoadSettings(kAudioCompressors); });
}

bool CQVCONVConverterLocalPersistence::CanLoadVideoCodecSettings() {
  return Guarded("Error occurred while trying to query for load video codec's settings",
                 [&] { return CanLoadSettings(kVideoCompressors); });
}

// Takes over the caller's reference to memory, so callers must not release it afterwards. A host
// must be attached first, because unlike CanLoadSettings this has no answer for a missing one.
void CQVCONVConverterLocalPersistence::LoadSettings(INT32 flags, IUnknown* memory) {
  // Held outside Guarded, before the host is touched, so the reference is given back on every way
  // out, throws included.
  qvconv_filters::Released<IUnknown> heldMemory{memory};
  Guarded("Error occurred while trying to load converter's settings", [&] {
    IzrmmConvert13* convert = GetHost()->GetConvertObject();
    qvconv_filters::Released<IzrmmConvert13> held{convert};
    HRESULT hr = convert->LoadSettingsFromStream(memory, flags);
    if (FAILED(hr)) {
      // Message 69 is a format that takes the flags, 16 for an audio load and 32 for a video load.
      CString text;
      text.Format(GetMessageText(69), int(flags));
      throw CZRHRFailedException(hr, text);
    }
  });
}

void CQVCONVConverterLocalPersistence::LoadAudioCodecSettings(IUnknown* memory) {
  Guarded("Error occurred while trying to load audio codec's settings",
          [&] { LoadSettings(kAudioCompressors, memory); });
}

void CQVCONVConverterLocalPersistence::LoadVideoCodecSettings(IUnknown* memory) {
  Guarded("Error occurred while trying to load video codec's settings",
          [&] { LoadSettings(kVideoCompressors, memory); });
}
