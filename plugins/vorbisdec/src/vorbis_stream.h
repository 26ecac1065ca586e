// The decoder's streaming helpers: times of the framed path and the one-sample delay of the
// in-band path.
#pragma once

#include <strmif.h>

#include <cstdint>
#include <vector>

namespace zvorbis {

// (a × b) / c rounded to nearest, an exact half down (toward zero); 0 for c ≤ 0.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c);

// Positions and times of the framed path, in samples of the output rate.
class CVorbisTimeStamper {
 public:
  void Init(DWORD rate);
  // Samples the packet completes: (previous block size + block size) / 4.
  void AddPacket(int blockSize, uint32_t order);
  void Rebase(uint32_t order) { base_ = int64_t(order) * 32; }
  void SetBaseFromTime(REFERENCE_TIME start);
  void GetTimes(REFERENCE_TIME* start, REFERENCE_TIME* stop) const;
  double TicksPerSample() const { return ticksPerSample_; }
  int64_t Base() const { return base_; }

 private:
  int samples_ = 0;
  int previousBlock_ = 0;
  double ticksPerSample_ = 0;
  int64_t position_ = 0;
  int64_t base_ = 0;
};

// A copied input sample of the in-band path.
struct CVorbisSampleSlot {
  std::vector<uint8_t> data;
  size_t length = 0;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timeResult = S_OK;  // of the sample's GetTime
  bool discontinuity = false;
};

// Two slots in rotation: the slot taken by Pop stays untouched by the next Push.
class CVorbisSampleQueue {
 public:
  static constexpr size_t kSlotSize = 65535;
  CVorbisSampleQueue();
  void Clear() { count_ = read_ = write_ = 0; }
  // Copies the sample (a slot grows for a sample larger than its buffer).
  HRESULT Push(IMediaSample* sample);
  CVorbisSampleSlot* Pop();
  int Count() const { return count_; }

 private:
  CVorbisSampleSlot slots_[2];
  int count_ = 0, read_ = 0, write_ = 0;
};

}  // namespace zvorbis
