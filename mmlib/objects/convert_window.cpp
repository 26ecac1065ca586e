// The conversion object's dialogs, preview video window and still capture.
#include "filters/dest_filters.h"
#include "graph/property_frames.h"
#include "objects/convert.h"
#include "objects/processor_dlg.h"
#include "server/frame_capture.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"

using zrmm::Bool;
using zrmm::CAudioProcessorDlg;
using zrmm::CVideoProcessorDlg;
using zrmm::ReleaseSlot;
using zrmm::ShowProcessorDialog;

namespace {

// On success the caller owns a reference to the window interface and must release it; the callers
// here hold it in a CComPtr. The graph pointer is only borrowed from the builder.
HRESULT VideoWindow(CGraphBuilder* builder, IVideoWindow** window) {
  IGraphBuilder* graph = builder->GetGraph();
  // Without a graph the answer is the same as for a graph that has no video window.
  if (!graph) return E_NOINTERFACE;
  return graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window));
}

}  // namespace

// ---- dialogs ----

HRESULT CzrmmConvert::CompressorHasDialog(IBaseFilter* filter, VARIANT_BOOL* pHas) {
  *pHas = VARIANT_FALSE;
  // No compressor in use is not an error: the answer is simply no.
  if (!filter) return S_OK;
  if (HasPropertyPages(filter) == S_OK) {
    *pHas = VARIANT_TRUE;
    return S_OK;
  }
  // Video for Windows codecs may have a configuration dialog without having property pages.
  // QueryConfig only asks whether it exists and shows nothing, so no parent window is needed.
  CComQIPtr<IAMVfwCompressDialogs> dialogs(filter);
  if (dialogs && dialogs->ShowDialog(VfwCompressDialog_QueryConfig, nullptr) == S_OK) *pHas = VARIANT_TRUE;
  return S_OK;
}

// The cases have to match those of ShowDialog, since callers use the answer to decide whether a
// dialog can be offered.
STDMETHODIMP CzrmmConvert::HasDialog(LONG Dialog, VARIANT_BOOL* pHas) {
  if (!pHas) return Error(E_POINTER);
  *pHas = VARIANT_FALSE;
  // During a conversion the answer is no with a success code, whereas ShowDialog fails with
  // VFW_E_WRONG_STATE.
  if (Converting()) return S_OK;
  CComPtr<IBaseFilter> found;
  switch (Dialog) {
    case zrmmConvert_Dlg_VideoCompressor: return CompressorHasDialog(m_videoCompressor, pHas);
    case zrmmConvert_Dlg_AudioCompressor: return CompressorHasDialog(m_audioCompressor, pHas);
    case zrmmConvert_Dlg_TargetFormat:
      if (m_mux) {
        IUnknown* list[] = {m_avMux, m_targetAudioCompressor, m_targetVideoCompressor, m_mux, m_sink, nullptr};
        // The list skips the filters that are absent.
        IUnknown* present[6] = {};
        // At most five filters are copied into six zeroed entries, so a null always ends the list.
        // With only m_mux and m_sink there, present holds those two followed by nulls; copied as
        // it stands, the list would end at the first absent filter.
        int n = 0;
        for (IUnknown* u : list)
          if (u) present[n++] = u;
        *pHas = Bool(HasAnyPropertyPages(present) == S_OK);
      }
      return S_OK;
    case zrmmConvert_Dlg_AudioProcessors:
    case zrmmConvert_Dlg_VideoProcessors: *pHas = VARIANT_TRUE; return S_OK;
    case zrmmConvert_Dlg_Source: *pHas = Bool(m_source && HasFilterPropertyPages(m_source) == S_OK); return S_OK;
    case zrmmConvert_Dlg_VideoDecompressor:
    case zrmmConvert_Dlg_AudioDecompressor: {
      const GUID& major = Dialog == zrmmConvert_Dlg_VideoDecompressor ? MEDIATYPE_Video : MEDIATYPE_Audio;
      if (SUCCEEDED(m_builder->FindFilter(&major, &found, nullptr)) && found)
        *pHas = Bool(HasFilterPropertyPages(found) == S_OK);
      return S_OK;
    }
    case zrmmConvert_Dlg_Splitter:
      if (SUCCEEDED(m_builder->FindSplitterFilter(&found)) && found) *pHas = Bool(HasFilterPropertyPages(found) == S_OK);
      return S_OK;
    default:
      break;
  }
  // Any other number is looked up among the selected processors. The item comes with a reference,
  // released below; a number that matches none leaves the answer at no.
  CzrmmProcessor* item = zrmm::SelectedProcessorOfNumber(m_selAudioProcessors, m_selVideoProcessors, Dialog);
  if (!item) return S_OK;
  item->HasDialog(0, pHas);
  item->Release();
  return S_OK;
}

