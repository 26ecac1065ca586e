// IPersistStream of the encoder filters: the settings table after the version word, as the
// count of values and each value as 8 bytes (an IEEE double, little-endian).
#pragma once

#include <streams.h>
#include <streams/pstream.h>

#include "enc_settings.h"

namespace zmenc {

class SettingsPersist : public CPersistStream {
 public:
  explicit SettingsPersist(Settings* settings);
  HRESULT WriteToStream(IStream* stream) override;
  // Every value checked before any is taken: a table of another size, or a value out of its
  // range, gives VFW_E_INVALID_FILE_FORMAT and changes nothing.
  HRESULT ReadFromStream(IStream* stream) override;
  int SizeMax() override;
  DWORD GetSoftwareVersion() override { return 1; }

 private:
  Settings* persisted_;
};

}  // namespace zmenc
