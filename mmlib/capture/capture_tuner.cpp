// The capture object's side of the TV tuner: an analog channel change during a capture, the
// program of a digital receiver (passed on by the MPEG-2 tuner filter and demultiplexed), and
// tuner operations that need the preview stopped.
#include <vector>

#include "capture/capture.h"
#include "graph/trace.h"

namespace {

// The PIDs the pin's demultiplexer maps onto it.
std::vector<ULONG> MappedPids(IMPEG2PIDMap* map) {
  std::vector<ULONG> pids;
  CComPtr<IEnumPIDMap> e;
  if (FAILED(map->EnumPIDMap(&e)) || !e) return pids;
  PID_MAP entry;
  ULONG got = 0;
  while (e->Next(1, &entry, &got) == S_OK && got == 1) pids.push_back(entry.ulPID);
  return pids;
}

}  // namespace

// Works only in the Running state with device kinds 3 and 4; in other cases the change needs
// nothing here and S_OK is returned. The graph is stopped and run again, so counters taken before
// the change no longer fit and are based anew.
HRESULT CzrmmCapture::OnTunerChannelChanged() {
  if (m_state != zrmmCapture_State_Running || (m_videoDeviceKind != 3 && m_videoDeviceKind != 4)) return S_OK;
  HRESULT hr = StopGraphAndWait();
  if (SUCCEEDED(hr)) hr = m_builder->Run();
  OAFilterState state;
  if (SUCCEEDED(hr)) hr = m_builder->GetState(5000, &state);
  if (FAILED(hr)) return hr;
  // Reached only when the graph reported its state without an error; a failure above returns
  // before the gates, counter bases and last tick are touched.
  SetGates(TRUE);
  TakeCounterBases();
  m_lastTick = m_tick();
  return S_OK;
}

HRESULT CzrmmCapture::FindTunerService(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return m_builder ? m_builder->FindInterfaceInGraph(iid, ppv) : E_NOINTERFACE;
}

// The state is noted before StopPreview and the same flag decides the restart, so a graph that was
// not running is not started by a tuner operation.
HRESULT CzrmmCapture::RunTunerOperation(IChangeModulation* operation, LONG argument) {
  if (!operation) return E_POINTER;
  bool running = m_state == zrmmCapture_State_Previewing || m_state == zrmmCapture_State_Running;
  if (running) StopPreview();
  HRESULT hr = operation->ChangeModulation(argument);
  if (running) RestartPreview();
  // S_FALSE counts as success with a condition: the client is told that the application must be
  // restarted, after the preview is back.
  if (hr == S_FALSE) Notify(zrmmCapture_Notify_RestartApplication, 0);
  return S_OK;
}

// The tap pins are passed by address because MapTransportProgram may delete a demultiplexer pin
// and put its replacement into the same slot.
HRESULT CzrmmCapture::OnTunerProgramChanged(const TransportProgram& program) {
  return MapTransportProgram(m_builder, m_streamPin, &m_videoTapPins.pins[zrmmCapture_PreviewTap_Source],
                             &m_audioTapPins.pins[zrmmCapture_PreviewTap_Source], program);
}

HRESULT MapTransportProgram(CGraphBuilder* builder, IPin* streamPin, IPin** videoTap, IPin** audioTap,
                            const TransportProgram& program) {
  HRESULT hr = S_OK;
  CComPtr<IzrmmTransportPidFilter> pids;
  if (streamPin && SUCCEEDED(streamPin->QueryInterface(IID_IzrmmTransportPidFilter, reinterpret_cast<void**>(&pids)))) {
    pids->ClearPids();
    // PID 0 carries the program association table, which points to the program map table added
    // next; a demultiplexer downstream needs both besides the streams.
    hr = pids->AddPid(0);
    hr = pids->AddPid(ULONG(program.pmtPid));
    hr = pids->AddPid(ULONG(program.videoPid));
    if (program.audioCount >= 1) hr = pids->AddPid(ULONG(program.audioPids[0]));
  }
  // Without a video tap there is nothing to remap, and the graph is left running.
  if (!*videoTap) return hr;
  // DirectShow filters refuse to disconnect pins while they run, so the graph has to stop first.
  builder->Stop();
  OAFilterState state;
  builder->GetState(5000, &state);
  struct Tap {
    IPin** pin;
    const char16_t* name;
    LONG pid;
  } taps[] = {{videoTap, u"Video", program.videoPid},
              {audioTap, u"Audio", program.audioCount >= 1 ? program.audioPids[0] : -1}};
  for (Tap& tap : taps) {
    IPin* pin = *tap.pin;
    if (!pin) continue;
    CComQIPtr<IMPEG2PIDMap> map(pin);
    if (!map) continue;
    CPinArray connections;
    // The pairs and the media type must be taken before the disconnect, since an unconnected pin
    // has neither.
    builder->CollectConnections(connections, pin);
    AM_MEDIA_TYPE type = {};
    bool typeKnown = SUCCEEDED(pin->ConnectionMediaType(&type));
    builder->DisconnectPinPairs(connections);
    CComPtr<IBaseFilter> filter;
    builder->GetPinFilter(pin, &filter);
    if (filter && typeKnown) {
      CComQIPtr<IMpeg2Demultiplexer> demux(filter);
      PIN_INFO info = {};
      CComPtr<IPin> fresh;
      if (demux && SUCCEEDED(pin->QueryPinInfo(&info))) {
        // QueryPinInfo hands out a reference to the filter.
        if (info.pFilter) info.pFilter->Release();
        if (SUCCEEDED(demux->DeleteOutputPin(info.achName)) &&
            SUCCEEDED(demux->CreateOutputPin(&type, const_cast<LPWSTR>(tap.name), &fresh)) && fresh) {
          // The new pin takes the old one's place, and its own map carries the program.
          CPinArray replaced;
          // A pair (old pin, decoder input) becomes (new pin, decoder input), so the reconnect
          // below restores the same route.
          for (int i = 0; i < connections.GetCount(); ++i) {
            IPin* p = connections[i] == pin ? fresh.p : connections[i];
            replaced.Add(p);
          }
          connections.RemoveAll();
          for (int i = 0; i < replaced.GetCount(); ++i) connections.Add(replaced[i]);
          // The slot's reference to the old pin is dropped, and Detach moves the new pin's
          // reference into the slot without another AddRef.
          pin->Release();
          pin = *tap.pin = fresh.Detach();
          map = pin;
        }
      }
    } else {
      // Whatever the old program mapped onto the pin goes.
      std::vector<ULONG> old = MappedPids(map);
      // Needed only for a pin that stays; a new pin starts with an empty map.
      if (!old.empty()) map->UnmapPID(ULONG(old.size()), old.data());
    }
    FreeMediaType(type);
    // A program without audio has PID -1 here: its pin is reconnected but gets no mapping.
    if (map && tap.pid >= 0) {
      ULONG pid = ULONG(tap.pid);
      map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
      Trace("\n Map %x", unsigned(pid));
    }
    builder->ReconnectPinPairs(connections);
  }
  return builder->Run();
}
