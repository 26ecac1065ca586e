// The table of still formats.
#include "still_formats.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zrstill {

namespace {

// Holds the properties of each format and opens target files for the format writers. FindFormat
// looks a format up by id, and OpenStillFile passes the path and options to the writer for that
// id. CreateTargetStream wraps CreateTargetFile for writers that need a FILE, and both report
// failure through errno, which TargetFileError turns into an HRESULT.
const FormatInfo kFormats[] = {
    {0, u".bmp", 2, 0, false, false}, {1, u".jpg", 3, 0, true, false}, {2, u".png", 2, 0, false, false},
    {3, u".tif", 3, 1, false, true},  {4, u".gif", 0, 0, false, true},
};

}  // namespace

// An existing file is emptied on opening, so any overwrite check must come earlier. A symbolic
// link as the last path component fails with ELOOP.
int CreateTargetFile(const std::string& path) {
  // Read too: libtiff reads back the directories of a file of pages.
  return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
}

FILE* CreateTargetStream(const std::string& path) {
  const int fd = CreateTargetFile(path);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    // close may change errno, which callers read after a null result.
    const int error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

HRESULT TargetFileError(int error) {
  return HRESULT_FROM_WIN32(error == ELOOP ? ERROR_CANT_RESOLVE_FILENAME : ERROR_PATH_NOT_FOUND);
}

// Returns null for an unknown id.
const FormatInfo* FindFormat(LONG id) {
  for (const FormatInfo& f : kFormats)
    if (f.id == id) return &f;
  return nullptr;
}

HRESULT OpenStillFile(const std::string& path, const StillOptions& o, std::unique_ptr<StillFile>* out) {
  switch (o.format) {
    case 0: return OpenBmp(path, o, out);
    case 1: return OpenJpeg(path, o, out);
    case 2: return OpenPng(path, o, out);
    case 3: return OpenTiff(path, o, out);
    case 4: return OpenGif(path, o, out);
    default: return E_INVALIDARG;
  }
}

}  // namespace zrstill
