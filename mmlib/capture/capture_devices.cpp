// Device kinds of the capture object's video device and the property dialogs of its objects.
#include "capture/capture.h"
#include "objects/object_slots.h"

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

IUnknown* CzrmmCapture::GetDialogObject(LONG) { return nullptr; }

STDMETHODIMP CzrmmCapture::HasDialog(LONG Dialog, VARIANT_BOOL* pHas) {
  if (!pHas) return Error(E_POINTER);
  *pHas = VARIANT_FALSE;
  switch (Dialog) {
    case zrmmCapture_Dlg_AudioFormat:
      *pHas = zrmm::Bool(m_audioStreamConfig != nullptr);
      break;
    case zrmmCapture_Dlg_VideoCompressor:
      *pHas = zrmm::Bool(m_videoCompressor && m_videoCompressorHasConfig);
      break;
    case zrmmCapture_Dlg_AudioCompressor:
      *pHas = zrmm::Bool(m_audioCompressor && m_audioCompressorHasConfig);
      break;
    case zrmmCapture_Dlg_AudioProcessors:
    case zrmmCapture_Dlg_VideoProcessors:
    case zrmmCapture_Dlg_PreviewAudioProcessors:
    case zrmmCapture_Dlg_PreviewVideoProcessors:
      *pHas = VARIANT_TRUE;
      break;
    default:
      break;
  }
  return S_OK;
}

STDMETHODIMP CzrmmCapture::ShowDialog(LONG, LONG) { return Error(E_NOTIMPL); }
