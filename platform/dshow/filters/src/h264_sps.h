// What the multiplexers read from an H.264 stream's parameter sets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrdshow {

// The pictures a decoder may hold back before showing one (max_num_reorder_frames of the first
// sequence parameter set's bitstream restriction), from private data in avcC form or with start
// codes; -1 when the stream does not say or the data is damaged.
int H264ReorderFrames(const uint8_t* data, size_t size);

}  // namespace zrdshow
