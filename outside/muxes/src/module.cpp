// The module's class table: the multiplexers and sinks, registered in the DirectShow filters
// category with their pins and media types.
#include <olectl.h>
#include <streams.h>
#include <uuids.h>

#include "muxes.h"
#include "sinks.h"

namespace {

using zmmux::CreateMux;
using zmmux::CreateSink;

// Shared by the input pins of all nine multiplexers. GUID_NULL stands for any subtype, so the
// registration only says video or audio; which codecs really connect is settled later in
// Mux::AcceptCodec.
const AMOVIESETUP_MEDIATYPE kAnyIn[] = {{&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL}};

// Makes two arrays for one format: its output type and its pin pair. The pasted names, such as
// kIsoOut and kIsoPins, are what kFilters refers to. The TRUE in the input row is bMany, as a
// multiplexer takes several inputs; in the output row it is bOutput. The literal 2 must stay the
// length of kAnyIn.
#define ZM_MUX_PINS(name, subtype)                                                                   \
  const AMOVIESETUP_MEDIATYPE name##Out[] = {{&MEDIATYPE_Stream, &subtype}};                        \
  const AMOVIESETUP_PIN name##Pins[] = {                                                             \
      {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, TRUE, &CLSID_NULL, nullptr, 2, kAnyIn},   \
      {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, name##Out}};

ZM_MUX_PINS(kIso, MEDIASUBTYPE_ZMIso)
ZM_MUX_PINS(kMpeg1, MEDIASUBTYPE_MPEG1System)
ZM_MUX_PINS(kProgram, MEDIASUBTYPE_MPEG2_PROGRAM)
ZM_MUX_PINS(kTransport, MEDIASUBTYPE_MPEG2_TRANSPORT)
ZM_MUX_PINS(kFlv, MEDIASUBTYPE_ZMFlv)
ZM_MUX_PINS(kMxf, MEDIASUBTYPE_ZMMxf)
ZM_MUX_PINS(kMkv, MEDIASUBTYPE_ZMMkv)
ZM_MUX_PINS(kOgg, MEDIASUBTYPE_ZMOgg)
ZM_MUX_PINS(kNet, MEDIASUBTYPE_ZMNetwork)

const AMOVIESETUP_MEDIATYPE kDvdIn[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}};
// The GUID_NULL row takes in any byte stream, which agrees with StreamSink::CheckStream when dvd_
// is false.
const AMOVIESETUP_MEDIATYPE kDvrIn[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
                                        {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT},
                                        {&MEDIATYPE_Stream, &GUID_NULL}};
// The first TRUE is bRendered: the stream ends in this filter, which has no output pin.
const AMOVIESETUP_PIN kDvdPins[] = {
    {const_cast<LPWSTR>(u"Input"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kDvdIn}};
const AMOVIESETUP_PIN kDvrPins[] = {
    {const_cast<LPWSTR>(u"Input"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kDvrIn}};

// The position of a row matters, because g_Templates points at rows by index. MERIT_DO_NOT_USE
// keeps the graph builder from picking these filters by itself; an application has to add them.
// The number before the pins is 2 for a multiplexer and 1 for a sink.
const AMOVIESETUP_FILTER kFilters[] = {
    {&CLSID_ZMIsoMux, u"ISO Multiplexer", MERIT_DO_NOT_USE, 2, kIsoPins},
    {&CLSID_ZMMpeg1SystemMux, u"MPEG-1 System Multiplexer", MERIT_DO_NOT_USE, 2, kMpeg1Pins},
    {&CLSID_ZMMpeg2ProgramMux, u"MPEG-2 Program Multiplexer", MERIT_DO_NOT_USE, 2, kProgramPins},
    {&CLSID_ZMMpeg2TransportMux, u"MPEG-2 Transport Multiplexer", MERIT_DO_NOT_USE, 2, kTransportPins},
    {&CLSID_ZMFlvMux, u"Flash FLV Multiplexer", MERIT_DO_NOT_USE, 2, kFlvPins},
    {&CLSID_ZMMxfMux, u"MXF Multiplexer", MERIT_DO_NOT_USE, 2, kMxfPins},
    {&CLSID_ZMMkvMux, u"MKV Multiplexer", MERIT_DO_NOT_USE, 2, kMkvPins},
    {&CLSID_ZMOggMux, u"OGG Multiplexer", MERIT_DO_NOT_USE, 2, kOggPins},
    {&CLSID_ZMNetworkMux, u"Vorn Network Multiplexer", MERIT_DO_NOT_USE, 2, kNetPins},
    {&CLSID_ZMDvdImageSink, u"DVD Image Sink", MERIT_DO_NOT_USE, 1, kDvdPins},
    {&CLSID_ZMDvrSink, u"DVR Sink", MERIT_DO_NOT_USE, 1, kDvrPins},
};

}  // namespace

// The base classes search this table by class for the creator and read the last column when
// registering. Each row must name the same class three times over: the CLSID, the creator's
// template argument and the kFilters index. A row inserted in the middle of kFilters shifts the
// indexes after it, so that &kFilters[9] would no longer be the DVD Image sink.
CFactoryTemplate g_Templates[] = {
    {u"ISO Multiplexer", &CLSID_ZMIsoMux, CreateMux<&CLSID_ZMIsoMux>, nullptr, &kFilters[0]},
    {u"MPEG-1 System Multiplexer", &CLSID_ZMMpeg1SystemMux, CreateMux<&CLSID_ZMMpeg1SystemMux>, nullptr, &kFilters[1]},
    {u"MPEG-2 Program Multiplexer", &CLSID_ZMMpeg2ProgramMux, CreateMux<&CLSID_ZMMpeg2ProgramMux>, nullptr,
     &kFilters[2]},
    {u"MPEG-2 Transport Multiplexer", &CLSID_ZMMpeg2TransportMux, CreateMux<&CLSID_ZMMpeg2TransportMux>, nullptr,
     &kFilters[3]},
    {u"Flash FLV Multiplexer", &CLSID_ZMFlvMux, CreateMux<&CLSID_ZMFlvMux>, nullptr, &kFilters[4]},
    {u"MXF Multiplexer", &CLSID_ZMMxfMux, CreateMux<&CLSID_ZMMxfMux>, nullptr, &kFilters[5]},
    {u"MKV Multiplexer", &CLSID_ZMMkvMux, CreateMux<&CLSID_ZMMkvMux>, nullptr, &kFilters[6]},
    {u"OGG Multiplexer", &CLSID_ZMOggMux, CreateMux<&CLSID_ZMOggMux>, nullptr, &kFilters[7]},
    {u"Vorn Network Multiplexer", &CLSID_ZMNetworkMux, CreateMux<&CLSID_ZMNetworkMux>, nullptr, &kFilters[8]},
    {u"DVD Image Sink", &CLSID_ZMDvdImageSink, CreateSink<&CLSID_ZMDvdImageSink>, nullptr, &kFilters[9]},
    {u"DVR Sink", &CLSID_ZMDvrSink, CreateSink<&CLSID_ZMDvrSink>, nullptr, &kFilters[10]},
};
// The base classes read the table's length from here, so it is computed and follows added rows.
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

// Hands over to the base classes, which keep the module's instance handle; registration needs it
// to find the module's path.
extern "C" BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(hinst, reason, reserved);
}
