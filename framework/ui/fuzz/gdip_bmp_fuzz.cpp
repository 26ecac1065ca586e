// libFuzzer target of the stored picture record: the input is a record. A record that loads
// gives a picture that stores as PNG, and that record loads back to a picture of the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QtGlobal>

#include "core/fuzz/fuzz_archive.h"
#include "ui/gdip_bmp.h"
#include "zr_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // decoders' complaints
    return zr::ui::Initialize();
  }();
  if (!ready) return 0;
  CZRGDIPBmp picture;
  if (!zrfuzz::Load(picture, data, size) || picture.IsEmpty()) return 0;
  SIZE s = picture.GetSize();
  // Very large pictures are left to the decoders' own limits; encoding them again is slow.
  if (LONGLONG(s.cx) * s.cy > 4096 * 4096) return 0;
  std::vector<BYTE> stored;
  if (zrfuzz::Refused([&] { stored = zrfuzz::Store(picture); })) return 0;
  zrfuzz::Check(stored.size() > 12 && stored[0] == 0 && stored[12] == 0x89, "stored as PNG");
  CZRGDIPBmp again;
  zrfuzz::Check(zrfuzz::Load(again, stored), "stored record loads");
  zrfuzz::Check(again.GetSize().cx == s.cx && again.GetSize().cy == s.cy, "same size");
  return 0;
}
