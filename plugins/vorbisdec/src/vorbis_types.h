// The Vorbis decoder's identifiers: its class, the compressed-audio subtypes and format type it
// takes, the "ZV" wave tag, and the name interface of the makers' filters.
#pragma once

#include <strmif.h>
#include <uuids.h>
#include <zr_vorbisformat.h>  // MEDIASUBTYPE_Vorbis, FORMAT_VorbisFormat

DEFINE_GUID(CLSID_VornVorbisDecoder, 0xe2b7dc6e, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);
DEFINE_GUID(CLSID_VornVorbisAboutPage, 0xe2b7dc70, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);

// "ZV"-framed packets, the headers in the wave format block.
DEFINE_GUID(MEDIASUBTYPE_VorbisFramed, 0x0000565a, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
DEFINE_GUID(MEDIASUBTYPE_VorbisHeaders, 0x60ebecc7, 0x97ad, 0x4e2c, 0x8a, 0x89, 0x90, 0x76, 0xe5, 0x7a, 0x41, 0x7f);

constexpr WORD kWaveFormatVorbisFramed = 0x565A;
// Offsets in the header-carrying wave format: the three lengths, then the packets.
constexpr size_t kFramedLengthsOffset = 30;
constexpr size_t kFramedHeadersOffset = 42;

#define ZV_VORBIS_DECODER_NAME u"Vorn Vorbis Decoder"

#include "zr_avbase.h"
