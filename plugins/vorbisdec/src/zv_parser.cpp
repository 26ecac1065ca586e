/*
 * Cuts a byte stream into packets with a state machine that carries over input boundaries: sync
 * word, size, order number, payload. For each input, call SetInput, then GetNextPacket until it
 * returns false. Use a packet's data before the next call to either, since it points into the
 * input or into the shared gather buffer.
 */
#include "zv_parser.h"

#include <cstring>

#include "vorbis_trace.h"

namespace zvorbis {

namespace {
constexpr uint16_t kSync = 0xFF88;
constexpr uint16_t kHeaderAfterSync = 6;
}  // namespace

// The largest payload is 65535 - 6 = 65529 bytes, so the gather copy always fits this buffer.
CZVPacketParser::CZVPacketParser() : buffer_(kBufferSize) {}

void CZVPacketParser::Reset() {
  read_ = end_ = nullptr;
  state_ = 0;
  wanted_ = 0;
  sync_ = 0;
  size_ = 0;
  order_ = 0;
  written_ = 0;
}

// Leaves the parse state alone, so a frame begun in the last input continues here.
void CZVPacketParser::SetInput(const uint8_t* data, size_t size) {
  read_ = data;
  end_ = data ? data + size : nullptr;
}

bool CZVPacketParser::GetNextPacket(ZVPacket* packet) {
  while (read_ && read_ < end_) {
    switch (state_) {
      case 0:  // hunt for the sync word
        // A sliding 16-bit window finds the sync word at any byte offset, even after a stray 0xFF
        // or across two inputs.
        sync_ = uint16_t((sync_ << 8) | *read_++);
        if (sync_ == kSync) {
          Trace("\n ----- %x ", sync_);
          size_ = 0;
          order_ = 0;
          written_ = 0;
          wanted_ = 2;
          state_ = 1;
        }
        break;
      case 1:  // frame size
        size_ = uint16_t((size_ << 8) | *read_++);
        if (--wanted_ == 0) {
          Trace(" ----- packet size  order %4d ", size_);
          wanted_ = 4;
          state_ = 2;
        }
        break;
      case 2:  // order number
        order_ = (order_ << 8) | *read_++;
        if (--wanted_ == 0) {
          Trace(", %6u ", order_);
          // Tested before the subtraction below, which would wrap around for a size under 6.
          if (size_ < kHeaderAfterSync) {
            // A frame too short to hold its own header: skip it and hunt again.
            sync_ = 0;
            state_ = 0;
            break;
          }
          wanted_ = size_t(size_) - kHeaderAfterSync;
          // A frame size of 6 wants no payload and returns an empty packet at once, even at the
          // input's end.
          if (size_t(end_ - read_) >= wanted_) {
            // The payload lies within this input: read in place.
            packet->data = read_;
            packet->size = wanted_;
            packet->order = order_;
            read_ += wanted_;
            Trace(" ----- data has been read ");
            sync_ = 0;
            state_ = 0;
            return true;
          }
          state_ = 4;
        }
        break;
      case 4: {  // payload split across inputs: gather
        size_t n = wanted_ - written_;
        size_t left = size_t(end_ - read_);
        if (n > left) n = left;
        std::memcpy(buffer_.data() + written_, read_, n);
        read_ += n;
        written_ += n;
        if (written_ == wanted_) {
          packet->data = buffer_.data();
          packet->size = wanted_;
          packet->order = order_;
          Trace(" ----- data has been read with copy ");
          sync_ = 0;
          state_ = 0;
          return true;
        }
        break;
      }
    }
  }
  return false;
}

}  // namespace zvorbis
