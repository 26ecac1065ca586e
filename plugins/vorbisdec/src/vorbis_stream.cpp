/*
 * Holds the arithmetic and buffering behind the decoder's two input paths. The time stamper keeps
 * positions in samples and converts them to 100 ns times relative to a base: Init first, then
 * AddPacket before GetTimes. The queue copies input samples into two alternating slots.
 */
#include "vorbis_stream.h"

#include <cstring>

namespace zvorbis {

int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
  if (c <= 0) return 0;
  __int128 p = __int128(a) * b;
  bool negative = p < 0;
  if (negative) p = -p;
  __int128 q = p / c, r = p % c;
  // For 5 / 2 the remainder 1 is not above 1, so the result stays 2; for 7 / 4 the remainder 3
  // exceeds 2 and gives 2.
  if (r > (c >> 1)) ++q;
  if (negative) q = -q;
  if (q > INT64_MAX) return INT64_MAX;
  if (q < INT64_MIN) return INT64_MIN;
  return int64_t(q);
}

void CVorbisTimeStamper::Init(DWORD rate) {
  ticksPerSample_ = rate ? 10000000.0 / double(rate) : 0;
  samples_ = previousBlock_ = 0;
  position_ = base_ = 0;
}

void CVorbisTimeStamper::AddPacket(int blockSize, uint32_t order) {
  // Block sizes 256 then 2048 give 2304 / 4 = 576 samples.
  samples_ = (previousBlock_ + blockSize) >> 2;
  previousBlock_ = blockSize;
  position_ = int64_t(order) * 32;
}

void CVorbisTimeStamper::SetBaseFromTime(REFERENCE_TIME start) {
  base_ = ticksPerSample_ > 0 ? int64_t(double(start) / ticksPerSample_) : 0;
}

void CVorbisTimeStamper::GetTimes(REFERENCE_TIME* start, REFERENCE_TIME* stop) const {
  *start = REFERENCE_TIME(double(position_ - base_) * ticksPerSample_);
  *stop = REFERENCE_TIME(double(position_ + samples_ - base_) * ticksPerSample_);
}

CVorbisSampleQueue::CVorbisSampleQueue() {
  for (CVorbisSampleSlot& s : slots_) s.data.resize(kSlotSize);
}

HRESULT CVorbisSampleQueue::Push(IMediaSample* sample) {
  if (count_ >= 2) return E_UNEXPECTED;
  CVorbisSampleSlot& s = slots_[write_];
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  long length = sample->GetActualDataLength();
  if (length < 0 || !data) length = 0;
  // Slots never shrink, so length, not data.size(), tells how many bytes are valid.
  if (size_t(length) > s.data.size()) s.data.resize(size_t(length));
  if (length) std::memcpy(s.data.data(), data, size_t(length));
  s.length = size_t(length);
  s.start = s.stop = 0;
  s.timeResult = sample->GetTime(&s.start, &s.stop);
  s.discontinuity = sample->IsDiscontinuity() == S_OK;
  write_ ^= 1;
  ++count_;
  return S_OK;
}

// The slot still belongs to the queue. Popped from a full queue, it is the one the next Push
// overwrites; popped as the sole entry, it lasts until the second Push.
CVorbisSampleSlot* CVorbisSampleQueue::Pop() {
  if (count_ == 0) return nullptr;
  CVorbisSampleSlot* s = &slots_[read_];
  read_ ^= 1;
  --count_;
  return s;
}

}  // namespace zvorbis
