// The demultiplexer's output pins: one worker thread each, reading its track's blocks through its
// own cursors and delivering their frames.
#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "mkvdmx_filter.h"

namespace zmkv {

CZMMkvDmxOutputPin::CZMMkvDmxOutputPin(CZMMkvDmx* filter, const WCHAR* name, const CMkvTrackEntry* track,
                                       const CMediaType& type, LONG bufferSize, HRESULT* phr)
    : CAMThread(phr),
      CBaseOutputPin("MKV output", filter, &filter->m_FilterLock, phr, name),
      m_pDmx(filter),
      m_pTrack(track),
      m_TrackType(type),
      m_BufferSize(bufferSize) {
  // The pin starts with the track's own type as its current one. m_mt may become another type on
  // connection, while m_TrackType keeps the original.
  m_mt = type;
  CMkvBytes priv = track->CodecPrivate;
  // The 2 selects the content encodings that cover the codec's private data, as Matroska's scope
  // bits define it; frames are decoded with 1. The duration clock is set up only from data that
  // came out plain.
  if (CMkvFile::DecodeContent(*track, priv, 2, kMkvMaxPayload) == kMkvContentPlain) m_Durations.Init(*track, priv);
}

CZMMkvDmxOutputPin::~CZMMkvDmxOutputPin() {
  // The worker uses this object's members, so it has to be gone before they are destroyed. Close
  // waits for the thread to end.
  if (ThreadExists()) {
    CallWorker(kStop);
    CallWorker(kExit);
    Close();
  }
}

CMkvFile* CZMMkvDmxOutputPin::File() const { return m_pDmx->File(); }

STDMETHODIMP CZMMkvDmxOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// The pin counts its own references, where CBasePin would pass them on to the filter; the release
// that brings the count to zero deletes the pin.
STDMETHODIMP_(ULONG) CZMMkvDmxOutputPin::NonDelegatingAddRef() { return ULONG(InterlockedIncrement(&m_cOwnRef)); }

STDMETHODIMP_(ULONG) CZMMkvDmxOutputPin::NonDelegatingRelease() {
  LONG n = InterlockedDecrement(&m_cOwnRef);
  if (n == 0) delete this;
  return ULONG(std::max<LONG>(n, 0));
}

// ---- media types and buffers ----

HRESULT CZMMkvDmxOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition == 0) {
    *pMediaType = m_TrackType;
    return S_OK;
  }
  // Vorbis2 tracks get a second type for decoders that take the older Vorbis form. If that one is
  // accepted, SendVorbisHeaders has to send the header packets as samples.
  if (iPosition == 1 && IsEqualGUID(m_TrackType.subtype, MEDIASUBTYPE_Vorbis2)) {
    CMkvBytes priv = m_pTrack->CodecPrivate;
    return BuildVorbisAlternative(FieldsOf(*m_pTrack, priv), pMediaType);
  }
  return VFW_S_NO_MORE_ITEMS;
}

// Walks the types that GetMediaType offers until it stops returning S_OK. Only the three GUIDs are
// compared, so a type whose format block differs is still accepted.
HRESULT CZMMkvDmxOutputPin::CheckMediaType(const CMediaType* pmt) {
  for (int i = 0;; ++i) {
    CMediaType offered;
    if (GetMediaType(i, &offered) != S_OK) return S_FALSE;
    if (IsEqualGUID(pmt->majortype, offered.majortype) && IsEqualGUID(pmt->subtype, offered.subtype) &&
        IsEqualGUID(pmt->formattype, offered.formattype))
      return S_OK;
  }
}

HRESULT CZMMkvDmxOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  pRequest->cBuffers = 16;
  pRequest->cbBuffer = m_BufferSize;
  pRequest->cbAlign = 1;
  pRequest->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual;
  return pAlloc->SetProperties(pRequest, &actual);
}

// ---- activation and the worker ----

