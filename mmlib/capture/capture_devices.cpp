// Device kinds of the capture object's video device and the property dialogs of its objects.
#include "capture/capture.h"
#include "objects/object_slots.h"

#include <vector>

void CzrmmCapture::ClassifyVideoDevice(CzrmmDevice* item) {
  m_videoDeviceKind = 1;
  if (item && IsEqualGUID(item->m_category, kBdaReceiverComponentCategory)) m_videoDeviceKind = 11;
  m_capturePinCategory =
      m_builder->HasOutputPin(m_videoCaptureFilter ? m_videoCaptureFilter : nullptr, &PIN_CATEGORY_CAPTURE, nullptr) ==
              S_OK
          ? &PIN_CATEGORY_CAPTURE
          : nullptr;
}

const char16_t* CzrmmCapture::GetObjectName(LONG) { return nullptr; }

// The object whose pages stand for a dialog (counted), or none.
IUnknown* CzrmmCapture::GetDialogObject(LONG) { return nullptr; }

STDMETHODIMP CzrmmCapture::HasDialog(LONG Dialog, VARIANT_BOOL* pHas) {
  if (!pHas) return Error(E_POINTER);
  *pHas = VARIANT_FALSE;
  if (IUnknown* object = GetDialogObject(Dialog)) {
    bool pages = HasPropertyPages(object) == S_OK;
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
      const int kinds[] = {VfwCaptureDialog_Format, VfwCaptureDialog_Source, VfwCaptureDialog_Display};
      has = m_vfwCaptureDialogs && m_vfwCaptureDialogs->HasDialog(kinds[Dialog]) == S_OK;
      break;
    }
    case zrmmCapture_Dlg_AudioFormat: has = m_audioStreamConfig != nullptr; break;
    case zrmmCapture_Dlg_VideoCompressor: has = m_videoCompressor && m_videoCompressorHasConfig; break;
    case zrmmCapture_Dlg_AudioCompressor: has = m_audioCompressor && m_audioCompressorHasConfig; break;
    case zrmmCapture_Dlg_Capture: {
      CComPtr<IUnknown> tuner = sub(zrmmCapture_Object_TVTuner), audio = sub(zrmmCapture_Object_TVAudio),
                        crossbar = sub(zrmmCapture_Object_VideoCrossbar), upstream = sub(zrmmCapture_Object_AudioCrossbar),
                        capturePin = sub(zrmmCapture_Object_VideoCapturePin),
                        audioPin = sub(zrmmCapture_Object_AudioCapturePin);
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
    case zrmmCapture_Dlg_PreviewVideoProcessors: has = true; break;
    case zrmmCapture_Dlg_TargetFormat:
      has = m_targetFilter &&
            any({m_targetAVMux, m_targetAudioCompressor, m_targetVideoCompressor, m_targetFilter, m_sink});
      break;
    case zrmmCapture_Dlg_VideoDecompressor:
    case zrmmCapture_Dlg_AudioDecompressor: {
      CComPtr<IBaseFilter> filter;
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
      if (Dialog >= 256 && Dialog < 1280) {
        CzrmmProcessors* lists[] = {m_selAudioProcessors, m_selVideoProcessors, m_prevAudioProcessors,
                                    m_prevVideoProcessors};
        CComPtr<CzrmmProcessor> item;
        item.Attach(lists[Dialog / 256 - 1]->GetItemAt(Dialog % 256));
        VARIANT_BOOL itemHas = VARIANT_FALSE;
        has = item && SUCCEEDED(item->HasDialog(0, &itemHas)) && itemHas;
      }
      break;
  }
  *pHas = zrmm::Bool(has);
  return S_OK;
}

STDMETHODIMP CzrmmCapture::ShowDialog(LONG, LONG) { return Error(E_NOTIMPL); }
