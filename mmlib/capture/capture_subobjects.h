// The sub-objects that the capture object hands out for its devices (inputs, formats, sizes,
// subtypes, tape control, tuner, proc amp, camera control, analog video decoder). The capture
// object owns them, binds each to the DirectShow object it works on through
// IzrmmObjectWrapper::SetWrappedObject (none unbinds) and reaches them otherwise only through
// their dispatch members; they call back into the capture object through its On...Selected
// operations.
#pragma once

#include <oaidl.h>

class CzrmmCapture;

enum class CaptureSubObject {
  VideoInputs,          // bound to the analog video input pin, else the device filter
  AudioInputs,          // bound to the audio device filter
  VideoCaptureSizes,    // bound to the video capture pin's IAMStreamConfig
  VideoCaptureSubTypes, // likewise
  VideoCaptureFormats,  // likewise
  AudioCaptureFormats,  // bound to the audio capture pin's IAMStreamConfig
  CaptureVCRControl,    // bound to the video device
  TargetVCRControl,     // bound to the sink, else the target filter
  TVTuner,              // IAMTVTuner, else IScanningTuner
  AnalogVideoDecoder,   // IAMAnalogVideoDecoder
  VideoProcAmp,         // IAMVideoProcAmp
  CameraControl,        // IAMCameraControl
};

// A new sub-object of the kind for the owner, with one reference; E_NOTIMPL for a kind this
// build does not have (the capture object then goes on without it).
HRESULT CreateCaptureSubObject(CaptureSubObject kind, CzrmmCapture* owner, IDispatch** ppObject);
// Binds a sub-object made here to what it works on (null: unbinds): the inputs to a pin or a
// filter, the audio inputs to the audio device, the format collections to an IAMStreamConfig,
// the control objects to their device.
HRESULT BindCaptureSubObject(CaptureSubObject kind, IDispatch* object, IUnknown* target);
// Cuts the sub-object's link to its owner (the owner is going away); the caller still releases it.
void DetachCaptureSubObject(CaptureSubObject kind, IDispatch* object);
// Inputs that list entries but select none select their nearest one; the index selected, or -1.
LONG MakeCaptureInputsSelectionConsistent(IDispatch* inputs);
