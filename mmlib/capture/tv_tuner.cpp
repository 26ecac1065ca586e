// The TV tuner object: analog members forwarded to IAMTVTuner, digital channels and programs
// through the scanning tuner and the MPEG-2 transport tuner filter.
#include "capture/tv_tuner.h"

#include <cstring>
#include <string>

#include "graph/trace.h"

namespace {

// Puts one COM object in front of two kinds of tuner. Where CzrmmTVTuner has a digital version of
// a member it tries that first, mostly through CScanningTuner, and falls back to IAMTVTuner
// through Analog when there is no digital tuner or the call gives something other than S_OK. A
// digital channel change submits a tune request, rescans the transport filter for programs and
// reports the chosen program to the Container. Current and Programs keep the result of the last
// refresh, and later getters answer from them. SetWrappedObject has to supply a tuner before the
// device members can work.
const char* const kTraceSource = "zrmmTVTuner";

// Indexed by tuning space id minus 1, so the order matters: id 2 is Local_ATSC_Digital_Antenna and
// id 3 Local_ATSC_Digital_Cable, the two constants below. The names are used for tracing.
const char* const kSpaceNames[] = {"Local_Analog_Antenna",
                                   "Local_ATSC_Digital_Antenna",
                                   "Local_ATSC_Digital_Cable",
                                   "Analog_Auxiliary_Input_NO1",
                                   "Local_Analog_Cable",
                                   "Local_Digital_Cable",
                                   "Default_Digital_DVB_S_Tuning_Space",
                                   "Local_DVB_T_Digital_Antenna",
                                   "Local_Analog_FM_Radio",
                                   "Default_Digital_ISDB_S_Tuning_Space",
                                   "Local_ISDB_T_Digital_Antenna",
                                   "Freestyle_Generic_Tuning_Space_For_STB"};

constexpr LONG kSpaceAtscAntenna = 2;
constexpr LONG kSpaceAtscCable = 3;

// A macro rather than a function, so that __LINE__ gives the line of the failing step.
#define TUNER_FAILED(hr) TraceHResult((hr), __LINE__, kTraceSource)

// The tuning space's ATSC default locator, or a failure.
HRESULT DefaultAtscLocator(ITuningSpace* space, IATSCLocator** locator) {
  CComPtr<ILocator> l;
  HRESULT hr = space->get_DefaultLocator(&l);
  if (FAILED(hr)) return hr;
  // A successful call may still leave the pointer null, and the next line would dereference it.
  if (!l) return E_NOINTERFACE;
  return l->QueryInterface(IID_IATSCLocator, reinterpret_cast<void**>(locator));
}

// Turns success without a space into E_FAIL, so callers need a single test. On success the caller
// owns the returned reference.
HRESULT CurrentSpace(IScanningTuner* tuner, ITuningSpace** space) {
  HRESULT hr = tuner->get_TuningSpace(space);
  if (SUCCEEDED(hr) && !*space) hr = E_FAIL;
  return hr;
}

}  // namespace

// ---- CScanningTuner ----

CScanningTuner::CScanningTuner() : OsClass(GetWindowsVersionClass()) {}

