// The Vorbis media type the splitter gives Ogg Vorbis streams (the decoder is a plug-in): one
// packet per sample, the three header packets in band as the first samples of each run; the
// format block starts with the 16-bit channel count and, at offset 4, the 32-bit sample rate.
#pragma once

#include <strmif.h>

DEFINE_GUID(MEDIASUBTYPE_Vorbis, 0xcddca2d5, 0x6d75, 0x4f98, 0x84, 0x0e, 0x73, 0x7b, 0xed, 0xd5, 0xc6, 0x3b);
DEFINE_GUID(FORMAT_VorbisFormat, 0x6bddfa7e, 0x9f22, 0x46a9, 0xab, 0x5e, 0x88, 0x4e, 0xff, 0x29, 0x4d, 0x9f);

// Vorbis with its three header packets in the format block (encoders give this form): a
// VORBISFORMAT2, then the packets one after the other; each sample is one audio packet.
DEFINE_GUID(MEDIASUBTYPE_Vorbis2, 0x8d2fd10b, 0x5841, 0x4a6b, 0x89, 0x05, 0x58, 0x8f, 0xec, 0x1a, 0xde, 0xd9);
DEFINE_GUID(FORMAT_VorbisFormat2, 0xb36e107f, 0xa938, 0x4387, 0x93, 0xc7, 0x55, 0xe9, 0x66, 0x75, 0x74, 0x73);

struct VORBISFORMAT2 {
  DWORD Channels;
  DWORD SamplesPerSec;
  DWORD BitsPerSample;
  DWORD HeaderSize[3];
};
