// Loads a stored audio- or video-codec settings block into the host converter's convert object.
#pragma once

#include <ole2.h>

#include "core/refcount.h"
#include "engine/filter_wrapper.h"

class CQVCONVConverterLocalPersistence : public CRefCountImpl<CZRExtensionImpl<CQVCONVConverter>> {
 public:
  // The convert object's settings flags.
  enum { kAudioCompressors = 16, kVideoCompressors = 32 };

  // False without a host.
  bool CanLoadSettings(INT32 flags);
  bool CanLoadAudioCodecSettings();
  bool CanLoadVideoCodecSettings();
  // The memory object is the library's (a memory state's), handed over with its reference.
  void LoadSettings(INT32 flags, IUnknown* memory);
  void LoadAudioCodecSettings(IUnknown* memory);
  void LoadVideoCodecSettings(IUnknown* memory);
};
