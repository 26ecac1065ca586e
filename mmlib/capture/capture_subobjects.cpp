// Stand-ins for the device sub-objects: until a kind is built, the capture object goes on
// without it.
#include "capture/capture_subobjects.h"

#include "capture/capture.h"

HRESULT CreateCaptureSubObject(CaptureSubObject, CzrmmCapture*, IDispatch** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  return E_NOTIMPL;
}

void DetachCaptureSubObject(CaptureSubObject, IDispatch*) {}

LONG MakeCaptureInputsSelectionConsistent(IDispatch*) { return -1; }
