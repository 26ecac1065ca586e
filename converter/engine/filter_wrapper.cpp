// The filter wrappers' way into a converter.
#include "engine/filter_wrapper.h"

#include "engine/converter.h"

// Carries the calls of the wrapper templates to the converter. The templates see only a
// declaration of its class, so they go through these plain functions, which are compiled where the
// class is complete. The last two functions build the exceptions that name a filter.
void ZRExtensionHostAttach(CQVCONVConverter* host, IObserver* observer) { host->Attach(observer); }
void ZRExtensionHostDetach(CQVCONVConverter* host, IObserver* observer) { host->Detach(observer); }

namespace qvconv_filters {

IUnknown* VideoCompressorOf(CQVCONVConverter* host) { return host->GetVideoCompressorFilter(); }
IUnknown* AudioCompressorOf(CQVCONVConverter* host) { return host->GetAudioCompressorFilter(); }
IUnknown* TargetFilterOf(CQVCONVConverter* host) { return host->GetTargetFilter(); }
IUnknown* SourceFilterOf(CQVCONVConverter* host) { return host->GetSourceFilter(); }

int InsertVideoProcessorOf(CQVCONVConverter* host, LPCSTR moniker) { return host->InsertVideoProcessor(moniker, true); }

IUnknown* SelectedVideoProcessorOf(CQVCONVConverter* host, int index) {
  return host->GetSelectedVideoProcessor(index);
}

void RemoveVideoProcessorOf(CQVCONVConverter* host, LPCSTR moniker) { host->RemoveVideoProcessor(moniker); }

// Must be called from inside a catch block: the bare throw raises the exception being handled
// again, and with none the program ends.
void RethrowBindFailure(LPCSTR displayName) {
  if (!displayName || !*displayName) throw;
  try {
    throw;
  } catch (const CZRNoInterfaceException&) {
    // Keeps the type, so a caller can still tell a missing interface from other failures.
    throw CZRNoInterfaceException(displayName);
  } catch (const CZRException&) {
    CString text;
    text.Format(GetMessageText(112), displayName);
    throw CZRException(text);
  }
}

void ThrowFilterFailure(HRESULT hr, INT32 textNumber, LPCSTR name) {
  CString text;
  text.Format(GetMessageText(textNumber), name);
  throw CZRHRFailedException(hr, text);
}

}  // namespace qvconv_filters