// Fills a local record and copies it out at the end, so the target never holds a half-read mix.
// Single failures are tolerated: a field that cannot be read keeps its default, and with a tuner
// present the result is S_OK.
HRESULT CScanningTuner::ReadChannelInfo(TunerChannelRecord* record, LONG minor) {
  if (!Tuner) return E_NOINTERFACE;
  TunerChannelRecord r;
  LONG requestMinor = -1;
  Tuner->get_SignalStrength(&r.SignalStrength);
  CComPtr<ITuningSpace> space;
  if (SUCCEEDED(CurrentSpace(Tuner, &space))) {
    CComPtr<ITuningSpaceContainer> spaces;
    if (SUCCEEDED(CoCreateInstance(CLSID_SystemTuningSpaces, nullptr, CLSCTX_INPROC_SERVER, IID_ITuningSpaceContainer,
                                   reinterpret_cast<void**>(&spaces))))
      spaces->FindID(space, &r.TuningSpaceId);
  }
  CComPtr<ITuneRequest> request;
  if (SUCCEEDED(Tuner->get_TuneRequest(&request)) && request) {
    CComQIPtr<IATSCChannelTuneRequest> atsc(request);
    if (atsc) {
      atsc->get_Channel(&r.Channel);
      atsc->get_MinorChannel(&requestMinor);
    }
    CComPtr<ILocator> l;
    CComQIPtr<IATSCLocator> locator;
    // The assignment inside the condition queries for IATSCLocator; a locator of another kind
    // gives null and the physical fields keep their defaults.
    if (SUCCEEDED(request->get_Locator(&l)) && (locator = l)) {
      ModulationType modulation = BDA_MOD_NOT_SET;
      locator->get_PhysicalChannel(&r.PhysicalChannel);
      locator->get_TSID(&r.TSID);
      locator->get_CarrierFrequency(&r.CarrierFrequency);
      if (SUCCEEDED(locator->get_Modulation(&modulation))) r.Modulation = modulation;
    }
  }
  Trace(" PhysicalChannel %d", int(r.PhysicalChannel));
  Trace(", Channel %d", int(r.Channel));
  Trace(", MinorChannel %d (this value might be wrong and it will be replaced with %d) ", int(requestMinor),
        int(minor));
  Trace(", Strength %d", int(r.SignalStrength));
  Trace(", Modulation %d: %s", int(r.Modulation),
        r.Modulation == BDA_MOD_256QAM   ? "BDA_MOD_256QAM"
        : r.Modulation == BDA_MOD_128QAM ? "BDA_MOD_128QAM"
                                         : "diffretn");
  // The range test guards the lookup, as ids start at 1 and the table has 12 names.
  if (r.TuningSpaceId >= 1 && r.TuningSpaceId <= 12)
    Trace("%-41s", (std::string(", ") + kSpaceNames[r.TuningSpaceId - 1] + ":").c_str());
  else
    Trace("\n Warning: No Tunning Space is Set");
  // The caller's sub channel is stored, not the one from the request. SetChannel and AutoTune tune
  // with minor -1, so the request cannot tell which program was chosen.
  r.MinorChannel = minor;
  *record = r;
  return S_OK;
}

HRESULT CScanningTuner::Tune(LONG physical, LONG minor) {
  if (!Tuner) return E_NOINTERFACE;
  CComPtr<ITuningSpace> space;
  HRESULT hr = CurrentSpace(Tuner, &space);
  if (FAILED(hr)) return TUNER_FAILED(hr);
  CComPtr<ITuneRequest> current, clone;
  hr = Tuner->get_TuneRequest(&current);
  if (SUCCEEDED(hr) && !current) hr = E_FAIL;
  if (FAILED(hr)) return TUNER_FAILED(hr);
  // The changes go into a copy, so a failure before put_TuneRequest leaves the tuner's current
  // request as it was.
  hr = current->Clone(&clone);
  if (FAILED(hr)) return TUNER_FAILED(hr);
  CComQIPtr<IATSCChannelTuneRequest> request(clone);
  if (!request) return TUNER_FAILED(E_NOINTERFACE);
  // The channel to tune goes into the locator as a physical channel; the request's own channel
  // number is left at -1.
  if (FAILED(hr = request->put_Channel(-1)) || FAILED(hr = request->put_MinorChannel(minor))) return TUNER_FAILED(hr);
  CComPtr<IATSCLocator> locator;
  // Starting from the space's default locator carries over the modulation that ChangeModulation
  // stored there.
  hr = DefaultAtscLocator(space, &locator);
  if (FAILED(hr)) return TUNER_FAILED(E_NOINTERFACE);
  if (FAILED(hr = locator->put_PhysicalChannel(physical))) return TUNER_FAILED(hr);
  if (FAILED(hr = request->put_Locator(locator))) return TUNER_FAILED(hr);
  if (FAILED(hr = Tuner->put_TuneRequest(request))) return TUNER_FAILED(hr);
  return S_OK;
}

