// Optical disc kinds recognised by their files, and the names of the DVD-Video structure.
#pragma once

#include "text/string_depository.h"

// Disc kinds: 0 none, 1 Video CD, 2 DVD-Video, 3 audio CD.
enum { ZR_DISC_NONE = 0, ZR_DISC_VCD = 1, ZR_DISC_DVD = 2, ZR_DISC_AUDIO_CD = 3, ZR_DISC_KIND_COUNT = 4 };

// The file pattern of each kind, relative to a drive's root ("" for kind 0: nothing to look for).
const CZRStringDepository& GetDiscKindPatterns();
// The display name of each kind ("" for kind 0).
const CZRStringDepository& GetDiscKindNames();

// An existing file named *.iso (any case): a DVD-Video disc image, which stands for the disc it
// holds wherever a VIDEO_TS folder does.
bool IsDvdImageFile(LPCSTR path);

extern const char ZR_DVD_VIDEO_TS_IFO_PATH[];  // "VIDEO_TS\VIDEO_TS.IFO"
extern const char ZR_DVD_VIDEO_TS_FOLDER[];    // "VIDEO_TS"
extern const char ZR_DVD_VIDEO_TS_IFO[];       // "VIDEO_TS.IFO"
