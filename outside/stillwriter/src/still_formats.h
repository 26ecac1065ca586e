// The still formats: their table, and a file that takes RGB pictures (one, or pages).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zrstill {

struct FormatInfo {
  LONG id;
  const char16_t* extension;
  LONG subFormats;
  LONG defaultSubFormat;
  bool quality;
  bool multiPage;
};

// The row of a format id, or null.
const FormatInfo* FindFormat(LONG id);

// A picture as 8-bit RGB rows, top row first.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * 3 bytes a row
};

struct StillOptions {
  LONG format = 1, subFormat = 0, quality = 75;
};

// One image file being written. Single-page formats take one picture.
class StillFile {
 public:
  virtual ~StillFile() = default;
  // `duration` in 100-ns units (for animated pages; 0 when unknown).
  virtual HRESULT Add(const RgbPicture& p, int64_t duration) = 0;
  // Finishes the file; a file not closed is removed.
  virtual HRESULT Close() = 0;
};

// Creates (or empties) the file at `path` for writing; a symbolic link there is never written
// through. -1, or null, on failure, with errno saying why.
int CreateTargetFile(const std::string& path);
FILE* CreateTargetStream(const std::string& path);
// What the failure of errno `error` to create a target file is reported as.
HRESULT TargetFileError(int error);

// Creates (replacing) the file at `path` for the format.
HRESULT OpenStillFile(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out);

// The writers, one per library (or format).
HRESULT OpenBmp(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out);
HRESULT OpenJpeg(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out);
HRESULT OpenPng(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out);
HRESULT OpenTiff(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out);
HRESULT OpenGif(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out);

}  // namespace zrstill