HRESULT CScanningTuner::RefreshPrograms(LONG minor) {
  // The old list and record go first, so that an early return leaves Programs null. Callers look
  // at that instead of the result.
  Programs.Release();
  Current = TunerChannelRecord();
  ReadChannelInfo(&Current, minor);
  if (!Container) return E_NOINTERFACE;
  CComPtr<IzrmmTransportPidFilter> filter;
  if (FAILED(Container->FindTunerService(IID_IzrmmTransportPidFilter, reinterpret_cast<void**>(&filter))) || !filter)
    return E_NOINTERFACE;
  if (Current.SignalStrength < 1) return S_FALSE;  // no programs without signal
  Programs = filter;
  // The rescan has to come before the programs are read; the loop below then ends at the first
  // index that GetProgram refuses.
  Programs->Rescan();
  TransportProgram program;
  for (LONG i = 0; Programs->GetProgram(i, &program); ++i)
    Trace("Available Minor Channel %d", int(program.programNumber));
  return S_OK;
}

// Tunes the physical channel, then picks a program. audioSubChannel is just traced here.
HRESULT CScanningTuner::SetChannel(LONG channel, LONG videoSubChannel, LONG audioSubChannel) {
  Trace("CScanningTuner::SetChannel(%d,%d,%d)", int(channel), int(videoSubChannel), int(audioSubChannel));
  HRESULT hr = Tune(channel, -1);
  if (FAILED(hr)) return hr;
  RefreshPrograms(videoSubChannel);
  TransportProgram program;
  if (!Container || !Programs) return hr;
  // The wanted sub channel is tried first, then the first program in the list: with programs 3 and
  // 4, asking for 7 selects 3. With no program the call still returns the success of Tune, but the
  // Container is told nothing.
  if (!Programs->FindProgram(videoSubChannel, &program) && !Programs->GetProgram(0, &program)) return hr;
  Container->OnTunerProgramChanged(program);
  // Read again so that Current holds the program really selected, 3 in that case, and not the 7
  // asked for.
  ReadChannelInfo(&Current, program.programNumber);
  return hr;
}

// The answer is the physical channel. If the request or its locator cannot be read it is -1, still
// with S_OK, so get_Channel does not go on to the analog tuner.
HRESULT CScanningTuner::GetChannel(LONG* channel) {
  if (!channel) return E_POINTER;
  if (!Tuner) return E_NOINTERFACE;
  LONG physical = -1, minor = -1;
  CComPtr<ITuneRequest> request;
  if (SUCCEEDED(Tuner->get_TuneRequest(&request)) && request) {
    if (CComQIPtr<IATSCChannelTuneRequest> atsc{request}) atsc->get_MinorChannel(&minor);
    CComPtr<ILocator> l;
    if (SUCCEEDED(request->get_Locator(&l)) && l)
      if (CComQIPtr<IATSCLocator> locator{l}) locator->get_PhysicalChannel(&physical);
  }
  Trace("get_Channel %d.%d  Sub channel value here can be wrong", int(physical), int(minor));
  *channel = physical;
  return S_OK;
}

HRESULT CScanningTuner::AutoTune(LONG channel, LONG* found) {
  if (!found) return E_POINTER;
  if (!Tuner) return E_NOINTERFACE;
  *found = 0;
  HRESULT hr = Tune(channel, -1);
  if (FAILED(hr)) return hr;
  RefreshPrograms(-1);
  // Found needs both the requested physical channel in the locator and at least one program. An
  // empty channel gives S_OK with 0, which also ends the search in CzrmmTVTuner::AutoTune.
  if (Current.PhysicalChannel == channel && Programs && Programs->GetProgramCount() > 0) *found = 1;
  return S_OK;
}

HRESULT CScanningTuner::GetInputType(LONG* inputType) {
  if (!inputType) return E_POINTER;
  if (!Tuner) return E_NOINTERFACE;
  CComPtr<ITuningSpace> space;
  if (FAILED(CurrentSpace(Tuner, &space))) {
    *inputType = -1;
    return E_FAIL;
  }
  CComPtr<ILocator> l;
  HRESULT hr = space->get_DefaultLocator(&l);
  // Cable is recognised by 256QAM alone. Another modulation, or a default locator that is not an
  // ATSC one, reads as antenna.
  ModulationType modulation = BDA_MOD_NOT_SET;
  if (SUCCEEDED(hr) && l)
    if (CComQIPtr<IATSCLocator> locator{l}) hr = locator->get_Modulation(&modulation);
  if (SUCCEEDED(hr) && modulation == BDA_MOD_256QAM) {
    *inputType = zrmmTunerInputCable;
    Trace(" Local_ATSC_Digital_Cable");
  } else {
    *inputType = zrmmTunerInputAntenna;
    Trace(" Local_ATSC_Digital_Antenna");
  }
  return hr;
}

