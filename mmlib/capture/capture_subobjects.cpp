// The capture object's device sub-objects: made per kind, bound to the device objects they work
// on, and linked back to the capture object for the format choices of a client.
#include "capture/capture_subobjects.h"

#include <memory>

#include "capture/capture.h"
#include "capture/capture_formats.h"
#include "capture/capture_inputs.h"
#include "capture/device_controls.h"
#include "capture/tv_tuner.h"
#include "capture/vcr_control.h"

namespace {

// The format collections' choices, handed to the capture object as the formats they stand for.
class CaptureFormatsLink final : public CzrmmCaptureFormatsOwner {
 public:
  explicit CaptureFormatsLink(CzrmmCapture* capture) : m_capture(capture) {}

  HRESULT OnVideoFormatSelected(CzrmmVideoFormats*, CzrmmVideoFormat* format) override {
    // A cleared selection is no request for a format, so the capture object keeps the one it has.
    // The other three handlers treat null the same way.
    if (!format) return S_OK;
    // The entry's media type is its capability's; the entry's own size goes into the copy.
    CMediaType type(format->MediaType());
    // The const cast reaches only the format block of the local copy, so the collection's entry
    // keeps its media type. A type without such a header is passed on unchanged.
    if (BITMAPINFOHEADER* h = const_cast<BITMAPINFOHEADER*>(GetCaptureFormatHeader(type))) {
      h->biWidth = format->GetSize().first;
      h->biHeight = format->GetSize().second;
    }
    // The type lives on this stack frame, so the pointer is valid only during the call.
    return m_capture->OnVideoFormatSelected(&type);
  }
  HRESULT OnAudioFormatSelected(CzrmmAudioFormats*, CzrmmAudioFormat* format) override {
    if (!format) return S_OK;
    return m_capture->OnAudioFormatSelected(format->SampleFrequency(), WORD(format->BitsPerSample()),
                                            WORD(format->Channels()));
  }
  HRESULT OnSubTypeSelected(CzrmmCaptureSubTypes*, CzrmmCaptureSubType* subType) override {
    return subType ? m_capture->OnSubTypeSelected(&subType->MediaType()) : S_OK;
  }
  HRESULT OnSizeSelected(CzrmmCaptureSizes*, CzrmmCaptureSize* size) override {
    return size ? m_capture->OnSizeSelected(size->Width(), size->Height()) : S_OK;
  }

 private:
  // Not counted, so the link does not keep the capture object alive. A client may hold a
  // collection for longer than that, which is why DetachCaptureSubObject has to remove the link
  // before the capture object goes.
  CzrmmCapture* m_capture;
};

template <class T, class I>
HRESULT Make(IDispatch** ppObject, T** ppImpl = nullptr) {
  CComObject<T>* p = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  // CreateInstance returns an object with a reference count of zero; this first reference is the
  // one that ppObject hands to the caller.
  p->AddRef();
  *ppObject = static_cast<I*>(p);
  // Borrowed pointer without a reference of its own, valid as long as the caller keeps ppObject.
  if (ppImpl) *ppImpl = p;
  return S_OK;
}

// Without an owner the collection is still made, but its choices are reported to nobody.
template <class T, class I>
HRESULT MakeFormats(CzrmmCapture* owner, IDispatch** ppObject) {
  T* impl = nullptr;
  HRESULT hr = Make<T, I>(ppObject, &impl);
  if (SUCCEEDED(hr) && owner) impl->AdoptOwner(std::make_unique<CaptureFormatsLink>(owner));
  return hr;
}

// The class behind a sub-object this file made.
template <class T, class I>
T* Impl(IDispatch* object) {
  return static_cast<T*>(static_cast<I*>(object));
}

// A null target ends in a null stream configuration, which is how a collection is unbound. A
// target that does not offer IAMStreamConfig is refused before the collection is touched, so it
// keeps its former binding.
template <class T, class I>
HRESULT BindFormats(IDispatch* object, IUnknown* target) {
  CComPtr<IAMStreamConfig> config;
  if (target) {
    HRESULT hr = target->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
    if (FAILED(hr)) return hr;
  }
  return Impl<T, I>(object)->SetStreamConfig(config);
}

// Asks the object for the wrapper interface instead of casting to a class, so one function serves
// all the kinds that simply wrap a device object. A null target is passed on as it is.
HRESULT BindWrapper(IDispatch* object, IUnknown* target) {
  CComPtr<IzrmmObjectWrapper> wrapper;
  HRESULT hr = object->QueryInterface(__uuidof(IzrmmObjectWrapper), reinterpret_cast<void**>(&wrapper));
  return FAILED(hr) ? hr : wrapper->SetWrappedObject(target);
}

}  // namespace

