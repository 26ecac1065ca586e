// The decoder's answers to the common control interface: its pins and their formats.
#include "vorbis_decoder.h"

namespace zvorbis {

namespace {

// The result points into the pin's own media type, so it may be used only while that connection
// lasts. A format block shorter than a WAVEFORMATEX yields nullptr rather than a partial read.
const WAVEFORMATEX* ConnectedWave(CBasePin* pin) {
  if (!pin || !pin->IsConnected()) return nullptr;
  const CMediaType& mt = pin->CurrentMediaType();
  if (!IsEqualGUID(*mt.FormatType(), FORMAT_WaveFormatEx) || mt.FormatLength() < sizeof(WAVEFORMATEX)) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
}

// Each direction has one pin, so any index but 0 is refused. On success the caller owns the BSTR.
HRESULT PinName(CBasePin* pin, LONG index, BSTR* name) {
  if (!name) return E_POINTER;
  if (index != 0 || !pin) return E_INVALIDARG;
  PIN_INFO info{};
  HRESULT hr = pin->QueryPinInfo(&info);
  if (FAILED(hr)) return hr;
  // QueryPinInfo hands out a counted reference to the filter; without this Release each call would
  // keep the filter alive.
  if (info.pFilter) info.pFilter->Release();
  *name = SysAllocString(info.achName);
  return *name ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

STDMETHODIMP CVorbisDecoder::get_FilterState(LONG* value) {
  if (!value) return E_POINTER;
  FILTER_STATE state = State_Stopped;
  // The state is stored whatever GetState returns, and its result is passed on, so a caller can
  // tell an unfinished transition from a settled state.
  HRESULT hr = GetState(1000, &state);
  *value = LONG(state);
  return hr;
}

STDMETHODIMP CVorbisDecoder::get_InputPinsCount(LONG* value) {
  if (!value) return E_POINTER;
  *value = 1;
  return S_OK;
}

STDMETHODIMP CVorbisDecoder::get_OutputPinsCount(LONG* value) {
  if (!value) return E_POINTER;
  *value = 1;
  return S_OK;
}

STDMETHODIMP CVorbisDecoder::get_InputPinName(LONG pin, BSTR* name) { return PinName(GetPin(0), pin, name); }
STDMETHODIMP CVorbisDecoder::get_OutputPinName(LONG pin, BSTR* name) { return PinName(GetPin(1), pin, name); }

// The pin number is ignored, as there is only one input pin.
STDMETHODIMP CVorbisDecoder::get_IsVornInputPinConnected(LONG, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = m_pInput && m_pInput->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CVorbisDecoder::get_IsVornOutputPinConnected(LONG, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = m_pOutput && m_pOutput->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CVorbisDecoder::get_InputPinStreamType(LONG, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

STDMETHODIMP CVorbisDecoder::get_OutputPinStreamType(LONG, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

// The count is read from the output's wave format, because the input may carry a VorbisFormat,
// which ConnectedWave does not accept. A stream whose channels differ from the output's does not
// start, so the two agree while decoding. The answer is -1 unless both pins are connected.
STDMETHODIMP CVorbisDecoder::get_InChannels(LONG, LONG* value) {
  if (!value) return E_POINTER;
  const WAVEFORMATEX* w = m_pInput && m_pInput->IsConnected() ? ConnectedWave(m_pOutput) : nullptr;
  *value = w ? w->nChannels : -1;
  return S_OK;
}

STDMETHODIMP CVorbisDecoder::get_OutChannels(LONG, LONG* value) {
  if (!value) return E_POINTER;
  const WAVEFORMATEX* w = ConnectedWave(m_pOutput);
  *value = w ? w->nChannels : -1;
  return S_OK;
}

// Compressed input has no sample depth, so a connected pin answers 0 and an unconnected one -1.
STDMETHODIMP CVorbisDecoder::get_InBitsPerSample(LONG, LONG* value) {
  if (!value) return E_POINTER;
  *value = m_pInput && m_pInput->IsConnected() ? 0 : -1;
  return S_OK;
}

STDMETHODIMP CVorbisDecoder::get_OutBitsPerSample(LONG, LONG* value) {
  if (!value) return E_POINTER;
  const WAVEFORMATEX* w = ConnectedWave(m_pOutput);
  *value = w ? w->wBitsPerSample : -1;
  return S_OK;
}

}  // namespace zvorbis
