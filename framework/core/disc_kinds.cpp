/*
 * Keeps the tables of file patterns and display names by disc kind, and recognises disc images by
 * extension and file attributes. Each table is a static local built on the first call, so other
 * start-up code can use it whatever the initialisation order; kBuilt makes both calls at start-up.
 */
#include "core/disc_kinds.h"

#include <strings.h>

#include <cstring>

#include "win32/files.h"

const char ZR_DVD_VIDEO_TS_IFO_PATH[] = "VIDEO_TS\\VIDEO_TS.IFO";
const char ZR_DVD_VIDEO_TS_FOLDER[] = "VIDEO_TS";
const char ZR_DVD_VIDEO_TS_IFO[] = "VIDEO_TS.IFO";

const CZRStringDepository& GetDiscKindPatterns() {
  static const CZRStringDepository table{
      {ZR_DISC_NONE, ""},
      {ZR_DISC_VCD, "MPEGAV\\*.dat"},
      {ZR_DISC_DVD, "VIDEO_TS\\VIDEO_TS.IFO"},
      {ZR_DISC_AUDIO_CD, "*.cda"},
  };
  return table;
}

const CZRStringDepository& GetDiscKindNames() {
  static const CZRStringDepository table{
      {ZR_DISC_NONE, ""},
      {ZR_DISC_VCD, "Video CD"},
      {ZR_DISC_DVD, "DVD Video"},
      {ZR_DISC_AUDIO_CD, "Audio CD"},
  };
  return table;
}

bool IsDvdImageFile(LPCSTR path) {
  const size_t length = path != nullptr ? std::strlen(path) : 0;
  // A null path has length 0 and fails here; the length test also keeps the suffix pointer inside
  // the string.
  if (length < 4 || strcasecmp(path + length - 4, ".iso") != 0) return false;
  const DWORD attributes = ::GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {
// Built while the program starts.
[[maybe_unused]] const bool kBuilt = (GetDiscKindPatterns(), GetDiscKindNames(), true);
}  // namespace