HRESULT CScanningTuner::SetInputType(LONG inputType) {
  if (!Tuner) return E_NOINTERFACE;
  LONG current = -1;
  // An input that is already set is left alone, which avoids a needless retune.
  if (SUCCEEDED(GetInputType(&current)) && current == inputType) return S_OK;
  // Values other than cable select the antenna space.
  LONG target = inputType == zrmmTunerInputCable ? kSpaceAtscCable : kSpaceAtscAntenna;
  if (!Container) return ChangeModulation(target);
  return Container->RunTunerOperation(this, target);
}

HRESULT CScanningTuner::ChangeModulation(LONG spaceId) {
  if (!Tuner) return E_NOINTERFACE;
  CComPtr<ITuningSpace> space;
  HRESULT first = Tuner->get_TuningSpace(&space);
  // Compared with S_OK on purpose: another success code counts as having no space, and the space
  // is then looked up by id.
  bool hadSpace = first == S_OK && space;
  HRESULT hr;
  if (!hadSpace) {
    // The smart pointer must be empty before its address is passed again below, or a reference it
    // still held would leak.
    space.Release();
    CComPtr<ITuningSpaceContainer> spaces;
    hr = CoCreateInstance(CLSID_SystemTuningSpaces, nullptr, CLSCTX_INPROC_SERVER, IID_ITuningSpaceContainer,
                          reinterpret_cast<void**>(&spaces));
    if (FAILED(hr)) return TUNER_FAILED(hr);
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = spaceId;
    hr = spaces->get_Item(index, &space);
    if (FAILED(hr)) return TUNER_FAILED(hr);
  }
  CComQIPtr<IATSCTuningSpace> atsc(space);
  if (!atsc) return TUNER_FAILED(E_NOINTERFACE);
  CComPtr<IATSCLocator> locator;
  hr = CoCreateInstance(CLSID_ATSCLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IATSCLocator,
                        reinterpret_cast<void**>(&locator));
  if (FAILED(hr)) return TUNER_FAILED(hr);
  // When the tuner already has a space, that space is kept and just gets a new default locator;
  // spaceId then decides no more than the modulation and the start channel.
  bool cable = spaceId == kSpaceAtscCable;
  // The chain stops at the first failure with its code in hr. The order matters: the locator is
  // filled before it becomes the space's default, and the space is complete before the tuner gets
  // it.
  if (FAILED(hr = locator->put_Modulation(cable ? BDA_MOD_256QAM : BDA_MOD_128QAM)) ||
      FAILED(hr = locator->put_PhysicalChannel(cable ? 82 : 27)) || FAILED(hr = atsc->put_DefaultLocator(locator)) ||
      FAILED(hr = Tuner->put_TuningSpace(atsc)))
    return TUNER_FAILED(hr);
  // The new space needs a request of its own, made from it and carrying the same locator, for the
  // tuner to act on the new settings.
  CComPtr<ITuneRequest> request;
  if (FAILED(hr = atsc->CreateTuneRequest(&request))) return TUNER_FAILED(hr);
  CComQIPtr<IATSCChannelTuneRequest> channelRequest(request);
  if (!channelRequest) return TUNER_FAILED(E_NOINTERFACE);
  if (FAILED(hr = channelRequest->put_Locator(locator)) || FAILED(hr = Tuner->put_TuneRequest(channelRequest)))
    return TUNER_FAILED(hr);
  // S_FALSE marks a tuner that already had a space while OsClass is not 1. It passes SUCCEEDED but
  // not a comparison with S_OK, so callers have to choose their test with care.
  return OsClass == 1 || !hadSpace ? S_OK : S_FALSE;
}

HRESULT CScanningTuner::ProgramCount(LONG* count) {
  if (!count) return E_POINTER;
  if (!Tuner) return E_NOINTERFACE;
  // An empty list triggers a rescan. The sub channel is passed by value, so it survives
  // RefreshPrograms clearing Current.
  if (!Programs || Programs->GetProgramCount() == 0) RefreshPrograms(Current.MinorChannel);
  *count = Programs ? Programs->GetProgramCount() : 0;
  return S_OK;
}

