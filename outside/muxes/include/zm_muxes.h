// The multiplexers and sinks module (ZMMux): class identifiers, the byte-stream subtypes they
// write and the ISO multiplexer's settings interface.
//
// Multiplexers (audio and video inputs, one byte-stream output for a file writer or sink):
//   ISO                 CLSID_ZMIsoMux           MP4 family, see IZMIsoMux; H.264, MPEG-4, H.263
//                                                video, AAC and AMR-NB audio
//   MPEG-1 System       CLSID_ZMMpeg1SystemMux   MPEG-1/2 video, MPEG audio layers 1-3
//   MPEG-2 Program      CLSID_ZMMpeg2ProgramMux  MPEG-1/2, H.264, MPEG-4 video; MPEG audio, AC-3
//                                                (DVD-Video packs with navigation packs when
//                                                its output goes into the DVD Image sink)
//   MPEG-2 Transport    CLSID_ZMMpeg2TransportMux MPEG-1/2, H.264, HEVC, MPEG-4 video; MPEG
//                                                audio, AAC, AC-3
//   Flash FLV           CLSID_ZMFlvMux           Sorenson H.263 (FLV1), H.264 video; MP3, AAC,
//                                                16-bit PCM audio
//   MXF                 CLSID_ZMMxfMux           MPEG-2 and DV video; 16/24-bit PCM at 48 kHz
//   MKV                 CLSID_ZMMkvMux           Matroska: the video and audio codecs Matroska
//                                                holds (see the module's table)
//   OGG                 CLSID_ZMOggMux           Theora, VP8 video; Vorbis, Opus, FLAC, Speex
//   Vorn Network        CLSID_ZMNetworkMux       a live Matroska stream written front to back,
//                                                never seeking (for network sinks); any codec
//                                                Matroska holds
// Each refuses other streams at connection with VFW_E_TYPE_NOT_ACCEPTED.
//
// Sinks (IFileSinkFilter, one byte-stream input):
//   DVD Image           CLSID_ZMDvdImageSink     an MPEG-2 program stream in DVD-Video packs,
//                                                written to the named file
//   DVR                 CLSID_ZMDvrSink          a recording: MPEG-2 program or transport
//                                                streams, or any byte stream, written to the
//                                                named file
// A write that fails (a full disk) ends the run with EC_ERRORABORT and the failure's HRESULT.
#pragma once

#include <strmif.h>

DEFINE_GUID(CLSID_ZMIsoMux, 0x990d1978, 0xe48d, 0x43af, 0xb1, 0x2d, 0x24, 0xa7, 0x45, 0x6e, 0xc8, 0x9f);
DEFINE_GUID(CLSID_ZMMpeg1SystemMux, 0xe2b7ddf8, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);
DEFINE_GUID(CLSID_ZMMpeg2ProgramMux, 0xe2b7ddf9, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);
DEFINE_GUID(CLSID_ZMMpeg2TransportMux, 0xe2b7df2f, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);
DEFINE_GUID(CLSID_ZMFlvMux, 0xe2b7df48, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);
DEFINE_GUID(CLSID_ZMMxfMux, 0x79d4f041, 0x6c1d, 0x415d, 0xbb, 0xc7, 0xc3, 0x0c, 0xdb, 0xde, 0x93, 0xdc);
DEFINE_GUID(CLSID_ZMMkvMux, 0x0b38484f, 0xf07f, 0x49cf, 0xb2, 0x37, 0x0e, 0x17, 0xe9, 0xdf, 0x2f, 0xde);
DEFINE_GUID(CLSID_ZMOggMux, 0x401ec232, 0x70fb, 0x443b, 0x88, 0x06, 0x24, 0xb6, 0x52, 0xdb, 0x1f, 0xb2);
DEFINE_GUID(CLSID_ZMNetworkMux, 0xe2b7de01, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);
DEFINE_GUID(CLSID_ZMDvdImageSink, 0xe2b7ddcf, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);
DEFINE_GUID(CLSID_ZMDvrSink, 0xe2b7dde5, 0x38c5, 0x11d5, 0x91, 0xf6, 0x00, 0x10, 0x4b, 0xdb, 0x8f, 0xf9);

// Output subtypes (MEDIATYPE_Stream) of the muxes that have no standard one (MPEG-1 System,
// MPEG-2 Program and Transport use MEDIASUBTYPE_MPEG1System, _MPEG2_PROGRAM, _MPEG2_TRANSPORT).
DEFINE_GUID(MEDIASUBTYPE_ZMIso, 0x4c49534f, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
DEFINE_GUID(MEDIASUBTYPE_ZMFlv, 0x564c464c, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
DEFINE_GUID(MEDIASUBTYPE_ZMMxf, 0x1a537913, 0xd36b, 0x4b22, 0xbe, 0x06, 0x50, 0xeb, 0xa7, 0x92, 0x4a, 0x21);
DEFINE_GUID(MEDIASUBTYPE_ZMMkv, 0x49952f4c, 0x3edc, 0x4a9b, 0x89, 0x06, 0x1d, 0xe0, 0x2a, 0x3d, 0x4b, 0xc2);
DEFINE_GUID(MEDIASUBTYPE_ZMOgg, 0xd2855fa9, 0x61a7, 0x4db0, 0xb9, 0x79, 0x71, 0xf2, 0x97, 0xc1, 0x7a, 0x04);
DEFINE_GUID(MEDIASUBTYPE_ZMNetwork, 0x8256426b, 0x28bf, 0x4ebd, 0x8e, 0xf4, 0x30, 0x69, 0x13, 0x87, 0x5f, 0x34);

// The ISO multiplexer's modes (put_SettingA): the brand of the file written.
//   0  MP4 (isom)             the default
//   1  3GP (3gp4)
//   2  3G2 (3g2a)
//   3  MP4 for portable players (M4V brand), the mode the converter sets for its devices
//   4  F4V (Flash)
//   5  QuickTime MOV
// A stream the brand cannot hold (H.263 or AMR-NB in modes 0, 3 and 4) makes the file 3GP.
// Every mode writes the movie header before the media data (moov first), so that players can
// start while downloading, whenever the file writer downstream can be read back (the file
// writer can); the title, when set, goes into the file's metadata ("title").
enum ZMIsoMode { ZMIso_MP4 = 0, ZMIso_3GP = 1, ZMIso_3G2 = 2, ZMIso_Device = 3, ZMIso_F4V = 4, ZMIso_MOV = 5 };

// Settings take effect when the filter next leaves Stopped.
ZR_INTERFACE(IZMIsoMux, "E2B7DF69-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  // The title; null or "" for none.
  STDMETHOD(put_Title)(BSTR title) PURE;
  // A mode above; E_INVALIDARG for others.
  STDMETHOD(put_SettingA)(LONG mode) PURE;
};
