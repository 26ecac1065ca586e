// CBaseAMRDecoder: gathering, the frame loop, times.
#include "amr_frames.h"

#include <algorithm>
#include <cstring>

#include <opencore-amrnb/interf_dec.h>

namespace {

// Frame bytes (table-of-contents byte included) by frame type.
constexpr int kLengths[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
constexpr BYTE kMarker[4] = {0x56, 0x4F, 0x52, 0x4E};  // "VORN"
// The gathering buffer holds at least a few of the longest frames, and at most about two
// seconds of the fastest input a wave format can declare plausibly.
constexpr size_t kMinBuffer = 4096;
constexpr size_t kMaxBuffer = 1 << 20;

}  // namespace

CBaseAMRDecoder::CBaseAMRDecoder() = default;

CBaseAMRDecoder::~CBaseAMRDecoder() { Free(); }

int CBaseAMRDecoder::FrameType(BYTE toc) { return (toc >> 3) & 0x0F; }

int CBaseAMRDecoder::FrameLength(BYTE toc) { return kLengths[FrameType(toc)]; }

int CBaseAMRDecoder::FindFrameMarker(const BYTE* buffer, int count) {
  for (int i = 0; i < count - kMarkerBytes; ++i)
    if (std::memcmp(buffer + i, kMarker, sizeof kMarker) == 0) return i;
  return -1;
}

HRESULT CBaseAMRDecoder::Init(bool framed) {
  Free();
  uint64_t size = 0;
  if (inFormat_.nAvgBytesPerSec)
    size = 2ull * inFormat_.nAvgBytesPerSec;
  else if (inFormat_.nSamplesPerSec)
    size = 4ull * inFormat_.nSamplesPerSec;
  else if (outFormat_.nAvgBytesPerSec)
    size = 2ull * outFormat_.nAvgBytesPerSec;
  else if (outFormat_.nSamplesPerSec)
    size = 4ull * outFormat_.nSamplesPerSec;
  else
    return E_FAIL;
  size = std::clamp<uint64_t>(size, kMinBuffer, kMaxBuffer);
  buffer_.assign(size_t(size), 0);
  builtFramed_ = framed;
  runningTime_ = 0;
  pending_ = 0;
  lastSpeechLength_ = 0;
  state_ = Decoder_Interface_init();
  return state_ ? S_OK : HRESULT(-1);
}

void CBaseAMRDecoder::Free() {
  if (state_) Decoder_Interface_exit(state_);
  state_ = nullptr;
  buffer_.clear();
  buffer_.shrink_to_fit();
  pending_ = 0;
}

HRESULT CBaseAMRDecoder::ProcessSample(const BYTE* data, LONG length, REFERENCE_TIME start, bool discontinuity) {
  if (discontinuity) {
    Free();
    HRESULT hr = Init(framed_);
    if (FAILED(hr)) return hr;
  }
  runningTime_ = start;
  return SendOnePacket(data, length);
}

HRESULT CBaseAMRDecoder::SendOnePacket(const BYTE* data, LONG length) {
  if (buffer_.empty() || !state_) return E_FAIL;
  if (length < 0 || (length > 0 && !data)) return E_INVALIDARG;
  HRESULT result = S_OK;
  LONG done = 0;
  // A sample larger than the room left is gathered and decoded piece by piece.
  do {
    LONG room = LONG(buffer_.size()) - pending_;
    if (room == 0) {
      // Full without a whole frame in it: nothing gathered can become one.
      pending_ = 0;
      room = LONG(buffer_.size());
    }
    LONG n = std::min(room, length - done);
    if (n > 0) std::memcpy(buffer_.data() + pending_, data + done, size_t(n));
    pending_ += n;
    done += n;
    result = DecodeGathered();
    if (FAILED(result)) return result;
  } while (done < length);
  return result;
}

HRESULT CBaseAMRDecoder::DecodeGathered() {
  BYTE* buf = buffer_.data();
  int p = 0;
  if (builtFramed_) {
    p = FindFrameMarker(buf, pending_);
    if (p < 0) {
      pending_ = 0;
      return S_OK;
    }
  }
  HRESULT result = S_OK;
  const int marker = builtFramed_ ? kMarkerBytes : 0;
  while (p < pending_) {
    if (pending_ - p < marker + 1) break;  // the table-of-contents byte has not come yet
    int type = FrameType(buf[p + marker]);
    // Types 9 to 14 have no place in an AMR-NB stream: damage, whose length is unknown.
    bool damaged = type >= 9 && type <= 14;
    int len = damaged ? DamagedFrameLength(buf + p + marker, pending_ - p - marker) : kLengths[type];
    if (len > pending_ - p - marker) break;  // the rest of the frame comes later
    p += marker;

    OutputFrame frame;
    HRESULT hr = GetOutputFrame(&frame);
    if (FAILED(hr)) {
      // The frames before this one are consumed.
      std::memmove(buf, buf + p - marker, size_t(pending_ - (p - marker)));
      pending_ -= p - marker;
      return hr;
    }
    if (damaged) {
      // One frame of silence in its place.
      std::memset(frame.data, 0, size_t(kFrameBytes));
    } else {
      // The decoder reads the frame from a copy padded to the longest frame, whatever its type.
      BYTE padded[64] = {};
      std::memcpy(padded, buf + p, size_t(len));
      Decoder_Interface_Decode(state_, padded, reinterpret_cast<short*>(frame.data), 0);
      if (type <= 7) lastSpeechLength_ = len;
    }
    p += len;

    REFERENCE_TIME start = runningTime_;
    REFERENCE_TIME stop = start + REFERENCE_TIME((kFrameBytes / 2) * ticksPerSample_);
    result = DeliverFrame(frame, kFrameBytes, start, stop);
    runningTime_ = stop;
  }
  if (p > pending_) p = pending_;
  std::memmove(buf, buf + p, size_t(pending_ - p));
  pending_ -= p;
  return result;
}

int CBaseAMRDecoder::DamagedFrameLength(const BYTE* frame, int available) const {
  // Taken as long as the last speech frame when a plausible frame follows it there (frames of a
  // stream mostly keep their mode); otherwise nothing after it can be parsed, and it takes all
  // that is gathered.
  auto plausible = [](BYTE toc) {
    int type = FrameType(toc);
    return (toc & 0x83) == 0 && (type <= 8 || type == 15);
  };
  int len = lastSpeechLength_;
  if (len > 1 && len < available && plausible(frame[len])) return len;
  return std::max(available, 1);
}

HRESULT CBaseAMRDecoder::PlanDelivery(REFERENCE_TIME start, REFERENCE_TIME stop, double ticksPerSample, LONG bytes,
                                      Delivery* out) {
  if (stop < start) return E_UNEXPECTED;
  *out = Delivery{start, stop, false, bytes};
  if (start >= 0) return S_OK;
  if (stop < 0) {
    out->preroll = true;
    return S_OK;
  }
  // Only the part from time 0 on is kept.
  LONG samples = ticksPerSample > 0 ? LONG(double(stop) / ticksPerSample) : 0;
  out->keepBytes = std::min(bytes, 2 * samples);
  out->start = 0;
  return S_OK;
}
