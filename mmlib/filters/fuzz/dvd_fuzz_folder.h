// The DVD fuzz targets' folder: the input split into navigation files, each a 32-bit big-endian
// length and its bytes (the last file takes what is left), written into one temporary folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace dvdfuzz {

// The target's own temporary folder, made once (in memory where /dev/shm is writable).
inline const std::string& Folder(const char* target) {
  static bool made = false;
  static const std::string folder = [target] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string pattern = std::string(base) + "/" + target + ".XXXXXX";
    made = mkdtemp(pattern.data()) != nullptr;
    return made ? pattern : std::string(base);
  }();
  // Removed at exit, only when it is the folder made here.
  static const int removal = std::atexit([] {
    std::error_code ec;
    if (made) std::filesystem::remove_all(folder, ec);
  });
  (void)removal;
  return folder;
}

// Takes the next length-prefixed part (or everything left for the last file).
inline std::string Take(const uint8_t*& data, size_t& size, bool last) {
  size_t n = size;
  if (!last) {
    if (size < 4) return {};
    n = size_t(data[0]) << 24 | size_t(data[1]) << 16 | size_t(data[2]) << 8 | data[3];
    data += 4;
    size -= 4;
    if (n > size) n = size;
  }
  std::string part(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return part;
}

inline void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace dvdfuzz
