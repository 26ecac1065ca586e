// The Vorbis media type the splitter gives Ogg Vorbis streams (the decoder is a plug-in): one
// packet per sample, the three header packets in band as the first samples of each run; the
// format block starts with the 16-bit channel count and, at offset 4, the 32-bit sample rate.
#pragma once

#include <strmif.h>

DEFINE_GUID(MEDIASUBTYPE_Vorbis, 0xcddca2d5, 0x6d75, 0x4f98, 0x84, 0x0e, 0x73, 0x7b, 0xed, 0xd5, 0xc6, 0x3b);
DEFINE_GUID(FORMAT_VorbisFormat, 0x6bddfa7e, 0x9f22, 0x46a9, 0xab, 0x5e, 0x88, 0x4e, 0xff, 0x29, 0x4d, 0x9f);