HRESULT CScanningTuner::ProgramValue(LONG index, LONG* value) {
  if (!value) return E_POINTER;
  if (!Tuner) return E_NOINTERFACE;
  // Unlike ProgramCount this never rescans, so without a filled list each index is out of range.
  // Ask for the count first.
  LONG count = Programs ? Programs->GetProgramCount() : 0;
  if (index < 0 || index >= count) return E_INVALIDARG;
  TransportProgram program;
  // A program number below 1 is handed out as -1.
  if (!Programs->GetProgram(index, &program)) return E_INVALIDARG;
  *value = program.programNumber < 1 ? -1 : program.programNumber;
  return S_OK;
}

// Announces the current program to the Container again. If it is not in the list, the programs are
// rescanned and the first one is taken; finding none is still S_OK.
HRESULT CScanningTuner::ReselectProgram() {
  if (!Container) return S_OK;
  TransportProgram program;
  if (Programs && Programs->FindProgram(Current.MinorChannel, &program)) {
    Container->OnTunerProgramChanged(program);
    return S_OK;
  }
  Trace("Warnnig: Tunner Is not set to any sub channel yet");
  RefreshPrograms(-1);
  if (Programs && Programs->GetProgram(0, &program)) {
    Container->OnTunerProgramChanged(program);
    Container->OnTunerProgramChanged(program);
    ReadChannelInfo(&Current, program.programNumber);
  }
  return S_OK;
}

// ---- CzrmmTVTuner ----

template <class F>
HRESULT CzrmmTVTuner::Analog(F call) {
  // The analog calls pass through here, so a missing analog tuner gives E_NOINTERFACE in one
  // place. Failures go through Error, while success codes other than S_OK reach the caller
  // unchanged.
  if (!AnalogTuner) return Error(E_NOINTERFACE);
  HRESULT hr = call(AnalogTuner.p);
  return FAILED(hr) ? Error(hr) : hr;
}

// Returns from the method that uses it. Where a digital attempt comes first it may follow that
// attempt, since the scanning tuner tests the pointer itself and its E_POINTER is not S_OK.
#define TUNER_GETTER(p) \
  if (!(p)) return Error(E_POINTER)

STDMETHODIMP CzrmmTVTuner::SetChannel(LONG channel, LONG videoSubChannel, LONG audioSubChannel) {
  if (ScanningTuner.SetChannel(channel, videoSubChannel, audioSubChannel) == S_OK) return S_OK;
  HRESULT hr = Analog([&](IAMTVTuner* t) { return t->put_Channel(channel, videoSubChannel, audioSubChannel); });
  // For the analog path only; the digital one reports through OnTunerProgramChanged.
  if (SUCCEEDED(hr) && Container) Container->OnTunerChannelChanged();
  return hr;
}

STDMETHODIMP CzrmmTVTuner::get_Channel(LONG* channel) {
  if (ScanningTuner.GetChannel(channel) == S_OK) return S_OK;
  TUNER_GETTER(channel);
  LONG video = 0, audio = 0;
  return Analog([&](IAMTVTuner* t) { return t->get_Channel(channel, &video, &audio); });
}

STDMETHODIMP CzrmmTVTuner::get_VideoSubChannel(LONG* value) {
  // Answers from the record of the last refresh without asking the device, so it can lag behind a
  // change made elsewhere.
  if (value && ScanningTuner.Tuner) {
    *value = ScanningTuner.Current.MinorChannel;
    Trace("get_VideoSubChannel %d", int(*value));
    return S_OK;
  }
  TUNER_GETTER(value);
  LONG channel = 0, audio = 0;
  return Analog([&](IAMTVTuner* t) { return t->get_Channel(&channel, value, &audio); });
}

// There is no digital branch, so with just a scanning tuner this gives E_NOINTERFACE.
STDMETHODIMP CzrmmTVTuner::get_AudioSubChannel(LONG* value) {
  TUNER_GETTER(value);
  LONG channel = 0, video = 0;
  return Analog([&](IAMTVTuner* t) { return t->get_Channel(&channel, &video, value); });
}