// The owner matters only to the four format collections and the tuner, the kinds that call back;
// the rest are made without it. Those same kinds need DetachCaptureSubObject later.
HRESULT CreateCaptureSubObject(CaptureSubObject kind, CzrmmCapture* owner, IDispatch** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  switch (kind) {
    case CaptureSubObject::VideoInputs: return Make<CzrmmCaptureInputs, IzrmmCaptureInputs>(ppObject);
    case CaptureSubObject::AudioInputs: return Make<CzrmmAudioInputs, IzrmmAudioInputs>(ppObject);
    case CaptureSubObject::VideoCaptureSizes: return MakeFormats<CzrmmCaptureSizes, IzrmmCaptureSizes>(owner, ppObject);
    case CaptureSubObject::VideoCaptureSubTypes:
      return MakeFormats<CzrmmCaptureSubTypes, IzrmmCaptureSubTypes>(owner, ppObject);
    case CaptureSubObject::VideoCaptureFormats:
      return MakeFormats<CzrmmVideoFormats, IzrmmVideoFormats>(owner, ppObject);
    case CaptureSubObject::AudioCaptureFormats:
      return MakeFormats<CzrmmAudioFormats, IzrmmAudioFormats>(owner, ppObject);
    case CaptureSubObject::AnalogVideoDecoder:
      return Make<CzrmmAnalogVideoDecoder, IzrmmAnalogVideoDecoder>(ppObject);
    case CaptureSubObject::VideoProcAmp: return Make<CzrmmVideoProcAmp, IzrmmVideoProcAmp>(ppObject);
    case CaptureSubObject::CameraControl: return Make<CzrmmCameraControl, IzrmmCameraControl>(ppObject);
    // Both recorder controls are the same class; what sets them apart is the target they are bound
    // to afterwards.
    case CaptureSubObject::CaptureVCRControl:
    case CaptureSubObject::TargetVCRControl: return Make<CzrmmVCRControl, IzrmmVCRControl>(ppObject);
    case CaptureSubObject::TVTuner: {
      CzrmmTVTuner* tuner = nullptr;
      HRESULT hr = Make<CzrmmTVTuner, IzrmmTVTuner>(ppObject, &tuner);
      if (SUCCEEDED(hr)) tuner->SetContainer(owner);
      return hr;
    }
  }
  return E_NOTIMPL;
}

