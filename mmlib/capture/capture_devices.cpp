// Device kinds of the capture object's video device and the property dialogs of its objects.
#include "capture/capture.h"

#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "capture/capture_device_kinds.h"
#include "capture/capture_format_interfaces.h"
#include "graph/property_frames.h"
#include "graph/trace.h"
#include "objects/media_object_helpers.h"
#include "objects/object_slots.h"
#include "objects/processor_dlg.h"

namespace {

// A found interface as IUnknown (counted), or null.
template <class F>
IUnknown* Found(F find) {
  // The finder writes some COM interface pointer here. Each begins with the IUnknown methods, so
  // it can be counted and released through this type. On failure the output is discarded, so
  // callers see either an owned reference or null.
  IUnknown* object = nullptr;
  if (FAILED(find(reinterpret_cast<void**>(&object)))) object = nullptr;
  return object;
}

// Shows the pages of a none-terminated list of objects under a caption; the objects are released.
HRESULT ShowFrame(std::vector<IUnknown*>& objects, HWND parent, LPCWSTR caption) {
  // Callers may pass gaps, for example a missing tuner before a found TV audio object. They are
  // dropped first, because a null in the middle would read as the end of the list.
  std::vector<IUnknown*> list;
  for (IUnknown* o : objects)
    if (o) list.push_back(o);
  list.push_back(nullptr);
  // A size of 1 is the terminator alone: nothing is shown and that counts as success.
  HRESULT hr = list.size() > 1 ? ShowPropertyFrame(list.data(), parent, caption) : S_OK;
  // Takes over the callers' references whether or not the frame could be shown, so each entry must
  // come in counted.
  for (IUnknown* o : objects)
    if (o) o->Release();
  return hr;
}

// The audio format chooser's hook: the chooser lists only the formats of the audio pin's
// capabilities (the format collection bound to it, given as the custom data).
const WCHAR kAudioFormatsProp[] = u"zrmm.capture.audioformats";

UINT CALLBACK AudioFormatHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // The pointer is stored without a reference. It stays valid because ShowDialog holds the
    // collection in a local pointer until the chooser returns.
    case WM_INITDIALOG: SetPropW(hwnd, kAudioFormatsProp, reinterpret_cast<HANDLE>(lParam)); return FALSE;
    // Window properties have to be removed before their window is gone.
    case WM_DESTROY: RemovePropW(hwnd, kAudioFormatsProp); return FALSE;
    case MM_ACM_FORMATCHOOSE: {
      // Other requests do not carry a wave format in lParam, so they must leave before the cast
      // below.
      if (wParam != FORMATCHOOSE_FORMAT_VERIFY) return FALSE;
      auto* formats = reinterpret_cast<IzrmmAudioFormats*>(GetPropW(hwnd, kAudioFormatsProp));
      const auto* w = reinterpret_cast<const WAVEFORMATEX*>(lParam);
      LONG index = -1;
      return formats && w && w->wFormatTag == WAVE_FORMAT_PCM &&
             SUCCEEDED(formats->Find(LONG(w->nSamplesPerSec), w->wBitsPerSample, w->nChannels, &index)) && index >= 0;
    }
    default: return FALSE;
  }
}

}  // namespace

// Runs when the video device changes: sets its kind and then the pin category that later searches
// use. A null item stands for no device.
void CzrmmCapture::ClassifyVideoDevice(CzrmmDevice* item) {
  const bool bda = item && IsEqualGUID(item->m_category, kBdaReceiverComponentCategory);
  // Must precede the assignment below, because the classification takes the category as the
  // previous device left it.
  m_videoDeviceKind = ClassifyCaptureDevice(m_builder, m_videoCaptureFilter, item ? item->m_bstrFriendlyName : nullptr,
                                            bda, m_capturePinCategory);
  // Points at a constant GUID, so nothing is owned. Null records that there is no device or that
  // it has no pin of the capture category; the searches for the audio capture pin and TV audio
  // pass the value on as it is.
  m_capturePinCategory =
      m_videoCaptureFilter && m_builder->HasOutputPin(m_videoCaptureFilter, &PIN_CATEGORY_CAPTURE, nullptr) == S_OK
          ? &PIN_CATEGORY_CAPTURE
          : nullptr;
}