STDMETHODIMP CzrmmTVTuner::get_ChannelMin(LONG* value) {
  // A digital tuner reports the fixed range 2 to 200 here and in get_ChannelMax; the device is not
  // asked.
  if (value && ScanningTuner.Tuner) {
    *value = 2;
    return S_OK;
  }
  TUNER_GETTER(value);
  LONG max = 0;
  return Analog([&](IAMTVTuner* t) { return t->ChannelMinMax(value, &max); });
}

STDMETHODIMP CzrmmTVTuner::get_ChannelMax(LONG* value) {
  if (value && ScanningTuner.Tuner) {
    *value = 200;
    return S_OK;
  }
  TUNER_GETTER(value);
  LONG min = 0;
  return Analog([&](IAMTVTuner* t) { return t->ChannelMinMax(&min, value); });
}

STDMETHODIMP CzrmmTVTuner::get_CountryCode(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->get_CountryCode(value); });
}
STDMETHODIMP CzrmmTVTuner::put_CountryCode(LONG value) {
  return Analog([&](IAMTVTuner* t) { return t->put_CountryCode(value); });
}
STDMETHODIMP CzrmmTVTuner::get_TuningSpace(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->get_TuningSpace(value); });
}
STDMETHODIMP CzrmmTVTuner::put_TuningSpace(LONG value) {
  return Analog([&](IAMTVTuner* t) { return t->put_TuningSpace(value); });
}
STDMETHODIMP CzrmmTVTuner::Logon(LONG currentUser) {
  // The LONG is widened with its sign before it becomes a handle, which suits 64-bit Windows,
  // where handles have 32 significant bits.
  return Analog([&](IAMTVTuner* t) { return t->Logon(reinterpret_cast<HANDLE>(intptr_t(currentUser))); });
}
STDMETHODIMP CzrmmTVTuner::Logout() {
  return Analog([&](IAMTVTuner* t) { return t->Logout(); });
}
// The out pointer goes to the device as it comes.
STDMETHODIMP CzrmmTVTuner::get_SignalPresent(LONG* value) {
  return Analog([&](IAMTVTuner* t) { return t->SignalPresent(value); });
}
STDMETHODIMP CzrmmTVTuner::get_Mode(LONG* value) {
  TUNER_GETTER(value);
  // The cast relies on the enumeration being as wide as a LONG.
  return Analog([&](IAMTVTuner* t) { return t->get_Mode(reinterpret_cast<AMTunerModeType*>(value)); });
}
STDMETHODIMP CzrmmTVTuner::put_Mode(LONG value) {
  return Analog([&](IAMTVTuner* t) { return t->put_Mode(AMTunerModeType(value)); });
}
STDMETHODIMP CzrmmTVTuner::get_AvailableModes(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->GetAvailableModes(value); });
}
STDMETHODIMP CzrmmTVTuner::get_AvailableTVFormats(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->get_AvailableTVFormats(value); });
}
STDMETHODIMP CzrmmTVTuner::get_TVFormat(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->get_TVFormat(value); });
}

STDMETHODIMP CzrmmTVTuner::AutoTune(LONG channel, LONG* found) {
  if (ScanningTuner.AutoTune(channel, found) == S_OK) return S_OK;
  TUNER_GETTER(found);
  return Analog([&](IAMTVTuner* t) {
    HRESULT hr = t->AutoTune(channel, found);
    // Only E_NOTIMPL leads to the substitute below, which tunes the channel and asks for a signal;
    // other results stand as they are. The tuner stays on that channel afterwards.
    if (hr != E_NOTIMPL) return hr;
    *found = 0;
    hr = t->put_Channel(channel, 0, 0);
    if (FAILED(hr)) return hr;
    LONG signal = 0;
    hr = t->SignalPresent(&signal);
    // Just 1 counts as found. A device that reports -1, no strength available, leaves found at 0.
    if (SUCCEEDED(hr) && signal == 1) *found = 1;
    return hr;
  });
}

STDMETHODIMP CzrmmTVTuner::StoreAutoTune() {
  return Analog([&](IAMTVTuner* t) { return t->StoreAutoTune(); });
}
STDMETHODIMP CzrmmTVTuner::get_NumInputConnections(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->get_NumInputConnections(value); });
}