STDMETHODIMP CzrmmConvert::ShowDialog(LONG Dialog, LONG hWnd) {
  if (Converting()) return Error(VFW_E_WRONG_STATE);
  // Going through intptr_t sign-extends the 32-bit value, which is how a window handle passed as a
  // LONG is widened on 64-bit Windows.
  HWND parent = reinterpret_cast<HWND>(intptr_t(hWnd));
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> found;
  switch (Dialog) {
    case zrmmConvert_Dlg_VideoCompressor:
    case zrmmConvert_Dlg_AudioCompressor: {
      bool video = Dialog == zrmmConvert_Dlg_VideoCompressor;
      IBaseFilter* filter = video ? m_videoCompressor : m_audioCompressor;
      if (!filter) return S_OK;
      // Property pages come first and the Video for Windows dialog is the fallback, in the same
      // order as in CompressorHasDialog.
      if (HasPropertyPages(filter) == S_OK) {
        hr = ShowObjectPropertyPages(
            filter, parent, PropertyFrameTitle(filter, video ? u"Video Compressor" : u"Audio Compressor").c_str());
        break;
      }
      CComQIPtr<IAMVfwCompressDialogs> dialogs(filter);
      if (!dialogs) return Error(E_NOINTERFACE);
      return dialogs->ShowDialog(VfwCompressDialog_Config, parent);
    }
    case zrmmConvert_Dlg_TargetFormat: {
      if (!m_mux) return S_OK;
      // The writer gets the object's current mode first, so that the pages show it and the value
      // read back afterwards is either this one or the user's change.
      m_builder->SetInterleaveMode(m_mux, m_interleaveMode);
      IUnknown* list[6] = {};
      int n = 0;
      // Six zeroed entries for at most five filters keep the null at the end of the list.
      for (IBaseFilter* f : {m_avMux, m_targetAudioCompressor, m_targetVideoCompressor, m_mux, m_sink})
        if (f) list[n++] = f;
      hr = ShowPropertyFrame(list, parent, u"Target Format");
      // The pages may have changed the writer's settings: the object takes them over.
      LONG mode = 0;
      // This and the reads below don't depend on how the property frame ended. A read that fails
      // leaves the object's value as it was.
      if (SUCCEEDED(m_builder->GetInterleaveMode(m_mux, &mode))) m_interleaveMode = mode;
      IUnknown* profile = nullptr;
      if (SUCCEEDED(m_builder->GetAsfWriterProfile(m_mux, &profile))) {
        // The reference obtained from the builder passes to the slot without another AddRef, so
        // the old profile has to be released first.
        ReleaseSlot(m_wmProfile);
        m_wmProfile = profile;
      }
      BOOL index = FALSE;
      if (SUCCEEDED(m_builder->GetAsfIndexMode(m_mux, &index))) m_indexMode = index ? 1 : 0;
      LPWSTR name = nullptr;
      // Without a separate sink the multiplexer itself is asked for the file name.
      if (m_targetKind == zrmmConvert_Target_File && SUCCEEDED(GetSinkFileName(m_sink ? m_sink : m_mux, &name))) {
        BSTR copy = SysAllocString(name ? name : u"");
        // The old name is freed only once the copy exists, so running out of memory keeps the
        // previous name.
        if (copy) {
          SysFreeString(m_targetName);
          m_targetName = copy;
        }
      }
      // Null is allowed here, so this also covers targets that have no file and a failed query.
      CoTaskMemFree(name);
      break;
    }
    case zrmmConvert_Dlg_AudioProcessors:
      hr = ShowProcessorDialog(parent, m_selAudioProcessors, m_audioProcessors, CAudioProcessorDlg::kCaption);
      break;
    case zrmmConvert_Dlg_VideoProcessors:
      hr = ShowProcessorDialog(parent, m_selVideoProcessors, m_videoProcessors, CVideoProcessorDlg::kCaption);
      break;
    case zrmmConvert_Dlg_Source:
      if (!m_source) return S_OK;
      hr = ShowFilterPropertyPages(m_source, parent, u"Source");
      break;
    case zrmmConvert_Dlg_VideoDecompressor:
    case zrmmConvert_Dlg_AudioDecompressor: {
      bool video = Dialog == zrmmConvert_Dlg_VideoDecompressor;
      // A graph without such a decompressor has nothing to show, which counts as success.
      if (FAILED(m_builder->FindFilter(video ? &MEDIATYPE_Video : &MEDIATYPE_Audio, &found, nullptr)) || !found)
        return S_OK;
      hr = ShowFilterPropertyPages(
          found, parent, PropertyFrameTitle(found, video ? u"Video Decompressor" : u"Audio Decompressor").c_str());
      // Only the video decompressor is handed to the build; an audio decompressor or splitter is
      // passed with false.
      RebuildAfterPages(found, video);
      break;
    }
    case zrmmConvert_Dlg_Splitter:
      if (FAILED(m_builder->FindSplitterFilter(&found)) || !found) return S_OK;
      hr = ShowFilterPropertyPages(found, parent, PropertyFrameTitle(found, u"Splitter").c_str());
      RebuildAfterPages(found, false);
      break;
    default: {
      CzrmmProcessor* item = zrmm::SelectedProcessorOfNumber(m_selAudioProcessors, m_selVideoProcessors, Dialog);
      if (!item) return S_OK;
      hr = item->ShowDialog(0, hWnd);
      item->Release();
      return hr;
    }
  }
  // Success codes other than S_OK from the dialogs reach the caller unchanged.
  return FAILED(hr) ? Error(hr) : hr;
}