HRESULT CZMMkvDmxOutputPin::Active() {
  CAutoLock lock(&m_pDmx->m_FilterLock);
  // A worker is started only on the way out of the stopped state: CBaseFilter::Pause activates the
  // pins before it changes m_State.
  if (m_pDmx->m_State != State_Stopped) return S_FALSE;
  if (!IsConnected()) return S_OK;
  // The base class commits the allocator, which has to happen before the worker asks for its first
  // buffer.
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (!Create()) return E_FAIL;
  // CallWorker returns once the worker has replied. ThreadProc accepts nothing before kInit, so
  // the order is kInit, then kRun.
  hr = HRESULT(CallWorker(kInit));
  if (FAILED(hr)) return hr;
  return HRESULT(CallWorker(kRun));
}

HRESULT CZMMkvDmxOutputPin::Inactive() {
  CAutoLock lock(&m_pDmx->m_FilterLock);
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) {
    // kStop ends DeliveryLoop and kExit then ends ThreadProc. The order matters, because
    // DeliveryLoop refuses kExit with E_UNEXPECTED and goes on delivering.
    CallWorker(kStop);
    CallWorker(kExit);
    Close();
  }
  return S_OK;
}

DWORD CZMMkvDmxOutputPin::ThreadProc() {
  for (;;) {
    DWORD cmd = GetRequest();
    if (cmd == kInit) {
      Reply(S_OK);
      break;
    }
    Reply(DWORD(E_UNEXPECTED));
  }
  // One round for each command. After the end of the stream DeliveryLoop returns here, and the
  // thread waits for the next request without using the processor.
  for (;;) {
    DWORD cmd = GetRequest();
    switch (cmd) {
      case kRun:
        Reply(S_OK);
        DeliveryLoop();
        break;
      case kStop:
        Reply(S_OK);
        break;
      case kExit:
        Reply(S_OK);
        return 0;
      default:
        Reply(DWORD(E_NOTIMPL));
        break;
    }
  }
}

void CZMMkvDmxOutputPin::DeliveryLoop() {
  StartDelivery();
  for (;;) {
    DWORD cmd;
    // CheckRequest only looks at a request without taking it, so one block is delivered between
    // two looks.
    while (!CheckRequest(&cmd)) {
      if (DeliverNextBlock() == S_FALSE) {
        DeliverEndOfStream();
        return;
      }
    }
    // Already running: the request is answered and delivery goes on from where it is, with no new
    // segment.
    if (cmd == kRun) {
      Reply(S_OK);
    } else if (cmd == kStop) {
      // No reply is given here. The request stays pending, and GetRequest in ThreadProc picks up
      // the same kStop and answers it; a reply here as well would leave that GetRequest waiting
      // for another command.
      return;
    } else {
      Reply(DWORD(E_UNEXPECTED));
    }
  }
}

// Peeks without answering, so the request is still there for DeliveryLoop. Commands other than
// kStop do not count.
bool CZMMkvDmxOutputPin::StopPending() {
  DWORD cmd;
  return CheckRequest(&cmd) && cmd == kStop;
}

IMediaSample* CZMMkvDmxOutputPin::WaitDeliveryBuffer() {
  for (;;) {
    IMediaSample* sample = nullptr;
    // Asks without blocking: a thread waiting inside the allocator could not see a request, and
    // the caller of CallWorker would wait with it.
    if (SUCCEEDED(GetDeliveryBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT)) && sample) return sample;
    DWORD cmd;
    // Any request, not only kStop, ends the wait with null; callers give up what they were sending
    // and return to the loop.
    if (CheckRequest(&cmd)) return nullptr;
    Sleep(1);
  }
}

HRESULT CZMMkvDmxOutputPin::StartDelivery() {
  m_bDiscontinuity = true;
  // Away from the track's start, the packet before the first one delivered is unknown, and the
  // duration clock is told so. BlockFrameTimes asks about it through NextIsGuessed.
  m_Durations.Reset(m_bAtTrackStart);
  HRESULT hr;
  {
    CAutoLock lock(&m_pDmx->m_StreamLock);
    REFERENCE_TIME start, stop;
    double rate;
    {
      // The position lock is taken inside the stream lock, here and in DeliverNextBlock. The
      // opposite order elsewhere could deadlock. The three values are read together so that they
      // belong to one segment.
      CAutoLock position(&m_pDmx->m_PositionLock);
      start = m_pDmx->m_SegmentStart;
      stop = m_pDmx->m_StopPosition;
      rate = m_pDmx->m_SegmentRate;
    }
    hr = DeliverNewSegment(start, stop, rate);
  }
  // The headers go downstream outside the stream lock, as the frames do: a renderer that holds
  // them until it runs must not stop the other pins.
  if (SUCCEEDED(hr)) hr = SendVorbisHeaders();
  return hr;
}

