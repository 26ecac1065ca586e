// What the DVD source reads from a 2048-byte DVD pack (an MPEG-2 program-stream pack with the
// DVD's private stream 1): the clock reference and the time the pack takes, the presentation
// time of its first packet, which stream it belongs to and the media type of that stream.
//
// Every function takes a whole pack (kDVDPackBytes bytes) and reads only inside it: the first
// packet is taken at its fixed place after a pack header without stuffing, as on DVD-Video.
#pragma once

#include <streams.h>

#include <cstddef>
#include <cstdint>

inline constexpr size_t kDVDPackBytes = 2048;

namespace dvdpack {

// Which pin a pack belongs to.
enum class PackPin { None, Video, Audio, Subpicture };

// 0 with the clock reference (100 ns) and, when asked for, the end clock: the clock reference
// plus the time the pack takes at the pack's mux rate (none: a mux rate of 0 gives an end clock
// equal to the clock reference). 1 when the pack does not start with a pack header.
int ParsePackHeader(const BYTE* pack, REFERENCE_TIME* clock, REFERENCE_TIME* end);

// A navigation pack (its system header first): the first pack of a unit of pictures.
bool IsNavigationPack(const BYTE* pack);

// A video, MPEG audio or private-stream-1 packet of a subpicture, AC-3, DTS or LPCM stream.
bool IsStreamPack(const BYTE* pack);

// 0 with the presentation time (100 ns) of a stream pack whose packet carries one; else 1.
int ParsePts(const BYTE* pack, REFERENCE_TIME* time);

// The pin of the pack's packet when the audio pin passes audioStream (0-7) and the subpicture
// pin subpictureStream (0-31); -1 passes none. With audioCoding (the stream's coding mode as its
// attributes give it: 0 AC-3, 2 and 3 MPEG audio, 4 LPCM, 6 DTS) the audio pin passes that
// format only: a disc may number the streams of each format from 0.
PackPin PinForPack(const BYTE* pack, int audioStream, int subpictureStream, int audioCoding = -1);

// 0 with the stream's media type read from this pack (major type MEDIATYPE_DVD_ENCRYPTED_PACK);
// 1 when this pack does not tell it (no sequence header, no frame header, a subpicture).
int DetectPackMediaType(const BYTE* pack, CMediaType* type);

// The media types the pins offer: video (also the subpicture pin's format), AC-3 audio.
HRESULT MakeVideoPackType(CMediaType* type, const GUID& subtype, LONG width, LONG height);
HRESULT MakeAudioPackType(CMediaType* type, const GUID& subtype, WORD channels, DWORD samplesPerSecond,
                          WORD bitsPerSample);

}  // namespace dvdpack
