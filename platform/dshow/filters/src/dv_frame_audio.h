// The sound of one DV frame: the 16-bit PCM of its audio blocks as libavformat's DV reader gives
// it, for the DV Splitter.
#pragma once

#include <windows.h>

#include <vector>

namespace zrff {

// Appends the frame's PCM to `pcm`; false when the bytes are no DV frame or carry no sound.
bool ReadDvFrameAudio(const BYTE* frame, size_t size, std::vector<BYTE>& pcm);

}  // namespace zrff
