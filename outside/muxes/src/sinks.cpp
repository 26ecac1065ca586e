// The sinks of the module.
#include "sinks.h"

#include <uuids.h>
#include <vfwmsgs.h>

namespace zmmux {

StreamSink::StreamSink(const CLSID& clsid, LPUNKNOWN pUnk, HRESULT* phr)
    : FileWriter(pUnk, phr, clsid), dvd_(IsEqualGUID(clsid, CLSID_ZMDvdImageSink)) {}

// Both sinks demand a byte stream; only the DVD Image sink goes on to the subtype, so a transport
// stream passes the DVR sink alone.
HRESULT StreamSink::CheckStream(const CMediaType* pmt) {
  if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (dvd_ && !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_MPEG2_PROGRAM)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

}  // namespace zmmux