// Binds the object to its device side, or unbinds it when target is null. The kind has to be the
// one the object was created with, because it decides which class the object is cast to.
HRESULT BindCaptureSubObject(CaptureSubObject kind, IDispatch* object, IUnknown* target) {
  if (!object) return E_POINTER;
  switch (kind) {
    case CaptureSubObject::VideoInputs: {
      auto* inputs = Impl<CzrmmCaptureInputs, IzrmmCaptureInputs>(object);
      CComPtr<IPin> pin;
      // A pin is the more exact target, so it is tried first. Only a target that is no pin is
      // asked for a filter, and one that is neither unbinds the inputs through BindToPin(nullptr).
      if (target && SUCCEEDED(target->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pin))))
        return inputs->BindToPin(pin);
      CComPtr<IBaseFilter> filter;
      if (target) target->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
      return filter ? inputs->BindToFilter(filter) : inputs->BindToPin(nullptr);
    }
    case CaptureSubObject::AudioInputs: {
      CComPtr<IBaseFilter> filter;
      if (target) {
        HRESULT hr = target->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        // Stricter than the video inputs: a target that is no filter is an error, and the former
        // filter stays bound.
        if (FAILED(hr)) return hr;
      }
      return Impl<CzrmmAudioInputs, IzrmmAudioInputs>(object)->SetFilter(filter);
    }
    case CaptureSubObject::VideoCaptureSizes: return BindFormats<CzrmmCaptureSizes, IzrmmCaptureSizes>(object, target);
    case CaptureSubObject::VideoCaptureSubTypes:
      return BindFormats<CzrmmCaptureSubTypes, IzrmmCaptureSubTypes>(object, target);
    case CaptureSubObject::VideoCaptureFormats:
      return BindFormats<CzrmmVideoFormats, IzrmmVideoFormats>(object, target);
    case CaptureSubObject::AudioCaptureFormats:
      return BindFormats<CzrmmAudioFormats, IzrmmAudioFormats>(object, target);
    case CaptureSubObject::TVTuner: {
      // Released with the device interfaces: nothing stays bound.
      auto* tuner = Impl<CzrmmTVTuner, IzrmmTVTuner>(object);
      if (target) return tuner->SetWrappedObject(target);
      tuner->AnalogTuner.Release();
      tuner->ScanningTuner.Tuner.Release();
      tuner->ScanningTuner.Programs.Release();
      return S_OK;
    }
    // Reached by the video decoder, the picture and camera controls and the two recorder controls.
    default: return BindWrapper(object, target);
  }
}

// Cuts the way back to the capture object while the sub-object itself may live on with a client.
// Adopting a null owner drops the CaptureFormatsLink, so later choices in that collection no
// longer reach the capture object.
void DetachCaptureSubObject(CaptureSubObject kind, IDispatch* object) {
  if (!object) return;
  switch (kind) {
    case CaptureSubObject::VideoCaptureSizes:
      Impl<CzrmmCaptureSizes, IzrmmCaptureSizes>(object)->AdoptOwner(nullptr);
      break;
    case CaptureSubObject::VideoCaptureSubTypes:
      Impl<CzrmmCaptureSubTypes, IzrmmCaptureSubTypes>(object)->AdoptOwner(nullptr);
      break;
    case CaptureSubObject::VideoCaptureFormats:
      Impl<CzrmmVideoFormats, IzrmmVideoFormats>(object)->AdoptOwner(nullptr);
      break;
    case CaptureSubObject::AudioCaptureFormats:
      Impl<CzrmmAudioFormats, IzrmmAudioFormats>(object)->AdoptOwner(nullptr);
      break;
    case CaptureSubObject::TVTuner: Impl<CzrmmTVTuner, IzrmmTVTuner>(object)->SetContainer(nullptr); break;
    // The remaining kinds were made without a way back, so there is nothing to cut.
    default: break;
  }
}

// Selects an input only where none is selected, and returns the index it chose. -1 means that
// nothing was changed.
LONG MakeCaptureInputsSelectionConsistent(IDispatch* object) {
  if (!object) return -1;
  auto* inputs = Impl<CzrmmCaptureInputs, IzrmmCaptureInputs>(object);
  LONG count = 0, selection = -1, nearest = -1;
  inputs->get_Count(&count);
  inputs->get_Selection(&selection);
  // A selection that already exists is left alone and also gives -1, so the caller cannot read the
  // present selection from the result.
  if (count == 0 || selection != -1) return -1;
  // With three inputs, a selection of -1 and a nearest selection of 1, input 1 gets selected and 1
  // is returned. A negative answer means there is no candidate, and nothing is put.
  inputs->get_NearestSelection(&nearest);
  if (nearest < 0) return -1;
  inputs->put_Selection(nearest);
  return nearest;
}
