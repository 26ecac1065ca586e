// The DVD video decoder: the FFmpeg video decoder with the DVD navigator's subpictures. Its
// inputs take whole DVD packs too (MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIATYPE_MPEG2_PES), as a DVD
// source delivers them. Besides
// the video pins it has an input "SubPicture" (DVD subpicture units, the colour table through
// IKsPropertySet: AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_PALETTE) and an output
// "Subpicture Out": AYUV pictures of the video's size, each sent as the first video frame of
// its time goes out (or at once when the video is past it already), and a transparent one when
// its display time is over. Fed by the DVD navigator, whose subpicture stream comes on a thread
// of its own and tells how far it is whole (empty samples), a video frame waits until the
// subpictures reach its time, their stream ends, either input flushes, the filter stops or the
// navigator stalls for buffers: which frames show a subpicture does not depend on which thread
// ran first. A peer with
// IVMRVideoStreamControl9 has its stream switched on when it connects. A third output, "Line21
// Out" (line-21 byte pairs), is there for the graphs that ask for closed captions; it carries no
// captions, only the end of the stream and flushes.
#pragma once

#include <dvdmedia.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "dvd_subpicture.h"
#include "ff_decoders.h"

namespace zrff {

class DvdVideoDecoder;

class SubpictureInputPin final : public CBaseInputPin, public IKsPropertySet {
 public:
  SubpictureInputPin(DvdVideoDecoder* filter, CCritSec* lock, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  // IKsPropertySet: the palette and the composition switch can be set.
  STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD size) override;
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD size,
                   DWORD* returned) override;
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

 private:
  // DVD pack input: the units of the pack's subpicture payloads.
  HRESULT ReceivePack(IMediaSample* sample, const uint8_t* data, size_t size);

  DvdVideoDecoder* decoder_;
  CCritSec receiveLock_;
  zrdvd::FrameSplitter splitter_;  // under receiveLock_
  std::vector<zrdvd::PackPayload> payloads_;
  int64_t packOffset_ = INT64_MIN;  // sample time less the payload's time (100 ns)
};

class SubpictureOutputPin final : public CBaseOutputPin {
 public:
  SubpictureOutputPin(DvdVideoDecoder* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;
  HRESULT CompleteConnect(IPin* receivePin) override;

 private:
  DvdVideoDecoder* decoder_;
};

class Line21OutputPin final : public CBaseOutputPin {
 public:
  Line21OutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;
};

class DvdVideoDecoder final : public VideoDecoder {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~DvdVideoDecoder() override;
  int GetPinCount() override { return 5; }
  CBasePin* GetPin(int n) override;
  // "In" and "Out" as the transform filter's, and the subpicture pins by their names.
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP Stop() override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // The video's picture size from the connected video input; false before it connects.
  bool PictureSize(int* width, int* height);
  // Subpicture input: a unit starting at `start` (100 ns; no time: at once).
  HRESULT AddUnit(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start);
  void SetPalette(const AM_PROPERTY_SPPAL& palette);
  // Subpictures composed onto the video or not (on until told otherwise).
  void SetComposition(bool on);
  void ForgetPictures();
  // Subpicture input: the stream is whole up to `time` (null: its source stalls, the video goes
  // on without waiting until the next time); its end; its flush begins or ends.
  void SubpicturesReached(const REFERENCE_TIME* time);
  void SubpicturesEnded();
  void SubpicturesFlushing(bool flushing);

 private:
  DvdVideoDecoder();
  bool TakesPacks() const override { return true; }
  HRESULT DeliverFrame(AVFrame* frame) override;
  // Until the subpictures reach `time` or nothing more is to be waited for.
  void WaitForSubpictures(REFERENCE_TIME time);
  // Sends the picture due at `time` through "Subpicture Out".
  HRESULT SendDue(REFERENCE_TIME time);
  // The picture's sample carries the time it is due at, when known.
  HRESULT SendPicture(const std::vector<uint8_t>& picture, const REFERENCE_TIME* start);

  struct Pending {
    REFERENCE_TIME start = 0;
    bool timed = false;
    std::vector<uint8_t> picture;  // empty: clear
  };
  std::unique_ptr<SubpictureInputPin> spIn_;
  std::unique_ptr<SubpictureOutputPin> spOut_;
  std::unique_ptr<Line21OutputPin> line21_;
  std::mutex lock_;  // the units waiting, the decoder and its table
  zrdvd::SubpictureDecoder spDecoder_;
  std::deque<Pending> pending_;
  bool composing_ = true;
  // The video's wait for the subpictures (under lock_).
  std::condition_variable reached_;
  bool marked_ = false;  // the subpicture source tells how far its stream is whole
  REFERENCE_TIME spWhole_ = INT64_MIN;
  bool spStalled_ = false, spEnded_ = false, spFlushing_ = false, videoFlushing_ = false, stopping_ = false;
};

}  // namespace zrff