const char16_t* CzrmmCapture::GetObjectName(LONG dialog) { return GetCaptureDialogCaption(dialog); }

// Finds the object behind a dialog, as a new reference the caller must release, or null. Members
// get an extra count while objects found through the builder arrive with their own, so callers can
// treat both alike. HasDialog and ShowDialog both start here, which keeps their answers in step.
IUnknown* CzrmmCapture::GetDialogObject(LONG dialog) {
  CGraphBuilder* b = m_builder;
  IBaseFilter* video = m_videoCaptureFilter;
  IBaseFilter* audio = m_audioCaptureFilter;
  // Accepts null, so a compressor or device that is not set can be passed without a test.
  auto counted = [](IUnknown* o) {
    if (o) o->AddRef();
    return o;
  };
  switch (dialog) {
    case zrmmCapture_Dlg_VideoCaptureFilter: return counted(video);
    case zrmmCapture_Dlg_AudioCaptureFilter: return counted(audio);
    case zrmmCapture_Dlg_VideoCapturePin: {
      if (!video) return nullptr;
      IPin* pin = nullptr;
      // This case returns the pin itself, while the other pin cases return the stream
      // configuration interface found for them.
      return SUCCEEDED(b->FindPin(video, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0, &pin)) ? pin : nullptr;
    }
    case zrmmCapture_Dlg_AudioCapturePin:
      if (!audio) return nullptr;
      return Found([&](void** pp) {
        return b->FindInterface(m_capturePinCategory, &MEDIATYPE_Audio, audio, IID_IAMStreamConfig, pp);
      });
    case zrmmCapture_Dlg_VideoPreviewPin:
      if (!video) return nullptr;
      return Found([&](void** pp) { return b->FindVideoInterface(&PIN_CATEGORY_PREVIEW, video, IID_IAMStreamConfig, pp); });
    case zrmmCapture_Dlg_AudioPreviewPin:
      if (!audio) return nullptr;
      return Found([&](void** pp) {
        return b->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Audio, audio, IID_IAMStreamConfig, pp);
      });
    case zrmmCapture_Dlg_TVTuner: {
      if (!video) return nullptr;
      // A tuner reached from the video device is preferred; the separately kept m_tvTuner serves
      // when that search finds none.
      if (IUnknown* tuner = Found([&](void** pp) { return b->FindInterface(nullptr, nullptr, video, IID_IAMTVTuner, pp); }))
        return tuner;
      return m_tvTuner ? counted(m_tvTuner) : nullptr;
    }
    case zrmmCapture_Dlg_TVAudio:
      if (!audio) return nullptr;
      return Found([&](void** pp) {
        return b->FindInterface(m_capturePinCategory, &MEDIATYPE_Audio, audio, IID_IAMTVAudio, pp);
      });
    case zrmmCapture_Dlg_VideoCrossbar:
    case zrmmCapture_Dlg_AudioCrossbar: {
      if (!video) return nullptr;
      // The video crossbar is the one found from the video device. The audio crossbar is a further
      // one upstream of it, so both dialogs begin with the same search.
      CComPtr<IAMCrossbar> crossbar;
      if (FAILED(b->FindInterface(nullptr, nullptr, video, IID_IAMCrossbar, reinterpret_cast<void**>(&crossbar))) ||
          !crossbar)
        return nullptr;
      // The upstream search starts at a filter, so the crossbar interface is first turned into its
      // filter.
      CComQIPtr<IBaseFilter> filter(crossbar);
      if (dialog == zrmmCapture_Dlg_VideoCrossbar) return filter ? counted(filter) : nullptr;
      if (!filter) return nullptr;
      return Found([&](void** pp) { return b->FindInterfaceUpstreamOfFilter(filter, IID_IAMCrossbar, pp); });
    }
    case zrmmCapture_Dlg_VideoCompressor: return counted(m_videoCompressor);
    case zrmmCapture_Dlg_AudioCompressor: return counted(m_audioCompressor);
    case zrmmCapture_Dlg_VideoRenderer:
      if (!video) return nullptr;
      return Found([&](void** pp) { return b->FindInterface(nullptr, nullptr, video, IID_IVideoWindow, pp); });
    case zrmmCapture_Dlg_AudioRenderer: {
      // Sound may be rendered from either device, so the video device is searched first and the
      // audio device serves as the fallback.
      IUnknown* found = nullptr;
      if (video) found = Found([&](void** pp) { return b->FindInterface(nullptr, nullptr, video, IID_IBasicAudio, pp); });
      if (!found && audio)
        found = Found([&](void** pp) { return b->FindInterface(nullptr, nullptr, audio, IID_IBasicAudio, pp); });
      return found;
    }
    default: return nullptr;
  }
}

