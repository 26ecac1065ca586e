// The encoders' settings in a stream.
#include "enc_persist.h"

#include <cstring>

namespace zmenc {

SettingsPersist::SettingsPersist(Settings* settings) : CPersistStream(nullptr, nullptr), persisted_(settings) {}

// Works on one snapshot, so the count matches the values even if a setting is written meanwhile.
// Shifting the bits out low byte first gives the same stream on a machine of either byte order.
HRESULT SettingsPersist::WriteToStream(IStream* stream) {
  std::vector<double> values = persisted_->Snapshot();
  HRESULT hr = WriteInt(stream, int(values.size()));
  for (size_t i = 0; SUCCEEDED(hr) && i < values.size(); ++i) {
    uint64_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    BYTE bytes[8];
    for (int b = 0; b < 8; ++b) bytes[b] = BYTE(bits >> (8 * b));
    ULONG written = 0;
    hr = stream->Write(bytes, sizeof bytes, &written);
    // A short write that reports success is still a failure, or a truncated table would pass as
    // saved.
    if (SUCCEEDED(hr) && written != sizeof bytes) hr = STG_E_MEDIUMFULL;
  }
  return hr;
}

HRESULT SettingsPersist::ReadFromStream(IStream* stream) {
  HRESULT hr = S_OK;
  int count = ReadInt(stream, hr);
  if (FAILED(hr)) return hr;
  // An encoder of an earlier version stored fewer settings: those added since keep their values.
  if (count < 0 || size_t(count) > persisted_->Snapshot().size()) return VFW_E_INVALID_FILE_FORMAT;
  std::vector<double> values(size_t(count), 0.0);
  for (size_t i = 0; i < values.size(); ++i) {
    BYTE bytes[8];
    ULONG got = 0;
    hr = stream->Read(bytes, sizeof bytes, &got);
    if (FAILED(hr)) return hr;
    if (got != sizeof bytes) return VFW_E_INVALID_FILE_FORMAT;
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= uint64_t(bytes[b]) << (8 * b);
    std::memcpy(&values[i], &bits, sizeof bits);
    if (!persisted_->Valid(i, values[i])) return VFW_E_INVALID_FILE_FORMAT;
  }
  // A second pass, reached after the whole table has passed Valid, so a bad later value cannot
  // leave the earlier ones applied.
  for (size_t i = 0; i < values.size(); ++i) persisted_->Put(i, values[i]);
  return S_OK;
}

// An upper bound that grows with the table: 10 settings give 24 + 80 = 104 bytes.
int SettingsPersist::SizeMax() { return int(24 + persisted_->Snapshot().size() * 8); }

}  // namespace zmenc
