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

HRESULT CBaseAMRDecoder::ProcessSample(const BYTE* data, LONG length, REFERENCE_TIME start, bool discontinuity,
                                       int frames) {
  if (discontinuity) {
    Free();
    HRESULT hr = Init(framed_);
    if (FAILED(hr)) return hr;
  }
  runningTime_ = start;
  sampleFrames_ = frames;
  HRESULT hr = SendOnePacket(data, length);
  sampleFrames_ = 0;
  return hr;
}

int CBaseAMRDecoder::FramesOfSpan(REFERENCE_TIME start, REFERENCE_TIME stop, LONG length) const {
  if (!(ticksPerSample_ > 0) || stop <= start) return 0;
  double frames = double(stop - start) / (ticksPerSample_ * (kFrameBytes / 2));
  // Every frame has a byte at least; a span that claims more is no count of frames.
  if (!(frames >= 0.5) || frames > double(length) + 0.5) return 0;
  return int(frames + 0.5);
}

HRESULT CBaseAMRDecoder::SendOnePacket(const BYTE* data, LONG length) {
  if (buffer_.empty() || !state_) return E_FAIL;
  if (length < 0 || (length > 0 && !data)) return E_INVALIDARG;
  // A sample holds whole frames: nothing of it waits for the next one, and no frame reaches into
  // the next one.
  pending_ = 0;
  std::vector<Piece>& pieces = pieces_;
  bool clean = false;
  ParseSample(data, length, &pieces, &clean);
  const int want = sampleFrames_;
  if (want > 0 && !(clean && int(pieces.size()) == want)) {
    // The sample's times say how many frames it holds and its table-of-contents bytes disagree:
    // a type byte is damaged, with a type AMR-NB has or not. Frames of one length that fill the
    // sample exactly are taken at that length, each whose type byte does not give it as silence;
    // otherwise the frames parsed before the damage stay and silence fills up to the count.
    const int len = lastSpeechLength_;
    const int marker = builtFramed_ ? kMarkerBytes : 0;
    if (len > 1 && LONG(len + marker) * want == length) {
      pieces.clear();
      for (int i = 0; i < want; ++i) {
        LONG at = LONG(i) * (len + marker) + marker;
        bool ok = FrameLength(data[at]) == len && (!builtFramed_ || std::memcmp(data + at - marker, kMarker, 4) == 0);
        pieces.push_back({at, len, !ok});
      }
    } else {
      size_t keep = 0;
      while (keep < pieces.size() && !pieces[keep].silent && int(keep) < want) ++keep;
      if (!clean && keep == pieces.size() && keep > 0) --keep;  // the last one parsed ran into the damage
      pieces.resize(keep);
      while (int(pieces.size()) < want) pieces.push_back({0, 0, true});
    }
  }
  return DecodePieces(data, pieces);
}

void CBaseAMRDecoder::ParseSample(const BYTE* data, LONG length, std::vector<Piece>* pieces, bool* pClean) const {
  pieces->clear();
  *pClean = true;
  LONG p = 0;
  if (builtFramed_) {
    int first = FindFrameMarker(data, int(std::min<LONG>(length, INT32_MAX)));
    if (first < 0) {
      *pClean = length == 0;
      return;
    }
    *pClean = first == 0;
    p = first;
  }
  const int marker = builtFramed_ ? kMarkerBytes : 0;
  int lastSpeech = lastSpeechLength_;
  while (p < length) {
    if (length - p < marker + 1 || (builtFramed_ && std::memcmp(data + p, kMarker, 4) != 0)) {
      // A marker cut short, or bytes where the next marker belongs.
      *pClean = false;
      break;
    }
    const BYTE* frame = data + p + marker;
    const int available = int(std::min<LONG>(length - p - marker, INT32_MAX));
    int type = FrameType(frame[0]);
    // Types 9 to 14 have no place in an AMR-NB stream: damage, whose length is unknown.
    bool damaged = type >= 9 && type <= 14;
    int len = kLengths[type];
    if (damaged) {
      // Taken as long as the last speech frame when a plausible frame follows it there (frames
      // of a stream mostly keep their mode); otherwise it takes the rest of the sample.
      auto plausible = [](BYTE toc) {
        int t = FrameType(toc);
        return (toc & 0x83) == 0 && (t <= 8 || t == 15);
      };
      len = lastSpeech > 1 && lastSpeech < available && plausible(frame[lastSpeech]) ? lastSpeech : available;
      *pClean = false;
    } else if (len > available) {
      // A frame that runs past the sample's end: the sample is damaged there.
      *pClean = false;
      break;
    }
    pieces->push_back({p + marker, len, damaged});
    if (!damaged && type <= 7) lastSpeech = len;
    p += marker + len;
  }
}

HRESULT CBaseAMRDecoder::DecodePieces(const BYTE* data, const std::vector<Piece>& pieces) {
  HRESULT result = S_OK;
  for (const Piece& piece : pieces) {
    OutputFrame frame;
    HRESULT hr = GetOutputFrame(&frame);
    if (FAILED(hr)) return hr;
    if (piece.silent) {
      // One frame of silence in its place.
      std::memset(frame.data, 0, size_t(kFrameBytes));
    } else {
      // The decoder reads the frame from a copy padded to the longest frame, whatever its type.
      BYTE padded[64] = {};
      std::memcpy(padded, data + piece.at, size_t(piece.length));
      Decoder_Interface_Decode(state_, padded, reinterpret_cast<short*>(frame.data), 0);
      if (FrameType(data[piece.at]) <= 7) lastSpeechLength_ = piece.length;
    }
    REFERENCE_TIME start = runningTime_;
    REFERENCE_TIME stop = start + REFERENCE_TIME((kFrameBytes / 2) * ticksPerSample_);
    result = DeliverFrame(frame, kFrameBytes, start, stop);
    runningTime_ = stop;
  }
  return result;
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
