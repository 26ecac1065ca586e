// Fuzz target of the live URL source's content sniffing (first bytes, MIME types) and of its
// playlist references (M3U, PLS, ASX) with their conversion to wide text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filters/live_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool icy = size > 0 && (data[0] & 1);
  live::SniffSubtype(data, size, icy);
  const std::string text(reinterpret_cast<const char*>(data), size);
  live::MimeSubtype(text.c_str());
  for (live::Playlist kind : {live::Playlist::M3u, live::Playlist::Pls, live::Playlist::Asx}) {
    std::string ref = live::PlaylistReference(kind, text.data(), text.size());
    if (ref.size() > live::kMaxPlaylistText) __builtin_trap();
    std::u16string wide = live::WidenReference(ref);
    if (wide.size() > ref.size()) __builtin_trap();
  }
  return 0;
}