HRESULT CZMMkvDmxOutputPin::SendVorbisHeaders() {
  // Only the older Vorbis type needs its headers in the stream. The test is on the connected type
  // m_mt, while the packets are taken from the track's own format block.
  if (!IsEqualGUID(m_mt.subtype, MEDIASUBTYPE_Vorbis)) return S_OK;
  if (!IsEqualGUID(m_TrackType.formattype, FORMAT_VorbisFormat) &&
      !IsEqualGUID(m_TrackType.formattype, FORMAT_VorbisFormat2))
    return E_UNEXPECTED;
  // Sent whatever the first Cluster's time: the decoder cannot start without them.
  std::vector<std::vector<BYTE>> packets;
  if (!VorbisHeaderPackets(m_TrackType.Format(), m_TrackType.FormatLength(), &packets)) return E_UNEXPECTED;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (StopPending()) return S_FALSE;
    IMediaSample* sample = WaitDeliveryBuffer();
    if (!sample) return S_FALSE;
    const std::vector<BYTE>& p = packets[i];
    BYTE* data = nullptr;
    if (p.size() > size_t(sample->GetSize()) || FAILED(sample->GetPointer(&data))) {
      sample->Release();
      return E_UNEXPECTED;
    }
    if (!p.empty()) std::memcpy(data, p.data(), p.size());
    sample->SetActualDataLength(LONG(p.size()));
    // The headers get token times one unit of 100 ns long: 0 to 1, 1 to 2, 2 to 3.
    REFERENCE_TIME ts = REFERENCE_TIME(i), te = REFERENCE_TIME(i + 1);
    sample->SetTime(&ts, &te);
    sample->SetMediaTime(nullptr, nullptr);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(m_bDiscontinuity);
    sample->SetPreroll(FALSE);
    sample->SetMediaType(nullptr);
    // The first header carries the discontinuity. Clearing it here also means that
    // DeliverNextBlock no longer holds frames back until a sync point.
    m_bDiscontinuity = false;
    HRESULT hr = Deliver(sample);
    sample->Release();
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

// ---- cursors ----

bool CZMMkvDmxOutputPin::InitCursors(CMkvFile* file) {
  m_Queue.clear();
  m_RecentStarts.clear();
  // The cursors are released from the innermost out, since each one is made from the cursor above
  // it.
  m_pBlock.reset();
  m_pCluster.reset();
  m_pSegment.reset();
  m_pTop.reset(new (std::nothrow) CMkvElement(file));
  if (!m_pTop) return false;
  m_pSegment.reset(m_pTop->FirstChild(mkvid::Segment, true));
  if (!m_pSegment) return false;
  m_pCluster.reset(m_pSegment->FirstChild(mkvid::Cluster, true));
  // Also called when the Segment has no Cluster; m_pBlock then stays null and the first refill
  // finds nothing to read.
  EnterCluster();
  m_bAtTrackStart = true;
  return true;
}

void CZMMkvDmxOutputPin::EnterCluster() {
  m_pBlock.reset();
  // A Cluster whose timecode cannot be read counts from 0, not from the timecode of the Cluster
  // before it.
  m_ClusterTimecode = 0;
  if (!m_pCluster) return;
  CMkvCluster record;
  if (SUCCEEDED(File()->ReadClusterTimecode(m_pCluster.get(), &record))) m_ClusterTimecode = record.Timecode.Value();
  m_pBlock.reset(m_pCluster->FirstBlock());
}

// Tries the cues from the last one at or before the target backwards, and puts the cursors on a
// keyframe of the cue track. Returns false when no cue leads to one; the cursors then stand at the
// first Cluster.
bool CZMMkvDmxOutputPin::SeekToTime(REFERENCE_TIME t) {
  CMkvFile* file = File();
  m_Queue.clear();
  m_RecentStarts.clear();
  // The Block cursor goes first, because the Cluster cursor it hangs from is replaced below.
  m_pBlock.reset();
  if (!file || !m_pSegment) return t == 0;
  m_pCluster.reset(m_pSegment->FirstChild(mkvid::Cluster, true));
  // Audio starts a little earlier, as preroll: a decoder such as Vorbis makes the sound of a
  // packet only with the packet before it.
  const REFERENCE_TIME lead = m_pTrack->TrackType.Value() == kTrackAudio ? kAudioPreroll : 0;
  m_bAtTrackStart = true;
  if (t <= lead) {
    EnterCluster();
    return true;
  }
  const CMkvSegment& seg = file->m_Segment;
  uint64_t scale = seg.Info.TimecodeScale.Value();
  // Block and cue times count from the file's own zero, stream positions from m_ZeroPoint, so the
  // offset is added before comparing.
  REFERENCE_TIME target = SatAdd(t - lead, file->m_ZeroPoint);
  uint64_t cueTrack = CMkvFile::GetCueTrack(seg);
  bool tried = false;
  uint64_t lastTried = 0;
  for (const auto& cues : seg.Cues) {
    for (auto point = cues.rbegin(); point != cues.rend(); ++point) {
      // Timecodes are ticks of scale nanoseconds, turned into units of 100 ns: with a scale of
      // 1000000, a timecode of 5000 becomes 50000000, which is five seconds.
      if (ScaleTime(int64_t(std::min<uint64_t>(point->CueTime.Value(), INT64_MAX)), scale, 100) > target) continue;
      for (const CMkvCueTrackPositions& pos : point->CueTrackPositions) {
        // The cue track need not be this pin's own. The pin takes the place of the cue track's
        // keyframe, and RefillQueue reads on from there to its own blocks.
        if (pos.CueTrack.Value() != cueTrack) continue;
        uint64_t cluster = pos.CueClusterPosition.Value();
        // Neighbouring cues often point into one Cluster; having found nothing there once, it is
        // not scanned again.
        if (tried && cluster == lastTried) continue;
        tried = true;
        lastTried = cluster;
        // A position beyond the end of the file is skipped. Subtracting from the end, not adding
        // to the cue's value, keeps a huge position from wrapping around.
        if (cluster > file->GetEnd() - std::min(file->GetEnd(), seg.PayloadPos)) continue;
        auto candidate = std::unique_ptr<CMkvElement>(new (std::nothrow) CMkvElement(m_pSegment.get(), file));
        if (!candidate) continue;
        file->SetPosition(seg.PayloadPos + cluster);
        if (FAILED(candidate->ReadHeader()) || candidate->m_ID.Value() != mkvid::Cluster) continue;
        CMkvCluster record;
        file->ReadClusterTimecode(candidate.get(), &record);
        uint64_t tc = record.Timecode.Value();
        std::unique_ptr<CMkvElement> found;
        std::unique_ptr<CMkvElement> block(candidate->FirstBlock());
        while (block) {
          CMkvBlock b;
          HRESULT hr = block->m_ID.Value() == mkvid::BlockGroup ? file->ReadBlockGroup(block.get(), &b, false)
                                                                 : file->ReadBlock(block.get(), &b, false);
          if (SUCCEEDED(hr)) {
            // A SimpleBlock has its keyframe bit (0x80) in the flags, while a BlockGroup marks a
            // dependent block by a ReferenceBlock. Setting one here gives both kinds the same mark
            // for IsKeyframe.
            if (block->m_ID.Value() == mkvid::SimpleBlock && !(b.Flags & 0x80)) b.ReferenceBlock.Set(0);
            int64_t start = ScaleTime(int64_t(std::min<uint64_t>(tc, INT64_MAX / 2)) + b.Timecode, scale, 100);
            bool mine = b.TrackNumber.Value() == cueTrack;
            // The scan ends at the first cue track block past the target. Blocks of other tracks
            // may run half a second past it, since tracks are interleaved only roughly.
            if ((mine && start > target) || start > SatAdd(target, 5000000)) break;
            // Later keyframes replace earlier ones, so the last one at or before the target is
            // kept. The cursor is cloned because block itself moves on.
            if (mine && b.IsKeyframe()) found.reset(block->Clone());
          }
          if (!block->NextBlock()) break;
        }
        if (found) {
          m_pCluster = std::move(candidate);
          m_ClusterTimecode = tc;
          // The clone's parent is the candidate cursor, now the pin's Cluster cursor.
          m_pBlock = std::move(found);
          m_bAtTrackStart = false;
          return true;
        }
      }
    }
  }
  EnterCluster();
  return false;
}

// ---- reading and delivering ----

void CZMMkvDmxOutputPin::RefillQueue(size_t blocks) {
  CMkvFile* file = File();
  uint64_t number = m_pTrack->TrackNumber.Value();
  while (m_Queue.size() < blocks && !StopPending()) {
    if (!m_pCluster) return;
    if (!m_pBlock) {
      if (!m_pCluster->NextSibling(true)) {
        // A null Cluster cursor marks the end of the track; later calls return at once.
        m_pCluster.reset();
        return;
      }
      EnterCluster();
      continue;
    }
    uint32_t id = m_pBlock->m_ID.Value();
    if (id == mkvid::BlockGroup || id == mkvid::SimpleBlock) {
      bool group = id == mkvid::BlockGroup;
      // The first read takes the header only. Frame data is loaded in a second read, and only for
      // this pin's track, so the blocks of other tracks cost little.
      CMkvBlock header;
      HRESULT hr = group ? file->ReadBlockGroup(m_pBlock.get(), &header, false)
                         : file->ReadBlock(m_pBlock.get(), &header, false);
      if (SUCCEEDED(hr) && header.TrackNumber.Value() == number) {
        auto block = std::unique_ptr<CMkvBlock>(new (std::nothrow) CMkvBlock);
        if (block) {
          hr = group ? file->ReadBlockGroup(m_pBlock.get(), block.get(), true)
                     : file->ReadBlock(m_pBlock.get(), block.get(), true);
          if (SUCCEEDED(hr)) {
            if (!group && !(block->Flags & 0x80)) block->ReferenceBlock.Set(0);
            // The timecode is stored with the block, because the Cluster cursor may have moved on
            // by the time the block is delivered.
            m_Queue.push_back({std::move(block), m_ClusterTimecode});
          }
        }
      }
    }
    // After the last block of a Cluster the cursor becomes null, and the next turn steps to the
    // following Cluster. Blocks that failed to read are passed over in the same way.
    if (!m_pBlock->NextBlock()) m_pBlock.reset();
  }
}

// Works in two stages: the block is taken and timed under the stream lock, then its frames are
// sent one by one with the lock given up between them. S_FALSE tells DeliveryLoop that the queue
// is empty.
HRESULT CZMMkvDmxOutputPin::DeliverNextBlock() {
  CZMMkvDmx* f = m_pDmx;
  Queued q;
  std::vector<REFERENCE_TIME> starts, stops;  // per frame, from the segment start
  std::vector<bool> damaged;
  std::vector<uint64_t> damage;
  {
    CAutoLock lock(&f->m_StreamLock);
    RefillQueue();
    damage = TakeDamage();
    if (m_Queue.empty()) {
      ReportDamage(damage);
      return S_FALSE;
    }
    q = std::move(m_Queue.front());
    m_Queue.pop_front();
    m_bAtTrackStart = false;
    CMkvFile* file = File();
    uint64_t scale = file->m_Segment.Info.TimecodeScale.Value();
    // Half the range is the limit so that adding the block's own relative timecode cannot
    // overflow.
    int64_t c = int64_t(std::min<uint64_t>(q.clusterTimecode, INT64_MAX / 2));
    REFERENCE_TIME start = ScaleTime(c + q.block->Timecode, scale, 100), stop;
    bool stopKnown = true;
    if (q.block->BlockDuration.IsPresent()) {
      stop = SatAdd(start, ScaleTime(int64_t(std::min<uint64_t>(q.block->BlockDuration.Value(), INT64_MAX / 2)), scale, 100));
    } else {
      // A block's times are those its frames are shown at, and video stores its pictures in
      // decode order (B-frames): a picture ends where the next one shown starts, the least
      // start after its own among the blocks around it, not the start of the next one stored.
      const bool video = m_pTrack->TrackType.Value() == kTrackVideo;
      RefillQueue(video ? kReorderBlocks : 1);
      if (!m_Queue.empty()) {
        auto startOf = [&](const Queued& next) {
          int64_t nc = int64_t(std::min<uint64_t>(next.clusterTimecode, INT64_MAX / 2));
          return ScaleTime(nc + next.block->Timecode, scale, 100);
        };
        stop = startOf(m_Queue.front());
        if (video) {
          // Keeps the least start that lies after this block's own; a first guess at or before
          // start is replaced by any later time.
          auto later = [&](REFERENCE_TIME t) {
            if (t > start && (stop <= start || t < stop)) stop = t;
          };
          // Stored as 0, 120, 40, 80, the first picture begins with a stop of 120 from the queue's
          // front, and 40 then replaces it.
          for (const Queued& next : m_Queue) later(startOf(next));
          // In the same order, the picture at 80 ends at 120, which was delivered before it and is
          // found only here.
          for (REFERENCE_TIME t : m_RecentStarts) later(t);
        }
      } else {
        // The track's last block: nothing tells where it ends.
        stop = SatAdd(start, 1);
        stopKnown = false;
      }
    }
    if (m_pTrack->TrackType.Value() == kTrackVideo) {
      // Kept in file time, like the starts it is compared with, so it has to be filled before the
      // zero point is subtracted below.
      if (m_RecentStarts.size() >= kReorderBlocks) m_RecentStarts.pop_front();
      m_RecentStarts.push_back(start);
    }
    start = SatSub(start, file->m_ZeroPoint);
    stop = SatSub(stop, file->m_ZeroPoint);
    if (stop <= start) stop = SatAdd(start, 1);
    // The frames as the codec wants them (their durations read from them), none larger than a
    // buffer; a frame whose compression is damaged would reach the decoder as garbage.
    damaged.resize(q.block->Frames.size());
    for (size_t i = 0; i < damaged.size(); ++i)
      damaged[i] = CMkvFile::DecodeContent(*m_pTrack, q.block->Frames[i], 1, size_t(std::max<LONG>(m_BufferSize, 0))) ==
                   kMkvContentDamaged;
    BlockFrameTimes(q.block->Frames, start, stop, stopKnown, &starts, &stops);
    REFERENCE_TIME end = stops.empty() ? stop : std::max(stop, stops.back());
    {
      CAutoLock position(&f->m_PositionLock);
      // The position is shared by the pins: the one furthest ahead sets it, it does not move
      // backwards here, and it ends at the stop position.
      f->m_Current = std::min(std::max(f->m_Current, end), f->m_StopPosition);
      // Stream times run at the segment's rate: at 2x a second of the file lasts half a second.
      const double rate = f->m_SegmentRate;
      for (std::vector<REFERENCE_TIME>* times : {&starts, &stops})
        for (REFERENCE_TIME& t : *times) {
          // With a segment starting at 10 s and a rate of 2, a frame at 12 s gets the stream time
          // (12 - 10) / 2 = 1 s. Audio preroll comes out negative.
          t = SatSub(t, f->m_SegmentStart);
          if (rate != 1.0) t = REFERENCE_TIME(double(t) / rate);
        }
    }
  }
  // Told outside the stream lock: the graph's event sink takes locks of its own.
  ReportDamage(damage);
  std::vector<CMkvBytes>& frames = q.block->Frames;
  bool key = q.block->IsKeyframe();
  for (size_t i = 0; i < frames.size(); ++i) {
    if (StopPending()) break;
    IMediaSample* sample = WaitDeliveryBuffer();
    if (!sample) break;
    REFERENCE_TIME frameStart = starts[i], frameStop = stops[i];
    bool deliver;
    {
      CAutoLock lock(&f->m_StreamLock);
      const CMkvBytes& frame = frames[i];
      BYTE* data = nullptr;
      // A frame larger than the buffer would overrun it: it is dropped, not cut.
      if (damaged[i] || frame.size() > size_t(std::max<LONG>(sample->GetSize(), 0)) ||
          FAILED(sample->GetPointer(&data))) {
        sample->Release();
        // A dropped frame leaves m_bDiscontinuity as it was, so the next frame sent still tells of
        // the break. If it was the awaited sync frame, delivery waits for the next key block.
        continue;
      }
      if (!frame.empty()) std::memcpy(data, frame.data(), frame.size());
      sample->SetActualDataLength(LONG(frame.size()));
      sample->SetDiscontinuity(m_bDiscontinuity);
      sample->SetMediaTime(nullptr, nullptr);
      sample->SetMediaType(nullptr);
      // Of a laced key block only the first frame is a sync point.
      bool sync = key && i == 0;
      sample->SetSyncPoint(sync);
      // Only a frame that ends by the segment's start is preroll: the one that holds the start
      // is shown.
      sample->SetPreroll(frameStop <= 0);
      sample->SetTime(&frameStart, &frameStop);
      if (sync) m_bDiscontinuity = false;
      // After a start, frames are held back until the first sync point clears the flag, since a
      // decoder cannot begin on a dependent frame.
      deliver = !m_bDiscontinuity;
    }
    // Sent outside the stream lock: a downstream filter may block here, and the other pins need
    // that lock to read.
    HRESULT hr = deliver ? Deliver(sample) : S_OK;
    sample->Release();
    if (hr != S_OK) break;
  }
  return S_OK;
}

std::vector<uint64_t> CZMMkvDmxOutputPin::TakeDamage() {
  CMkvFile* file = File();
  if (!file) return {};
  const std::vector<uint64_t>& all = file->m_DamagedAt;
  // m_DamageReported is one count for the whole filter, so a place found by one pin is not told
  // again by another. The min covers a list shorter than the count.
  std::vector<uint64_t> fresh(all.begin() + ptrdiff_t(std::min(m_pDmx->m_DamageReported, all.size())), all.end());
  m_pDmx->m_DamageReported = all.size();
  return fresh;
}

void CZMMkvDmxOutputPin::ReportDamage(const std::vector<uint64_t>& places) {
  // Each damaged place the walk skipped is told to the graph once; the streams go on.
  for (uint64_t at : places) m_pDmx->NotifyEvent(EC_STREAM_ERROR_STILLPLAYING, VFW_E_INVALID_FILE_FORMAT, LONG_PTR(at));
}

void CZMMkvDmxOutputPin::BlockFrameTimes(const std::vector<CMkvBytes>& frames, REFERENCE_TIME start,
                                         REFERENCE_TIME stop, bool stopKnown, std::vector<REFERENCE_TIME>* starts,
                                         std::vector<REFERENCE_TIME>* stops) {
  size_t n = frames.size();
  starts->resize(n);
  stops->resize(n);
  if (n == 0) return;
  // Every frame goes through the codec's clock, in order, laced or not.
  bool headGuessed = m_Durations.NextIsGuessed();
  std::vector<int64_t> durations(n);
  bool known = true;
  for (size_t i = 0; i < n; ++i) {
    durations[i] = m_Durations.Duration(frames[i]);
    // One frame without a usable duration rules out both ways of placing by durations, leaving the
    // even split.
    if (durations[i] <= 0) known = false;
  }
  // An audio decoder takes the stop of the track's last frame as the end of its audio (the
  // Vorbis granule position): start + 1 would cut that frame's sound away.
  bool lastAudio = !stopKnown && m_pTrack->TrackType.Value() == kTrackAudio;
  if (known && n > 1 && stopKnown && headGuessed) {
    // The first frame's length depends on a packet before the start of delivery (a seek): the
    // frames after it are placed back from the next block's time by their own durations.
    REFERENCE_TIME t = stop;
    // With a span of 0 to 100 and durations of 30 for the last two of three frames, they get 70 to
    // 100 and 40 to 70, and the first takes 0 to 40.
    for (size_t i = n; i-- > 1;) {
      REFERENCE_TIME s = std::max(start, SatSub(t, durations[i]));
      (*starts)[i] = s;
      (*stops)[i] = std::max(t, SatAdd(s, 1));
      t = s;
    }
    (*starts)[0] = start;
    (*stops)[0] = std::max(t, SatAdd(start, 1));
    return;
  }
  // A single frame with a known stop does not come here, as it simply takes the whole span. A last
  // audio frame does, and its own duration replaces the placeholder stop.
  if (known && (n > 1 || lastAudio)) {
    // Laced frames follow one another by their own durations; the next block's time bounds
    // them, and the last one runs to it.
    REFERENCE_TIME t = start;
    for (size_t i = 0; i < n; ++i) {
      REFERENCE_TIME s = t, e = SatAdd(t, durations[i]);
      if (stopKnown) {
        // Three frames of 30 in a span of 0 to 100 give 0 to 30, 30 to 60 and 60 to 100. In a span
        // of 0 to 50 they give 0 to 30, 30 to 50 and 50 to 51.
        s = std::min(s, stop);
        e = i + 1 == n ? stop : std::min(e, stop);
      }
      if (e <= s) e = SatAdd(s, 1);
      (*starts)[i] = s;
      (*stops)[i] = e;
      t = e;
    }
    return;
  }
  // Otherwise the block's span is shared evenly (a single frame takes all of it).
  REFERENCE_TIME per = std::max<REFERENCE_TIME>(1, SatSub(stop, start) / REFERENCE_TIME(n));
  // A span of 100 shared by three frames gives 33 each, so the last one ends at 99. Each frame
  // gets at least one unit, even if that runs past stop.
  REFERENCE_TIME t = start;
  for (size_t i = 0; i < n; ++i) {
    (*starts)[i] = t;
    t = SatAdd(t, per);
    (*stops)[i] = t;
  }
}

// ---- IMediaSeeking: the filter's ----

STDMETHODIMP CZMMkvDmxOutputPin::GetCapabilities(DWORD* p) { return m_pDmx->GetCapabilities(p); }
STDMETHODIMP CZMMkvDmxOutputPin::CheckCapabilities(DWORD* p) { return m_pDmx->CheckCapabilities(p); }
STDMETHODIMP CZMMkvDmxOutputPin::IsFormatSupported(const GUID* p) { return m_pDmx->IsFormatSupported(p); }
STDMETHODIMP CZMMkvDmxOutputPin::QueryPreferredFormat(GUID* p) { return m_pDmx->QueryPreferredFormat(p); }
STDMETHODIMP CZMMkvDmxOutputPin::GetTimeFormat(GUID* p) { return m_pDmx->GetTimeFormat(p); }
STDMETHODIMP CZMMkvDmxOutputPin::IsUsingTimeFormat(const GUID* p) { return m_pDmx->IsUsingTimeFormat(p); }
STDMETHODIMP CZMMkvDmxOutputPin::SetTimeFormat(const GUID* p) { return m_pDmx->SetTimeFormat(p); }
STDMETHODIMP CZMMkvDmxOutputPin::GetDuration(LONGLONG* p) { return m_pDmx->GetDuration(p); }
STDMETHODIMP CZMMkvDmxOutputPin::GetStopPosition(LONGLONG* p) { return m_pDmx->GetStopPosition(p); }
STDMETHODIMP CZMMkvDmxOutputPin::GetCurrentPosition(LONGLONG* p) { return m_pDmx->GetCurrentPosition(p); }
STDMETHODIMP CZMMkvDmxOutputPin::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                   const GUID* pSourceFormat) {
  return m_pDmx->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
}
STDMETHODIMP CZMMkvDmxOutputPin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                              DWORD dwStopFlags) {
  // Unlike the other calls, this one also hands over the pin, so the filter knows which of its
  // pins the seek came through.
  return m_pDmx->SetPositionsFrom(this, pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}
STDMETHODIMP CZMMkvDmxOutputPin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  return m_pDmx->GetPositions(pCurrent, pStop);
}
STDMETHODIMP CZMMkvDmxOutputPin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  return m_pDmx->GetAvailable(pEarliest, pLatest);
}
STDMETHODIMP CZMMkvDmxOutputPin::SetRate(double dRate) { return m_pDmx->SetRate(dRate); }
STDMETHODIMP CZMMkvDmxOutputPin::GetRate(double* pdRate) { return m_pDmx->GetRate(pdRate); }
STDMETHODIMP CZMMkvDmxOutputPin::GetPreroll(LONGLONG* p) { return m_pDmx->GetPreroll(p); }

}  // namespace zmkv
