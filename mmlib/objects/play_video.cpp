// The playback object's presentation and make-up: video window and layout, audio, closed
// captions, descriptive texts, stills, processor and renderer collections, dialogs, sub-objects,
// streams, the DV decoder, DVD use and the preferred filters.
#include <dshow.h>

#include "filters/dest_filters.h"
#include "graph/property_frames.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"
#include "objects/play.h"
#include "objects/processor_dlg.h"
#include "server/frame_capture.h"

using zrmm::Bool;
using zrmm::ReleaseSlot;

// ---- video window ----

STDMETHODIMP CzrmmPlay::get_VideoWindowFrame(LONG* pVal) {
  // As in most methods here, a pending build is dealt with before anything else, so that the
  // values read afterwards belong to a settled graph.
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = LONG(reinterpret_cast<intptr_t>(m_builder->GetVideoWindowFrame()));
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_VideoWindowFrame(LONG newVal) {
  AwaitBuild();
  // Window handles have 32 significant bits even on 64-bit Windows, so a LONG can carry one. Going
  // through intptr_t extends the sign, which restores the full handle.
  m_builder->SetVideoWindowFrame(reinterpret_cast<HWND>(intptr_t(newVal)));
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_VideoWindowSizeMode(zrmmSizeMode* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = zrmmSizeMode(m_sizeMode);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_VideoWindowSizeMode(zrmmSizeMode newVal) {
  AwaitBuild();
  if (newVal == m_sizeMode) return S_OK;
  // The mode is stored only after the builder has accepted it. Stored earlier, a failed change
  // would look already done, and a second attempt would return at the comparison above.
  HRESULT hr = zrmm::ApplyVideoSizeMode(m_builder, newVal);
  if (FAILED(hr)) return Error(hr);
  m_sizeMode = newVal;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_AutoSize(VARIANT_BOOL* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  // The result is written even when the call fails, so the caller then reads VARIANT_FALSE rather
  // than an undefined value, unless the builder has set something else.
  SHORT value = 0;
  HRESULT hr = m_builder->GetAutoSize(&value);
  *pVal = Bool(value);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::put_AutoSize(VARIANT_BOOL newVal) {
  AwaitBuild();
  // Any nonzero argument is normalized to -1, the value of VARIANT_TRUE, whereas the full screen
  // mode below is passed as 1 or 0.
  HRESULT hr = m_builder->SetAutoSize(newVal ? -1 : 0);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_FullScreenMode(VARIANT_BOOL* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  LONG mode = 0;
  HRESULT hr = m_builder->GetFullScreenMode(&mode);
  *pVal = Bool(mode != 0);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::put_FullScreenMode(VARIANT_BOOL newVal) {
  AwaitBuild();
  HRESULT hr = m_builder->SetFullScreenMode(newVal ? 1 : 0);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::ToggleFullScreenMode() {
  AwaitBuild();
  VARIANT_BOOL mode = VARIANT_FALSE;
  HRESULT hr = get_FullScreenMode(&mode);
  // The getter has already passed its failure through Error, so it is returned as it is.
  if (FAILED(hr)) return hr;
  return put_FullScreenMode(mode ? VARIANT_FALSE : VARIANT_TRUE);
}

STDMETHODIMP CzrmmPlay::SetVideoWindowPos(LONG Left, LONG Top, LONG Width, LONG Height) {
  AwaitBuild();
  HRESULT hr = m_builder->SetVideoWindowPos(Left, Top, Width, Height);
  return FAILED(hr) ? Error(hr) : hr;
}

// One name yields both the property and the builder method: VideoWidth makes get_VideoWidth, which
// calls m_builder->GetVideoWidth. The result is zeroed first so that a failure does not leave it
// undefined.
#define ZRMM_PLAY_WINDOW_GETTER(name)              \
  STDMETHODIMP CzrmmPlay::get_##name(LONG* pVal) { \
    AwaitBuild();                                  \
    if (!pVal) return Error(E_POINTER);            \
    *pVal = 0;                                     \
    HRESULT hr = m_builder->Get##name(pVal);       \
    return FAILED(hr) ? Error(hr) : hr;            \
  }
ZRMM_PLAY_WINDOW_GETTER(VideoWindowWidth)
ZRMM_PLAY_WINDOW_GETTER(VideoWindowHeight)
ZRMM_PLAY_WINDOW_GETTER(VideoWindowLeft)
ZRMM_PLAY_WINDOW_GETTER(VideoWindowTop)
ZRMM_PLAY_WINDOW_GETTER(VideoWidth)
ZRMM_PLAY_WINDOW_GETTER(VideoHeight)
#undef ZRMM_PLAY_WINDOW_GETTER

STDMETHODIMP CzrmmPlay::get_VideoWindowHandle(LONG* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  // If there is no window or the call fails without setting one, the null start value comes out as
  // 0.
  HWND window = nullptr;
  HRESULT hr = m_builder->GetVideoWindowHandle(&window);
  *pVal = LONG(reinterpret_cast<intptr_t>(window));
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- audio ----

STDMETHODIMP CzrmmPlay::get_Volume(LONG* pVal) {
  // This is the volume that was set, not the one heard: while muted it still returns the stored
  // value.
  if (!pVal) return Error(E_POINTER);
  *pVal = m_volume;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_Volume(LONG newVal) {
  AwaitBuild();
  // The range is that of DirectShow's IBasicAudio, in hundredths of a decibel: 0 is full volume
  // and -10000 is silence.
  if (newVal < -10000 || newVal > 0) return Error(E_INVALIDARG);
  if (newVal == m_volume) return S_OK;
  m_volume = newVal;
  // While muted, a new volume is only remembered. Set to -600 during mute, it reaches the builder
  // when put_Mute turns the mute off.
  if (!m_mute) m_builder->SetVolume(newVal);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_Balance(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_balance;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_Balance(LONG newVal) {
  AwaitBuild();
  // Zero is the center, and the extremes silence one channel or the other. Unlike the volume, the
  // balance is applied even while muted.
  if (newVal < -10000 || newVal > 10000) return Error(E_INVALIDARG);
  if (newVal == m_balance) return S_OK;
  m_balance = newVal;
  m_builder->SetBalance(newVal);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_Mute(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = Bool(m_mute);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_Mute(VARIANT_BOOL newVal) {
  AwaitBuild();
  // VARIANT_TRUE is -1, so the argument is reduced to 0 or 1 before it is compared with the stored
  // flag.
  BOOL mute = newVal != 0;
  if (mute == m_mute) return S_OK;
  m_mute = mute;
  // Muting is done by way of the volume, and m_volume is left alone so that it can be restored
  // here later.
  m_builder->SetVolume(mute ? -10000 : m_volume);
  return S_OK;
}

// ---- closed captions ----

STDMETHODIMP CzrmmPlay::get_CloseCaptioning(VARIANT_BOOL* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = Bool(m_closeCaptioning);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_CloseCaptioning(VARIANT_BOOL newVal) {
  AwaitBuild();
  BOOL on = newVal != 0;
  if (on == m_closeCaptioning) return S_OK;
  m_closeCaptioning = on;
  m_builder->SetCloseCaptioning(on);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::ToggleCloseCaptioning() {
  AwaitBuild();
  VARIANT_BOOL on = VARIANT_FALSE;
  // The result can be ignored because the getter fails only on a null pointer.
  get_CloseCaptioning(&on);
  return put_CloseCaptioning(on ? VARIANT_FALSE : VARIANT_TRUE);
}

// ---- descriptive texts ----

HRESULT CzrmmPlay::MediaText(const char16_t* attribute, HRESULT (STDMETHODCALLTYPE IAMMediaContent::*get)(BSTR*),
                             BSTR* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = nullptr;
  // This result stands when the source offers neither interface.
  HRESULT hr = E_NOINTERFACE;
  // The header is read only when there is no IAMMediaContent at all; a text missing there is not
  // looked up in the header as well. The attribute name serves the header, the member pointer
  // serves IAMMediaContent.
  if (m_mediaContent) hr = (m_mediaContent->*get)(pVal);
  else if (m_headerInfo) hr = zrmm::ReadWMHeaderString(m_headerInfo, attribute, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_Author(BSTR* pVal) {
  return MediaText(u"Author", &IAMMediaContent::get_AuthorName, pVal);
}
STDMETHODIMP CzrmmPlay::get_title(BSTR* pVal) {
  return MediaText(u"Title", &IAMMediaContent::get_Title, pVal);
}
STDMETHODIMP CzrmmPlay::get_Copyright(BSTR* pVal) {
  return MediaText(u"Copyright", &IAMMediaContent::get_Copyright, pVal);
}
STDMETHODIMP CzrmmPlay::get_Description(BSTR* pVal) {
  return MediaText(u"Description", &IAMMediaContent::get_Description, pVal);
}
STDMETHODIMP CzrmmPlay::get_Rating(BSTR* pVal) {
  return MediaText(u"Rating", &IAMMediaContent::get_Rating, pVal);
}

// ---- stills ----

STDMETHODIMP CzrmmPlay::get_StillTap(LONG* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = m_stillTapPosition;
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_StillTap(LONG newVal) {
  AwaitBuild();
  // The check relies on None (-1) being the lowest and Processors (1) the highest position.
  if (newVal < zrmmPlay_StillTap_None || newVal > zrmmPlay_StillTap_Processors) return Error(E_INVALIDARG);
  if (newVal == m_stillTapPosition) return S_OK;
  // The tap's place is part of how the graph is built, so a change needs a rebuild. The assignment
  // is left to the callback, so that Rebuild decides at which point the new value takes hold.
  HRESULT hr = Rebuild([&] { m_stillTapPosition = newVal; });
  return FAILED(hr) ? Error(hr) : hr;
}

// On success the caller gets a referenced sample and a media type it must free with
// DeleteMediaType. On failure both are null, so the callers below can return at once without
// cleaning up.
HRESULT CzrmmPlay::GetStillSample(LONG timeOut, IMediaSample** sample, AM_MEDIA_TYPE** type) {
  *sample = nullptr;
  *type = nullptr;
  if (m_state == zrmmPlay_State_NotReady) return VFW_E_WRONG_STATE;
  // Without a tap in the graph there is nothing to take a still from, which is reported
  // differently from a wrong state.
  if (!m_stillTap) return E_NOTIMPL;
  CComQIPtr<IzrmmSampleGrabber> grabber(m_stillTap);
  if (!grabber) return E_NOINTERFACE;
  HRESULT hr = grabber->GetCurrentSample(DWORD(timeOut), sample);
  // A success without a sample is turned into a failure, so the sample can be used below without a
  // further check.
  if (SUCCEEDED(hr) && !*sample) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) {
    // IMediaSample::GetMediaType returns S_FALSE and no type when the sample carries none of its
    // own. That becomes VFW_E_NO_TYPES here, while a genuine failure keeps its code.
    hr = (*sample)->GetMediaType(type);
    if (hr != S_OK || !*type) hr = FAILED(hr) ? hr : VFW_E_NO_TYPES;
  }
  if (FAILED(hr)) {
    // The sample may already be held when the type is missing, so both are given back here to keep
    // the promise of null results.
    if (*type) DeleteMediaType(*type);
    *type = nullptr;
    ReleaseSlot(*sample);
    return hr;
  }
  return S_OK;
}

STDMETHODIMP CzrmmPlay::GetStillDIB(LONG TimeOut, LONG* phDIB) {
  AwaitBuild();
  if (!phDIB) return Error(E_POINTER);
  *phDIB = 0;
  CComPtr<IMediaSample> sample;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = GetStillSample(TimeOut, &sample, &type);
  if (FAILED(hr)) return Error(hr);
  // The memory block is neither kept nor freed after a successful conversion, so it becomes the
  // caller's.
  HGLOBAL dib = nullptr;
  hr = SampleToDIB(type, sample, &dib);
  // The type is freed before the result is checked, so that neither outcome leaks it; the other
  // still methods do the same.
  DeleteMediaType(type);
  if (FAILED(hr)) return Error(hr);
  *phDIB = LONG(reinterpret_cast<intptr_t>(dib));
  return S_OK;
}

STDMETHODIMP CzrmmPlay::GetStillPicture(LONG TimeOut, IPictureDisp** ppPicture) {
  AwaitBuild();
  if (!ppPicture) return Error(E_POINTER);
  *ppPicture = nullptr;
  CComPtr<IMediaSample> sample;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = GetStillSample(TimeOut, &sample, &type);
  if (FAILED(hr)) return Error(hr);
  hr = SampleToBitmap(type, sample, ppPicture);
  DeleteMediaType(type);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::SaveStillDIB(BSTR FileName, LONG TimeOut) {
  AwaitBuild();
  if (!FileName) return Error(E_POINTER);
  CComPtr<IMediaSample> sample;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = GetStillSample(TimeOut, &sample, &type);
  if (FAILED(hr)) return Error(hr);
  hr = SaveSampleAsBmp(type, sample, FileName);
  DeleteMediaType(type);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::SaveStillBitmap(BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut) {
  AwaitBuild();
  if (!FileName) return Error(E_POINTER);
  CComPtr<IMediaSample> sample;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = GetStillSample(TimeOut, &sample, &type);
  if (FAILED(hr)) return Error(hr);
  // Format, Quality and Flags are not checked here; judging them is left to the helper.
  hr = SaveSampleAsStill(type, sample, FileName, Format, Quality, DWORD(Flags));
  DeleteMediaType(type);
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- collections ----

#define ZRMM_PLAY_COLLECTION_GETTER(name, Itf, member)                           \
  STDMETHODIMP CzrmmPlay::get_##name(Itf** pVal) {                              \
    if (!pVal) return Error(E_POINTER);                                         \
    return member->QueryInterface(__uuidof(Itf), reinterpret_cast<void**>(pVal)); \
  }
// QueryInterface adds a reference that the caller must release. These getters do not wait for a
// build, since they hand out the collection objects and read nothing from the graph.
ZRMM_PLAY_COLLECTION_GETTER(AudioProcessors, IzrmmProcessors, m_audioProcessors)
ZRMM_PLAY_COLLECTION_GETTER(VideoProcessors, IzrmmProcessors, m_videoProcessors)
ZRMM_PLAY_COLLECTION_GETTER(SelectedAudioProcessors, IzrmmProcessors, m_selAudioProcessors)
ZRMM_PLAY_COLLECTION_GETTER(SelectedVideoProcessors, IzrmmProcessors, m_selVideoProcessors)
ZRMM_PLAY_COLLECTION_GETTER(AudioRenderers, IzrmmRenderers, m_audioRenderers)
ZRMM_PLAY_COLLECTION_GETTER(MidiRenderers, IzrmmRenderers, m_midiRenderers)
#undef ZRMM_PLAY_COLLECTION_GETTER

HRESULT CzrmmPlay::OnItemAdded(CzrmmProcessors* collection, CzrmmProcessor* item) {
  AwaitBuild();
  // Only the two collections of selected processors have filters in the graph; changes to the
  // lists of available ones need no rebuild.
  if (collection != m_selAudioProcessors && collection != m_selVideoProcessors) return S_OK;
  if (!item->m_pMoniker) return E_UNEXPECTED;
  CComPtr<IBaseFilter> filter;
  // The filter is created before the graph is taken down, so a failure leaves the current graph
  // untouched.
  HRESULT hr = BindMonikerToFilter(item->m_pMoniker, &filter, item->GetParamBag());
  // The parameters are meant for this one binding and are dropped whether or not it worked.
  item->SetParamBag(nullptr);
  if (FAILED(hr)) return hr;
  // The item gets its filter between teardown and rendering, so that the new graph can include it.
  // The result of rendering is not returned: the item stays added even if that fails.
  UnbuildGraph(nullptr, true);
  item->SetFilter(filter);
  RenderFileStreams(true);
  return S_OK;
}

HRESULT CzrmmPlay::OnItemRemoving(CzrmmProcessors* collection, CzrmmProcessor* item) {
  AwaitBuild();
  // An item without a filter has no part in the graph, so removing it needs no rebuild.
  if ((collection != m_selAudioProcessors && collection != m_selVideoProcessors) || !item->m_pFilter) return S_OK;
  UnbuildGraph(nullptr, true);
  // The item must lose its filter before the streams are rendered, or the new graph could take it
  // in again.
  item->SetFilter(nullptr);
  RenderFileStreams(true);
  return S_OK;
}

HRESULT CzrmmPlay::ShowItemDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, LONG hWnd) {
  AwaitBuild();
  // A processor has a single dialog, number 0, and it needs the live filter; items of the lists of
  // available processors have none to show.
  if ((collection != m_selAudioProcessors && collection != m_selVideoProcessors) || dialog != 0 || !item->m_pFilter)
    return E_FAIL;
  std::u16string title = PropertyFrameTitle(item->m_pFilter, nullptr);
  HRESULT hr = ShowObjectPropertyPages(item->m_pFilter, reinterpret_cast<HWND>(intptr_t(hWnd)),
                                       title.empty() ? nullptr : title.c_str());
  // A stopped graph delivers no new picture by itself, so the first frame is cued again to show
  // the effect of changed settings.
  if (m_state == zrmmPlay_State_Stopped) CueFirstFrame();
  UpdateTrackingPosition(true);
  return hr;
}

HRESULT CzrmmPlay::ItemHasDialog(CzrmmProcessors* collection, CzrmmProcessor* item, LONG dialog, VARIANT_BOOL* pHas) {
  AwaitBuild();
  *pHas = VARIANT_FALSE;
  // The conditions mirror those of ShowItemDialog, so that the answer matches what can be shown.
  // The filter is asked last, once it is known to exist.
  if ((collection == m_selAudioProcessors || collection == m_selVideoProcessors) && dialog == 0 && item->m_pFilter &&
      HasPropertyPages(item->m_pFilter) == S_OK)
    *pHas = VARIANT_TRUE;
  return S_OK;
}

HRESULT CzrmmPlay::GetItemObject(CzrmmProcessors*, CzrmmProcessor* item, IUnknown** ppObject) {
  AwaitBuild();
  if (!item->m_pFilter) return E_NOINTERFACE;
  return item->m_pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

HRESULT CzrmmPlay::OnSelectionChanging(CzrmmRenderers* collection, CzrmmRenderer* item) {
  AwaitBuild();
  // Two collections share this handler; the flag selects which renderer slot of the builder is
  // changed, and other collections are ignored.
  bool audio = collection == m_audioRenderers;
  if (!audio && collection != m_midiRenderers) return S_OK;
  UnbuildGraph(nullptr, true);
  // The old renderer is cleared first. With no item, or one that cannot be bound, the slot stays
  // empty and the streams are rendered without a chosen renderer.
  if (audio) m_builder->SetRendererFilter(nullptr);
  else m_builder->SetMidiRendererFilter(nullptr);
  if (item && item->m_pMoniker) {
    CComPtr<IBaseFilter> filter;
    HRESULT hr = BindMonikerToFilter(item->m_pMoniker, &filter, item->GetParamBag());
    item->SetParamBag(nullptr);
    // A failed binding is not reported to the caller; the method goes on to render and returns
    // S_OK.
    if (SUCCEEDED(hr)) {
      if (audio) m_builder->SetRendererFilter(filter);
      else m_builder->SetMidiRendererFilter(filter);
    }
  }
  RenderFileStreams(true);
  return S_OK;
}

HRESULT CzrmmPlay::GetItemObject(CzrmmRenderers* collection, CzrmmRenderer* item, IUnknown** ppObject) {
  AwaitBuild();
  // The renderer's filter is held by the builder, not by the item, so only the item currently
  // selected can be matched with it.
  if (!item || collection->GetSelection() != item) return E_NOINTERFACE;
  CComPtr<IBaseFilter> filter;
  if (collection == m_audioRenderers) m_builder->GetRendererFilter(&filter);
  else if (collection == m_midiRenderers) m_builder->GetMidiRendererFilter(&filter);
  if (!filter) return E_NOINTERFACE;
  return filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

// ---- dialogs and sub-objects ----

HRESULT CzrmmPlay::FindRendererObject(bool video, IUnknown** object) {
  *object = nullptr;
  if (!m_source) return E_NOINTERFACE;
  // The renderer is recognized by what it offers, IVideoWindow or IBasicAudio, and the search
  // starts at the source. Without a source there is no starting point.
  return m_builder->FindInterface(nullptr, nullptr, m_source, video ? IID_IVideoWindow : IID_IBasicAudio,
                                  reinterpret_cast<void**>(object));
}

HRESULT CzrmmPlay::FindDecoderOrSplitter(LONG dialog, IBaseFilter** filter) {
  *filter = nullptr;
  if (dialog == zrmmPlay_Dlg_Splitter) return m_builder->FindSplitterFilter(filter);
  // Every number other than the video decompressor ends up as audio, so callers must pass only the
  // two decompressors or the splitter.
  const GUID& major = dialog == zrmmPlay_Dlg_VideoDecompressor ? MEDIATYPE_Video : MEDIATYPE_Audio;
  return m_builder->FindFilter(&major, filter, nullptr);
}

STDMETHODIMP CzrmmPlay::HasDialog(LONG Dialog, VARIANT_BOOL* pHasDialog) {
  AwaitBuild();
  if (!pHasDialog) return Error(E_POINTER);
  *pHasDialog = VARIANT_FALSE;
  // The method returns S_OK for any number. A missing filter or an unknown dialog simply leaves
  // the answer at VARIANT_FALSE.
  switch (Dialog) {
    case zrmmPlay_Dlg_AudioProcessors:
    // These two dialogs edit the collections, not a filter in the graph, so they are available
    // without a source.
    case zrmmPlay_Dlg_VideoProcessors: *pHasDialog = VARIANT_TRUE; break;
    case zrmmPlay_Dlg_VideoRenderer:
    case zrmmPlay_Dlg_AudioRenderer: {
      CComPtr<IUnknown> object;
      if (SUCCEEDED(FindRendererObject(Dialog == zrmmPlay_Dlg_VideoRenderer, &object)) && object)
        *pHasDialog = Bool(HasPropertyPages(object) == S_OK);
      break;
    }
    case zrmmPlay_Dlg_Source: *pHasDialog = Bool(m_source && HasFilterPropertyPages(m_source) == S_OK); break;
    case zrmmPlay_Dlg_VideoDecompressor:
    case zrmmPlay_Dlg_AudioDecompressor:
    case zrmmPlay_Dlg_Splitter: {
      CComPtr<IBaseFilter> found;
      if (SUCCEEDED(FindDecoderOrSplitter(Dialog, &found)) && found)
        *pHasDialog = Bool(HasFilterPropertyPages(found) == S_OK);
      break;
    }
    default: {
      // The item comes back with a reference, which is why it is released below; null means that
      // the number matches no selected processor.
      CzrmmProcessor* item = zrmm::SelectedProcessorOfNumber(m_selAudioProcessors, m_selVideoProcessors, Dialog);
      if (item) {
        item->HasDialog(0, pHasDialog);
        item->Release();
      }
      break;
    }
  }
  return S_OK;
}

STDMETHODIMP CzrmmPlay::ShowDialog(LONG Dialog, LONG hWnd) {
  AwaitBuild();
  HWND owner = reinterpret_cast<HWND>(intptr_t(hWnd));
  switch (Dialog) {
    case zrmmPlay_Dlg_AudioProcessors:
      // The selected processors come first and the available ones second; the dialog works on both
      // collections.
      zrmm::ShowProcessorDialog(owner, m_selAudioProcessors, m_audioProcessors, zrmm::CAudioProcessorDlg::kCaption);
      break;
    case zrmmPlay_Dlg_VideoProcessors:
      zrmm::ShowProcessorDialog(owner, m_selVideoProcessors, m_videoProcessors, zrmm::CVideoProcessorDlg::kCaption);
      break;
    case zrmmPlay_Dlg_VideoRenderer:
    case zrmmPlay_Dlg_AudioRenderer: {
      bool video = Dialog == zrmmPlay_Dlg_VideoRenderer;
      CComPtr<IUnknown> object;
      // If no renderer is found, nothing is shown, and the method still returns S_OK.
      if (SUCCEEDED(FindRendererObject(video, &object)) && object)
        ShowObjectPropertyPages(object, owner,
                                PropertyFrameTitle(object, video ? u"Video Renderer" : u"Audio Renderer").c_str());
      break;
    }
    case zrmmPlay_Dlg_Source:
      if (m_source) ShowFilterPropertyPages(m_source, owner, u"Source");
      break;
    case zrmmPlay_Dlg_VideoDecompressor:
    case zrmmPlay_Dlg_AudioDecompressor:
    case zrmmPlay_Dlg_Splitter: {
      CComPtr<IBaseFilter> found;
      if (FAILED(FindDecoderOrSplitter(Dialog, &found)) || !found) break;
      // Settings of a decompressor or splitter can change how it connects, so playback is stopped
      // before its pages open and the graph is rebuilt afterwards. The local reference keeps the
      // filter alive throughout.
      StopPlayback(S_OK, true, false);
      const char16_t* fallback = Dialog == zrmmPlay_Dlg_VideoDecompressor   ? u"Video Decompressor"
                                 : Dialog == zrmmPlay_Dlg_AudioDecompressor ? u"Audio Decompressor"
                                                                            : u"Splitter";
      ShowFilterPropertyPages(found, owner, PropertyFrameTitle(found, fallback).c_str());
      // Only the audio decompressor gets this pause of one second before the teardown, and it
      // blocks the calling thread.
      if (Dialog == zrmmPlay_Dlg_AudioDecompressor) Sleep(1000);
      UnbuildGraph(found, true);
      RenderFileStreams(true);
      // The filter was spared in the teardown so that the new graph could reuse it with its
      // settings. If rendering connected another one instead, it is taken out.
      if (m_builder->IsFilterConnected(found) != S_OK) m_builder->RemoveFilter(found);
      break;
    }
    default: {
      CzrmmProcessor* item = zrmm::SelectedProcessorOfNumber(m_selAudioProcessors, m_selVideoProcessors, Dialog);
      if (item) {
        item->ShowDialog(0, hWnd);
        item->Release();
      }
      break;
    }
  }
  return S_OK;
}

STDMETHODIMP CzrmmPlay::GetSubObject(LONG ObjType, IUnknown** ppObject) {
  AwaitBuild();
  if (!ppObject) return Error(E_POINTER);
  *ppObject = nullptr;
  CComPtr<IUnknown> object;
  HRESULT hr = S_OK;
  switch (ObjType) {
    case zrmmPlay_Object_FilterGraph: object = m_builder->GetGraph(); break;
    case zrmmPlay_Object_SourceFilter: object = m_source; break;
    case zrmmPlay_Object_VideoRenderer:
    case zrmmPlay_Object_AudioRenderer:
      // The result is ignored on purpose: a failure leaves the object null, which the check after
      // the switch reports as E_NOINTERFACE.
      FindRendererObject(ObjType == zrmmPlay_Object_VideoRenderer, &object);
      break;
    case zrmmPlay_Object_VideoDecompressor:
    case zrmmPlay_Object_AudioDecompressor:
    case zrmmPlay_Object_Splitter: {
      // The table turns object numbers into dialog numbers, which differ. The splitter is object
      // 6, so its index is 6 - 4 = 2, which gives dialog 7. The order must follow the enumeration.
      static const LONG kDialogs[] = {zrmmPlay_Dlg_VideoDecompressor, zrmmPlay_Dlg_AudioDecompressor,
                                      zrmmPlay_Dlg_Splitter};
      CComPtr<IBaseFilter> found;
      if (SUCCEEDED(FindDecoderOrSplitter(kDialogs[ObjType - zrmmPlay_Object_VideoDecompressor], &found)))
        object = found;
      break;
    }
    default:
      // This helper writes the result itself, so the branch returns without passing through the
      // common query below.
      hr = zrmm::SelectedProcessorFilter(m_selAudioProcessors, m_selVideoProcessors, ObjType, ppObject);
      return FAILED(hr) ? Error(hr) : hr;
  }
  if (!object) return Error(E_NOINTERFACE);
  // The caller gets a reference of its own, because the local pointer releases its reference on
  // return.
  hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::GetSubObjectDispatch(LONG ObjType, IDispatch** ppObject) {
  AwaitBuild();
  return zrmm::SubObjectDispatch(this, ObjType, ppObject);
}

STDMETHODIMP CzrmmPlay::EditGraph() {
  AwaitBuild();
  m_builder->EditGraph();
  return S_OK;
}

// ---- streams and source types ----

#define ZRMM_PLAY_LONG_GETTER(name, expr)         \
  STDMETHODIMP CzrmmPlay::get_##name(LONG* pVal) { \
    AwaitBuild();                                  \
    if (!pVal) return Error(E_POINTER);            \
    *pVal = LONG(expr);                            \
    return S_OK;                                   \
  }
// The expression is evaluated after the wait, so the value describes the finished graph rather
// than one still being built.
ZRMM_PLAY_LONG_GETTER(RenderedStreams, m_renderedStreams)
ZRMM_PLAY_LONG_GETTER(UnrenderedStreams, m_unrenderedStreams)
ZRMM_PLAY_LONG_GETTER(SourceVideoFOURCC, zrmm::FourCCOf(m_sourceVideoSubtype))
ZRMM_PLAY_LONG_GETTER(SourceAudioFormat, zrmm::FourCCOf(m_sourceAudioSubtype))
ZRMM_PLAY_LONG_GETTER(AllowedStreams, m_allowedStreams)
#undef ZRMM_PLAY_LONG_GETTER

STDMETHODIMP CzrmmPlay::get_SourceVideoType(BSTR* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = GuidToBstr(m_sourceVideoSubtype, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_SourceAudioType(BSTR* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = GuidToBstr(m_sourceAudioSubtype, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::put_AllowedStreams(LONG newVal) {
  AwaitBuild();
  // An unchanged value returns here, which spares a running playback the interruption of a
  // rebuild.
  if (newVal == m_allowedStreams) return S_OK;
  // Which streams get rendered is decided while the graph is built, so a new choice takes effect
  // only through a rebuild.
  HRESULT hr = Rebuild([&] { m_allowedStreams = newVal; });
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- DV decoder ----

STDMETHODIMP CzrmmPlay::get_DVDecoderResolution(zrmmDVResolution* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  LONG value = m_dvResolution;
  // The decoder's own answer, if there is one, replaces the stored value, which
  // put_DVDecoderResolution later compares against. Without an answer the last value set is
  // returned.
  if (SUCCEEDED(m_builder->GetDVDecoderResolution(&value))) m_dvResolution = value;
  *pVal = zrmmDVResolution(m_dvResolution);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_DVDecoderResolution(zrmmDVResolution newVal) {
  AwaitBuild();
  if (newVal == m_dvResolution) return S_OK;
  VARIANT_BOOL using_ = VARIANT_FALSE;
  get_UsingDVDecoder(&using_);
  // With no DV decoder in the graph there is nothing to change now, so the value is only kept, and
  // playback is not disturbed.
  if (!using_) {
    m_dvResolution = newVal;
    return S_OK;
  }
  HRESULT hr = Rebuild([&] { m_dvResolution = newVal; });
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::get_UsingDVDecoder(VARIANT_BOOL* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  CComPtr<IUnknown> decoder;
  // Use of the decoder is judged by whether any filter in the graph offers its interface; the
  // reference gained is released on return.
  m_builder->FindInterfaceInGraph(IID_IIPDVDec, reinterpret_cast<void**>(&decoder));
  *pVal = Bool(decoder != nullptr);
  return S_OK;
}

// ---- DVD and preferred filters ----

STDMETHODIMP CzrmmPlay::get_DVDControl(IDispatch** pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = CzrmmDVDControl::HandOut(m_dvdControl);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_UseDVDSource(VARIANT_BOOL* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  *pVal = Bool(m_builder->GetUseDVDSource());
  return S_OK;
}

STDMETHODIMP CzrmmPlay::put_UseDVDSource(VARIANT_BOOL newVal) {
  AwaitBuild();
  // The choice is only passed on to the builder; unlike the preferred filters below, it does not
  // rebuild the graph.
  m_builder->SetUseDVDSource(newVal != 0);
  return S_OK;
}

STDMETHODIMP CzrmmPlay::get_PreferredMPEG2Splitter(BSTR* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = m_builder->GetPreferredMPEG2Splitter(pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::put_PreferredMPEG2Splitter(BSTR newVal) {
  AwaitBuild();
  // The comparison needs a value even for a null argument, while the setter below receives newVal
  // as it came.
  CComVariant value(newVal ? newVal : u"");
  if (m_builder->IsPreferredMPEG2Splitter(value)) return S_OK;
  // The callback has no return value of its own for this, so the setter's result is carried out by
  // reference. It takes precedence: if the setter fails but the rebuild succeeds, the caller still
  // gets the setter's error.
  HRESULT set = S_OK;
  HRESULT hr = Rebuild([&] { set = m_builder->SetPreferredMPEG2Splitter(newVal); });
  if (FAILED(set)) hr = set;
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::SetPreferredFilter(LONG FilterType, BSTR Val) {
  AwaitBuild();
  CComVariant value(Val ? Val : u"");
  // The range test keeps a number without a slot away from the comparison. For a valid slot,
  // setting the filter it already prefers returns without a rebuild.
  if (FilterType >= 0 && FilterType < GRAPH_PREFERRED_SLOTS && m_builder->IsPreferredFilter(FilterType, value))
    return S_OK;
  HRESULT set = S_OK;
  // A number out of range also comes this far, and the setter's result then decides what the
  // caller is told.
  HRESULT hr = Rebuild([&] { set = m_builder->SetPreferredFilter(FilterType, Val); });
  if (FAILED(set)) hr = set;
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmPlay::GetPreferredFilter(LONG FilterType, BSTR* pVal) {
  AwaitBuild();
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = m_builder->GetPreferredFilter(FilterType, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}