// A filter of the middle of the graph whose pages were shown is built in again so that what the
// pages changed takes effect; the video decompressor is kept through the build. One the build
// left out goes, and a splitter that went is no longer held.
void CzrmmConvert::RebuildAfterPages(IBaseFilter* filter, bool keepThrough) {
  // The caller's CComPtr keeps the filter alive through all of this, even after it has left the
  // graph and the splitter slot.
  UnbuildGraph(filter);
  BuildGraph(keepThrough ? filter : nullptr);
  // A filter that the build has connected again is in use and stays. The steps below are for one
  // left standing alone.
  if (m_builder->IsFilterConnected(filter) == S_OK) return;
  m_builder->RemoveFilter(filter);
  if (filter == m_splitter) ReleaseSlot(m_splitter);
}

// ---- video window ----

STDMETHODIMP CzrmmConvert::get_VideoWindowFrame(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = LONG(reinterpret_cast<intptr_t>(m_builder->GetVideoWindowFrame()));
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_VideoWindowFrame(LONG newVal) {
  m_builder->SetVideoWindowFrame(reinterpret_cast<HWND>(intptr_t(newVal)));
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_VideoWindowSizeMode(zrmmSizeMode* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = zrmmSizeMode(m_videoWindowSizeMode);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_VideoWindowSizeMode(zrmmSizeMode newVal) {
  // An unchanged mode doesn't touch the window. Otherwise the member is set only after the builder
  // has accepted the mode, so it never holds one that was refused.
  if (newVal == m_videoWindowSizeMode) return S_OK;
  HRESULT hr = zrmm::ApplyVideoSizeMode(m_builder, newVal);
  if (FAILED(hr)) return Error(hr);
  m_videoWindowSizeMode = newVal;
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_FullScreenMode(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = VARIANT_FALSE;
  CComPtr<IVideoWindow> window;
  LONG mode = 0;
  HRESULT hr = VideoWindow(m_builder, &window);
  if (SUCCEEDED(hr)) hr = window->get_FullScreenMode(&mode);
  if (FAILED(hr)) return Error(hr);
  *pVal = Bool(mode != 0);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_FullScreenMode(VARIANT_BOOL newVal) {
  CComPtr<IVideoWindow> window;
  HRESULT hr = VideoWindow(m_builder, &window);
  // Automation booleans are -1 and 0, so any nonzero argument is turned into OATRUE.
  if (SUCCEEDED(hr)) hr = window->put_FullScreenMode(newVal ? OATRUE : OAFALSE);
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmConvert::ToggleFullScreenMode() {
  VARIANT_BOOL mode = VARIANT_FALSE;
  HRESULT hr = get_FullScreenMode(&mode);
  // The getter has already reported the error, so it is returned as it is.
  if (FAILED(hr)) return hr;
  return put_FullScreenMode(mode ? VARIANT_FALSE : VARIANT_TRUE);
}

// Each use pairs a property with the builder's Get method of the same name. The value is 0 before
// the call, and success codes other than S_OK pass through.
#define ZRMM_WINDOW_GETTER(name)                      \
  STDMETHODIMP CzrmmConvert::get_##name(LONG* pVal) { \
    if (!pVal) return Error(E_POINTER);               \
    *pVal = 0;                                        \
    HRESULT hr = m_builder->Get##name(pVal);          \
    return FAILED(hr) ? Error(hr) : hr;               \
  }
ZRMM_WINDOW_GETTER(VideoWindowWidth)
ZRMM_WINDOW_GETTER(VideoWindowHeight)
ZRMM_WINDOW_GETTER(VideoWidth)
ZRMM_WINDOW_GETTER(VideoHeight)
ZRMM_WINDOW_GETTER(VideoWindowLeft)
ZRMM_WINDOW_GETTER(VideoWindowTop)
#undef ZRMM_WINDOW_GETTER

STDMETHODIMP CzrmmConvert::SetVideoWindowPos(LONG Left, LONG Top, LONG Width, LONG Height) {
  HRESULT hr = m_builder->SetVideoWindowPos(Left, Top, Width, Height);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::get_VideoWindowHandle(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  HWND window = nullptr;
  // The handle starts as null and is stored before the result is checked, so the caller's variable
  // is set on failure too.
  HRESULT hr = m_builder->GetVideoWindowHandle(&window);
  *pVal = LONG(reinterpret_cast<intptr_t>(window));
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- still capture and preview ----

STDMETHODIMP CzrmmConvert::get_EnableStillCapture(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = Bool(m_enableStillCapture);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_EnableStillCapture(VARIANT_BOOL newVal) {
  if (Converting()) return VFW_E_WRONG_STATE;
  // VARIANT_TRUE is -1, so the argument is reduced to 0 or 1 before it is compared with the stored
  // flag. An unchanged value avoids a needless rebuild.
  if (BOOL(newVal != 0) == m_enableStillCapture) return S_OK;
  // The graph comes down under the old setting and is built under the new one, so the flag has to
  // change between the two calls.
  UnbuildGraph(nullptr);
  m_enableStillCapture = newVal != 0;
  BuildGraph(nullptr);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_StillCaptureLimit(LONG newVal) {
  if (newVal == m_stillCaptureLimit) return S_OK;
  m_stillCaptureLimit = newVal;
  // An existing grabber gets the limit at once, without a rebuild. The conversion to DWORD turns
  // -1 into 0xFFFFFFFF.
  if (CComQIPtr<IzrmmSampleGrabber> grabber = m_stillGrabber) grabber->SetGrabTime(DWORD(newVal));
  return S_OK;
}

STDMETHODIMP CzrmmConvert::SaveStillBitmap(BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut) {
  if (!FileName) return Error(E_POINTER);
  CComQIPtr<IzrmmSampleGrabber> grabber(m_stillGrabber);
  // The grabber is missing when the graph was built without still capture, for instance.
  if (!grabber) return Error(E_NOTIMPL);
  CComPtr<IMediaSample> sample;
  HRESULT hr = grabber->GetCurrentSample(DWORD(TimeOut), &sample);
  if (FAILED(hr)) return Error(hr);
  AM_MEDIA_TYPE* type = nullptr;
  hr = sample->GetMediaType(&type);
  // GetMediaType returns S_FALSE and no type when the sample's format hasn't changed, which is
  // reported as VFW_E_NO_TYPES. S_OK without a type becomes E_UNEXPECTED, and real failures keep
  // their code.
  if (hr != S_OK || !type) {
    if (type) DeleteMediaType(type);
    return Error(hr == S_OK ? E_UNEXPECTED : hr == S_FALSE ? VFW_E_NO_TYPES : hr);
  }
  hr = SaveSampleAsStill(type, sample, FileName, Format, Quality, DWORD(Flags));
  // The type is a copy owned by this method and is freed whether or not the save worked.
  DeleteMediaType(type);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmConvert::get_Preview(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = Bool(m_preview);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::put_Preview(VARIANT_BOOL newVal) {
  if (Converting()) return VFW_E_WRONG_STATE;
  if (BOOL(newVal != 0) == m_preview) return S_OK;
  // Same order as in put_EnableStillCapture: take down, change the flag, build.
  UnbuildGraph(nullptr);
  m_preview = newVal != 0;
  BuildGraph(nullptr);
  return S_OK;
}

STDMETHODIMP CzrmmConvert::get_PreviewVisible(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = Bool(m_previewVisible);
  return S_OK;
}

// Unlike put_Preview this only shows or hides the window, so it needs no rebuild and is allowed
// during a conversion.
STDMETHODIMP CzrmmConvert::put_PreviewVisible(VARIANT_BOOL newVal) {
  if (BOOL(newVal != 0) == m_previewVisible) return S_OK;
  m_previewVisible = newVal != 0;
  m_builder->ShowVideoWindow(m_previewVisible);
  return S_OK;
}