// Copies the format of one pin to the other: true from capture to preview, false back. Without a
// preview pin it fails with E_NOINTERFACE.
HRESULT CzrmmCapture::SyncCaptureAndPreviewFormat(bool captureToPreview) {
  CComPtr<IAMStreamConfig> preview;
  if (!m_videoCaptureFilter ||
      FAILED(m_builder->FindVideoInterface(&PIN_CATEGORY_PREVIEW, m_videoCaptureFilter, IID_IAMStreamConfig,
                                           reinterpret_cast<void**>(&preview))) ||
      !preview) {
    Trace("\nCzrmmCapture::SyncCaptureAndPreviewFormat failed to get the preview pin IAMStreamConfig interface!");
    return E_NOINTERFACE;
  }
  IAMStreamConfig* from = captureToPreview ? m_videoStreamConfig : preview.p;
  IAMStreamConfig* to = captureToPreview ? preview.p : m_videoStreamConfig;
  AM_MEDIA_TYPE* type = nullptr;
  // A missing capture configuration or a format the other pin refuses changes nothing and still
  // gives S_OK, so success means just that the preview pin was found.
  if (from && to && SUCCEEDED(from->GetFormat(&type)) && type) to->SetFormat(type);
  // GetFormat allocates the media type and the caller must free it, also when SetFormat failed.
  if (type) DeleteMediaType(type);
  return S_OK;
}

// Binds the three format collections to the capture pin's configuration again. Called after
// dialogs that can change the pin's format, so the collections do not describe the earlier state.
void CzrmmCapture::RefreshVideoFormats() {
  BindSubObject(CaptureSubObject::VideoCaptureSubTypes, &m_videoCaptureSubTypes, m_videoStreamConfig, false);
  BindSubObject(CaptureSubObject::VideoCaptureSizes, &m_videoCaptureSizes, m_videoStreamConfig, false);
  BindSubObject(CaptureSubObject::VideoCaptureFormats, &m_videoCaptureFormats, m_videoStreamConfig, false);
}