STDMETHODIMP CzrmmTVTuner::SetInputType(LONG index, LONG inputType) {
  // The digital input has no connection index; index matters for the analog call alone.
  if (ScanningTuner.SetInputType(inputType) == S_OK) return S_OK;
  return Analog([&](IAMTVTuner* t) { return t->put_InputType(index, TunerInputType(inputType)); });
}

STDMETHODIMP CzrmmTVTuner::GetInputType(LONG index, LONG* inputType) {
  if (ScanningTuner.GetInputType(inputType) == S_OK) return S_OK;
  TUNER_GETTER(inputType);
  return Analog([&](IAMTVTuner* t) { return t->get_InputType(index, reinterpret_cast<TunerInputType*>(inputType)); });
}

STDMETHODIMP CzrmmTVTuner::get_ConnectInput(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->get_ConnectInput(value); });
}
STDMETHODIMP CzrmmTVTuner::put_ConnectInput(LONG value) {
  return Analog([&](IAMTVTuner* t) { return t->put_ConnectInput(value); });
}
STDMETHODIMP CzrmmTVTuner::get_VideoFrequency(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->get_VideoFrequency(value); });
}
STDMETHODIMP CzrmmTVTuner::get_AudioFrequency(LONG* value) {
  TUNER_GETTER(value);
  return Analog([&](IAMTVTuner* t) { return t->get_AudioFrequency(value); });
}

STDMETHODIMP CzrmmTVTuner::get_VideoSubChannelCount(LONG* value) {
  // Analog tuners have no program list, so whatever the digital side fails with is reported as
  // E_NOTIMPL, a null pointer included.
  if (ScanningTuner.ProgramCount(value) == S_OK) return S_OK;
  return Error(E_NOTIMPL);
}

STDMETHODIMP CzrmmTVTuner::VideoSubChannelValue(LONG index, LONG* value) {
  if (ScanningTuner.ProgramValue(index, value) == S_OK) return S_OK;
  return Error(E_NOTIMPL);
}

STDMETHODIMP CzrmmTVTuner::get_AudioSubChannelCount(LONG*) { return Error(E_NOTIMPL); }
STDMETHODIMP CzrmmTVTuner::AudioSubChannelValue(LONG, LONG*) { return Error(E_NOTIMPL); }
STDMETHODIMP CzrmmTVTuner::ChannelInformation(LONG, LONG, BSTR*) { return Error(E_NOTIMPL); }

STDMETHODIMP CzrmmTVTuner::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmTVTuner) || IsEqualIID(riid, IID_IzrmmTVTuner1) ? S_OK : S_FALSE;
}

STDMETHODIMP CzrmmTVTuner::GetWrappedObject(IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  // With both tuners set, the analog one is returned. The caller receives a reference of its own
  // and must release it.
  IUnknown* object = AnalogTuner ? static_cast<IUnknown*>(AnalogTuner.p) : ScanningTuner.Tuner.p;
  if (!object) return E_NOINTERFACE;
  return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

STDMETHODIMP CzrmmTVTuner::SetWrappedObject(IUnknown* pObject) {
  if (!pObject) return E_POINTER;
  CComPtr<IAMTVTuner> analog;
  // The analog interface is tried first, so an object offering both is used as analog. Setting one
  // kind does not clear the other, so two calls can leave both in place.
  if (SUCCEEDED(pObject->QueryInterface(IID_IAMTVTuner, reinterpret_cast<void**>(&analog)))) {
    AnalogTuner = analog;
    return S_OK;
  }
  CComPtr<IScanningTuner> digital;
  if (SUCCEEDED(pObject->QueryInterface(IID_IScanningTuner, reinterpret_cast<void**>(&digital)))) {
    ScanningTuner.Tuner = digital;
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP CzrmmTVTuner::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  if (!ScanningTuner.Tuner) return S_OK;
  // The array comes from CoTaskMemAlloc because the caller frees it with CoTaskMemFree. The count
  // is raised last, so a failed allocation leaves an empty list.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->pElems[0] = CLSID_zrmmNetworkProviderProperties;
  pages->cElems = 1;
  return S_OK;
}
