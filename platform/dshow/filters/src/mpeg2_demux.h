// The MPEG-2 Demultiplexer (CLSID_MPEG2Demultiplexer) for transport streams pushed into its
// input (MEDIATYPE_Stream, MPEG-2 or BDA transport). Output pins are made by the client with
// IMpeg2Demultiplexer; each maps packet identifiers with IMPEG2PIDMap and delivers, per PID, the
// whole packets, their payloads, the PSI sections or the elementary stream of the PES packets
// (time-stamped from their PTS) through a queue and thread of its own.
//
// In a BDA graph (input subtype KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT) the filter makes its
// default pins when the input connects and it has no output pin yet:
//   "Video"  MPEG-2 video (MPEG2VIDEOINFO, 720x480), no PID until a programme is chosen
//   "Audio"  MPEG audio (WAVEFORMATEX, 48 kHz stereo), no PID until a programme is chosen
//   "PSI"    MPEG-2 sections of PIDs 0x0000 (PAT) and 0x0001 (CAT)
//   "PSIP"   MPEG-2 sections of PIDs 0x1FFB (ATSC base) and 0x0010..0x0012, 0x0014 (DVB)
// A client whose programme carries another codec sets the pin's type (SetOutputPinMediaType) or
// makes a pin of its own. A transport stream from a file (MEDIASUBTYPE_MPEG2_TRANSPORT) gets no
// default pins.
#pragma once

#include <streams.h>

namespace zrdemux {

HRESULT CreateMpeg2Demultiplexer(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace zrdemux