// Answers in two steps. An object of the dialog that has property pages settles it at once;
// otherwise the switch tests for the other ways ShowDialog can serve the number, such as driver
// dialogs, combined frames and processor chains.
STDMETHODIMP CzrmmCapture::HasDialog(LONG Dialog, VARIANT_BOOL* pHas) {
  if (!pHas) return Error(E_POINTER);
  *pHas = VARIANT_FALSE;
  if (IUnknown* object = GetDialogObject(Dialog)) {
    bool pages = HasPropertyPages(object) == S_OK;
    // Released before the early return, since GetDialogObject handed over a reference.
    object->Release();
    if (pages) {
      *pHas = VARIANT_TRUE;
      return S_OK;
    }
  }
  auto any = [&](std::initializer_list<IUnknown*> objects) {
    std::vector<IUnknown*> list(objects);
    list.push_back(nullptr);
    return HasAnyPropertyPages(list.data()) == S_OK;
  };
  // A sub-object that does not exist is a normal answer here. The error information its lookup may
  // leave on the thread is cleared, so that a successful HasDialog does not appear to carry an
  // error.
  auto sub = [&](LONG type) {
    CComPtr<IUnknown> object;
    GetSubObject(type, &object);
    SetErrorInfo(0, nullptr);
    return object;
  };
  bool has = false;
  switch (Dialog) {
    case zrmmCapture_Dlg_VideoFormat:
    case zrmmCapture_Dlg_VideoSource:
    case zrmmCapture_Dlg_VideoDisplay: {
      // Dialog itself is the index, so this relies on the three dialog numbers being 0, 1 and 2 in
      // the order format, source, display.
      const int kinds[] = {VfwCaptureDialog_Format, VfwCaptureDialog_Source, VfwCaptureDialog_Display};
      has = m_vfwCaptureDialogs && m_vfwCaptureDialogs->HasDialog(kinds[Dialog]) == S_OK;
      break;
    }
    // The audio format dialog is the system's chooser and needs no pages, just a pin whose format
    // can be read.
    case zrmmCapture_Dlg_AudioFormat: has = m_audioStreamConfig != nullptr; break;
    // Reached when the compressor has no property pages; what counts then is its own configuration
    // dialog, which ShowDialog opens through IAMVfwCompressDialogs.
    case zrmmCapture_Dlg_VideoCompressor: has = m_videoCompressor && m_videoCompressorHasConfig; break;
    case zrmmCapture_Dlg_AudioCompressor: has = m_audioCompressor && m_audioCompressorHasConfig; break;
    case zrmmCapture_Dlg_Capture: {
      CComPtr<IUnknown> tuner = sub(zrmmCapture_Object_TVTuner), audio = sub(zrmmCapture_Object_TVAudio),
                        crossbar = sub(zrmmCapture_Object_VideoCrossbar), upstream = sub(zrmmCapture_Object_AudioCrossbar),
                        capturePin = sub(zrmmCapture_Object_VideoCapturePin),
                        audioPin = sub(zrmmCapture_Object_AudioCapturePin);
      // The same fallback as in GetDialogObject, so the combined frame counts a separately kept
      // tuner too.
      if (!tuner && m_tvTuner) tuner = m_tvTuner;
      has = any({tuner, audio, upstream, crossbar, m_videoCaptureFilter, capturePin, m_audioCaptureFilter, audioPin});
      break;
    }
    case zrmmCapture_Dlg_TV: {
      CComPtr<IUnknown> tuner = sub(zrmmCapture_Object_TVTuner), audio = sub(zrmmCapture_Object_TVAudio);
      if (!tuner && m_tvTuner) tuner = m_tvTuner;
      has = any({tuner, audio});
      break;
    }
    case zrmmCapture_Dlg_Preview: {
      CComPtr<IUnknown> video = sub(zrmmCapture_Object_VideoPreviewPin), audio = sub(zrmmCapture_Object_AudioPreviewPin);
      has = any({video, audio});
      break;
    }
    case zrmmCapture_Dlg_AudioProcessors:
    case zrmmCapture_Dlg_VideoProcessors:
    case zrmmCapture_Dlg_PreviewAudioProcessors:
    // These dialogs edit the processor lists and depend on no device, so they are reported as
    // present in every state.
    case zrmmCapture_Dlg_PreviewVideoProcessors: has = true; break;
    case zrmmCapture_Dlg_TargetFormat:
      // Without a target filter ShowDialog refuses this number with VFW_E_WRONG_STATE, so the
      // answer here is no.
      has = m_targetFilter &&
            any({m_targetAVMux, m_targetAudioCompressor, m_targetVideoCompressor, m_targetFilter, m_sink});
      break;
    case zrmmCapture_Dlg_VideoDecompressor:
    case zrmmCapture_Dlg_AudioDecompressor: {
      CComPtr<IBaseFilter> filter;
      // The result is not looked at: the filter stays null when nothing is found, and the next
      // line tests that.
      m_builder->FindFilter(Dialog == zrmmCapture_Dlg_VideoDecompressor ? &MEDIATYPE_Video : &MEDIATYPE_Audio,
                            &filter, nullptr);
      has = filter && HasFilterPropertyPages(filter) == S_OK;
      break;
    }
    case zrmmCapture_Dlg_Splitter: {
      CComPtr<IBaseFilter> filter;
      m_builder->FindSplitterFilter(&filter);
      has = filter && HasFilterPropertyPages(filter) == S_OK;
      break;
    }
    default:
      // One block of 256 numbers for each chain. 770 gives 770 / 256 - 1 = 2, the preview audio
      // chain, and 770 % 256 = 2, its item at index 2. The bounds keep the chain index from 0 to
      // 3; the order of lists must match the blocks.
      if (Dialog >= 256 && Dialog < 1280) {
        CzrmmProcessors* lists[] = {m_selAudioProcessors, m_selVideoProcessors, m_prevAudioProcessors,
                                    m_prevVideoProcessors};
        CComPtr<CzrmmProcessor> item;
        // Attach takes over the reference GetItemAt returns; assigning it would add a second count
        // that nobody releases.
        item.Attach(lists[Dialog / 256 - 1]->GetItemAt(Dialog % 256));
        VARIANT_BOOL itemHas = VARIANT_FALSE;
        has = item && SUCCEEDED(item->HasDialog(0, &itemHas)) && itemHas;
      }
      break;
  }
  *pHas = zrmm::Bool(has);
  // An unknown number is not an error: it succeeds with false.
  return S_OK;
}

STDMETHODIMP CzrmmCapture::ShowDialog(LONG Dialog, LONG hWnd) {
  // Automation passes the window as a 32-bit number. Window handles carry no more than 32
  // significant bits, so widening through intptr_t restores the handle in a 64-bit process.
  HWND parent = reinterpret_cast<HWND>(intptr_t(hWnd));
  // An object with pages of its own.
  if (IUnknown* object = GetDialogObject(Dialog)) {
    // Holds the reference from GetDialogObject, so it is released on the return below and also
    // when the object has no pages and control goes on to the switch.
    CComPtr<IUnknown> hold;
    hold.Attach(object);
    if (HasPropertyPages(object) == S_OK) {
      // These pages can change what a pin delivers, which connected filters would hold in place,
      // so the graph is first taken down to the devices.
      const bool formatDialog = Dialog == zrmmCapture_Dlg_VideoCapturePin || Dialog == zrmmCapture_Dlg_VideoPreviewPin ||
                                Dialog == zrmmCapture_Dlg_VideoCompressor || Dialog == zrmmCapture_Dlg_AudioCompressor;
      if (!m_showDialogPreview) StopPreview();
      // The graph stays up in one case, when previewing during dialogs is allowed and m_preview is
      // set. If it is allowed but m_preview is not set, the graph is still taken down.
      if (formatDialog && !(m_showDialogPreview && m_preview)) UnbuildToDevices();
      const bool ownName = Dialog == zrmmCapture_Dlg_VideoCaptureFilter || Dialog == zrmmCapture_Dlg_AudioCaptureFilter ||
                           Dialog == zrmmCapture_Dlg_VideoCompressor || Dialog == zrmmCapture_Dlg_AudioCompressor ||
                           Dialog == zrmmCapture_Dlg_VideoRenderer || Dialog == zrmmCapture_Dlg_AudioRenderer;
      // GetObjectName must not give null here, as a string is built from it. A dialog number newly
      // served by GetDialogObject therefore also needs a row in the caption table.
      std::u16string caption =
          ownName ? PropertyFrameTitle(object, GetObjectName(Dialog)) : std::u16string(GetObjectName(Dialog));
      HRESULT hr = ShowObjectPropertyPages(object, parent, caption.c_str());
      // Comes before the result is examined, so the preview returns even when the pages could not
      // be shown.
      RestartPreview();
      return FAILED(hr) ? Error(hr) : S_OK;
    }
  }
  // Reached when the dialog has no object or its object has no pages. A case whose means are
  // missing breaks out, shows nothing and ends in S_OK.
  switch (Dialog) {
    case zrmmCapture_Dlg_VideoFormat:
      if (!m_vfwCaptureDialogs) break;
      StopPreview();
      UnbuildToDevices();
      // If the new format cannot be connected, the graph is taken down once more, so that
      // RestartPreview begins again from the bare devices.
      if (m_vfwCaptureDialogs->ShowDialog(VfwCaptureDialog_Format, parent) == VFW_E_CANNOT_CONNECT) UnbuildToDevices();
      RestartPreview();
      RefreshVideoFormats();
      break;
    case zrmmCapture_Dlg_VideoSource:
    case zrmmCapture_Dlg_VideoDisplay:
      if (!m_vfwCaptureDialogs) break;
      StopPreview();
      // The source dialog takes the graph down to the streams; for the display dialog it is enough
      // that the preview has stopped.
      if (Dialog == zrmmCapture_Dlg_VideoSource) UnbuildToStreams();
      m_vfwCaptureDialogs->ShowDialog(
          Dialog == zrmmCapture_Dlg_VideoSource ? VfwCaptureDialog_Source : VfwCaptureDialog_Display, parent);
      RestartPreview();
      break;
    case zrmmCapture_Dlg_AudioFormat: {
      if (!m_audioStreamConfig) break;
      // The chooser opens on a copy of the pin's format.
      AM_MEDIA_TYPE* current = nullptr;
      if (FAILED(m_audioStreamConfig->GetFormat(&current)) || !current) break;
      std::vector<BYTE> format;
      // Other format types, or a block too short for a WAVEFORMATEX, leave the buffer empty and
      // the chooser is not opened.
      if (IsEqualGUID(current->formattype, FORMAT_WaveFormatEx) && current->pbFormat &&
          current->cbFormat >= sizeof(WAVEFORMATEX)) {
        // The chooser writes the selected format into this buffer, so it must hold the largest
        // format of the installed codecs. With a largest size of 50 and a current format of 18
        // bytes it gets 50 bytes, the last 32 zero. If the query fails, largest stays 0 and the
        // current size is used.
        DWORD largest = 0;
        acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest);
        format.assign(std::max<size_t>(largest, current->cbFormat), 0);
        std::memcpy(format.data(), current->pbFormat, current->cbFormat);
      }
      // Freed before the empty test, so that leaving early does not leak it.
      DeleteMediaType(current);
      if (format.empty()) break;
      CComQIPtr<IzrmmAudioFormats> formats(m_audioCaptureFormats);
      ACMFORMATCHOOSEW choose{};
      choose.cbStruct = sizeof choose;
      // Makes the chooser start at the format in the buffer, which is the pin's current one.
      choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
      choose.hwndOwner = parent;
      choose.pwfx = reinterpret_cast<LPWAVEFORMATEX>(format.data());
      choose.cbwfx = DWORD(format.size());
      // Limits the list to formats that wave input hardware supports directly.
      choose.fdwEnum = ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_HARDWARE;
      // Without a collection the chooser runs unhooked with the limits above. With one, the raw
      // pointer is handed over, so formats must stay in scope until acmFormatChooseW has returned.
      if (formats) {
        choose.fdwStyle |= ACMFORMATCHOOSE_STYLEF_ENABLEHOOK;
        choose.lCustData = reinterpret_cast<LPARAM>(formats.p);
        choose.pfnHook = AudioFormatHook;
      }
      // Set as a choice from the format collection is: the stream filters that hold the pin go
      // first, or the device keeps its format.
      if (acmFormatChooseW(&choose) == MMSYSERR_NOERROR)
        OnAudioFormatSelected(choose.pwfx->nSamplesPerSec, choose.pwfx->wBitsPerSample, choose.pwfx->nChannels);
      break;
    }
    case zrmmCapture_Dlg_VideoCompressor:
    case zrmmCapture_Dlg_AudioCompressor: {
      // Stays null when no compressor is set or it has no dialog of this kind; the test then
      // leaves before the preview is disturbed.
      CComQIPtr<IAMVfwCompressDialogs> dialogs(Dialog == zrmmCapture_Dlg_VideoCompressor ? m_videoCompressor
                                                                                         : m_audioCompressor);
      if (!dialogs) break;
      StopPreview();
      UnbuildToDevices();
      dialogs->ShowDialog(VfwCompressDialog_Config, parent);
      RestartPreview();
      break;
    }
    case zrmmCapture_Dlg_Capture: {
      // For a BDA receiver the preview and the graph are left alone in both branches. Other
      // devices lose the graph unless previewing during dialogs is allowed and m_preview is set.
      if (m_showDialogPreview) {
        if (!m_preview && m_videoDeviceKind != CaptureDeviceKind_BdaReceiver) UnbuildToDevices();
      } else if (m_videoDeviceKind != CaptureDeviceKind_BdaReceiver) {
        StopPreview();
        UnbuildToDevices();
      }
      // Gathered after the graph was taken down, so the lookups see it in its present form.
      // Missing objects are null entries, which ShowFrame skips, and it releases the rest. The
      // order here is the order handed to the frame.
      std::vector<IUnknown*> objects = {GetDialogObject(zrmmCapture_Dlg_TVTuner),
                                        GetDialogObject(zrmmCapture_Dlg_TVAudio),
                                        GetDialogObject(zrmmCapture_Dlg_AudioCrossbar),
                                        GetDialogObject(zrmmCapture_Dlg_VideoCrossbar),
                                        GetDialogObject(zrmmCapture_Dlg_VideoCaptureFilter),
                                        GetDialogObject(zrmmCapture_Dlg_VideoCapturePin),
                                        GetDialogObject(zrmmCapture_Dlg_AudioCaptureFilter),
                                        GetDialogObject(zrmmCapture_Dlg_AudioCapturePin)};
      ShowFrame(objects, parent, u"Capture");
      // The user may have changed the capture pin, so its format is carried over to the preview
      // pin before the preview restarts.
      SyncCaptureAndPreviewFormat(true);
      RestartPreview();
      RefreshVideoFormats();
      break;
    }
    case zrmmCapture_Dlg_TV: {
      // Tuner and TV audio pages come without a format change, so stopping the preview is enough:
      // the graph is kept and the format collections are not bound again.
      if (!m_showDialogPreview) StopPreview();
      std::vector<IUnknown*> objects = {GetDialogObject(zrmmCapture_Dlg_TVTuner), GetDialogObject(zrmmCapture_Dlg_TVAudio)};
      ShowFrame(objects, parent, u"TV");
      RestartPreview();
      break;
    }
    case zrmmCapture_Dlg_Preview: {
      if (!m_showDialogPreview) {
        StopPreview();
        UnbuildToDevices();
      }
      std::vector<IUnknown*> objects = {GetDialogObject(zrmmCapture_Dlg_VideoPreviewPin),
                                        GetDialogObject(zrmmCapture_Dlg_AudioPreviewPin)};
      ShowFrame(objects, parent, u"Preview");
      // The reverse of the capture dialog: here the preview pin was edited, so its format is
      // copied to the capture pin.
      SyncCaptureAndPreviewFormat(false);
      RestartPreview();
      RefreshVideoFormats();
      break;
    }
    case zrmmCapture_Dlg_AudioProcessors:
      zrmm::ShowProcessorDialog(parent, m_selAudioProcessors, m_audioProcessors, zrmm::CAudioProcessorDlg::kCaption);
      break;
    case zrmmCapture_Dlg_VideoProcessors:
      zrmm::ShowProcessorDialog(parent, m_selVideoProcessors, m_videoProcessors, zrmm::CVideoProcessorDlg::kCaption);
      break;
    case zrmmCapture_Dlg_PreviewAudioProcessors:
      // The preview dialogs edit their own selected chains but offer the same available processors
      // as the capture dialogs.
      zrmm::ShowProcessorDialog(parent, m_prevAudioProcessors, m_audioProcessors, u"Preview Audio Processors");
      break;
    case zrmmCapture_Dlg_PreviewVideoProcessors:
      zrmm::ShowProcessorDialog(parent, m_prevVideoProcessors, m_videoProcessors, u"Preview Video Processors");
      break;
    case zrmmCapture_Dlg_TargetFormat: {
      if (!m_targetFilter) return Error(VFW_E_WRONG_STATE);
      if (!m_showDialogPreview) StopPreview();
      // Noted before EndCapture, which may change the state. A capture that is ready but not
      // started is ended for the dialog and made ready again in the same mode afterwards.
      const bool pending = m_state == zrmmCapture_State_Pending;
      if (pending) EndCapture();
      // Hands the object's interleave mode to the target filter first, so the pages show the
      // current value; it is read back after the dialog.
      m_builder->SetInterleaveMode(m_targetFilter, m_interleaveMode);
      std::vector<IUnknown*> objects;
      for (IBaseFilter* f : {m_targetAVMux, m_targetAudioCompressor, m_targetVideoCompressor, m_targetFilter, m_sink}) {
        // ShowFrame releases its entries, while these members keep their own references, so each
        // needs an extra count.
        if (f) f->AddRef();
        objects.push_back(f);
      }
      ShowFrame(objects, parent, u"Target Format");
      // The file name can be changed in the pages, so it is read back, from the sink when there is
      // one. The old name is freed once the copy exists, so running out of memory keeps the old
      // one.
      LPWSTR name = nullptr;
      if (m_targetType == zrmmCapture_Target_File && m_targetFilter &&
          SUCCEEDED(GetSinkFileName(m_sink ? m_sink : m_targetFilter, &name)) && name) {
        if (BSTR copy = SysAllocString(name)) {
          SysFreeString(m_targetName);
          m_targetName = copy;
        }
      }
      // Has no effect on null, so it also covers targets that gave no name.
      CoTaskMemFree(name);
      if (m_targetFilter) {
        IUnknown* profile = nullptr;
        // The slot takes over the returned reference after its old one is released. A target that
        // has no profile or index mode fails these calls and the stored values stay as they were.
        if (SUCCEEDED(m_builder->GetAsfWriterProfile(m_targetFilter, &profile))) {
          zrmm::ReleaseSlot(m_wmProfile);
          m_wmProfile = profile;
        }
        BOOL index = FALSE;
        if (SUCCEEDED(m_builder->GetAsfIndexMode(m_targetFilter, &index))) m_indexMode = index ? TRUE : FALSE;
      }
      // After the name, profile and index mode were read back, so that the capture is made ready
      // with the user's choices.
      if (pending) ReadyCapture(m_mode);
      LONG mode = 0;
      // Asked of the filter that is the target now, after the capture was made ready; on failure
      // the earlier mode stays.
      if (m_targetFilter && SUCCEEDED(m_builder->GetInterleaveMode(m_targetFilter, &mode))) m_interleaveMode = mode;
      RestartPreview();
      break;
    }
    case zrmmCapture_Dlg_VideoDecompressor:
    case zrmmCapture_Dlg_AudioDecompressor:
    case zrmmCapture_Dlg_Splitter: {
      CComPtr<IBaseFilter> found;
      if (Dialog == zrmmCapture_Dlg_Splitter)
        m_builder->FindSplitterFilter(&found);
      else
        m_builder->FindFilter(Dialog == zrmmCapture_Dlg_VideoDecompressor ? &MEDIATYPE_Video : &MEDIATYPE_Audio, &found,
                              nullptr);
      if (!found) break;
      // Unlike most cases above, this stops the preview whether or not previewing during dialogs
      // is allowed.
      StopPreview();
      ShowFilterPropertyPages(found, parent, PropertyFrameTitle(found, GetObjectName(Dialog)).c_str());
      RestartPreview();
      break;
    }
    default: {
      // A processor of a chain: 256 + i, 512 + i selected, 768 + i, 1024 + i preview.
      CzrmmProcessor* item =
          Dialog >= zrmmCapture_Dlg_PrevAudioProcessor
              ? zrmm::SelectedProcessorOfNumber(m_prevAudioProcessors, m_prevVideoProcessors, Dialog - 512)
              : zrmm::SelectedProcessorOfNumber(m_selAudioProcessors, m_selVideoProcessors, Dialog);
      if (!item) break;
      item->ShowDialog(0, hWnd);
      // The lookup returned a counted item, released here once its dialog has closed.
      item->Release();
      break;
    }
  }
  // The results of the dialogs opened in the switch are not passed on, so a cancelled dialog or an
  // unknown number also ends here.
  return S_OK;
}
