// CMpeg2Tuner ("Mpeg2 Tuner"): the library's transform filter behind a digital receiver's
// transport stream. It passes on the packets of up to four PIDs (the program being watched or
// recorded) and reads the stream's PAT and PMTs into a list of programs, which the TV tuner lists
// as sub-channels. Made in process through CreateMpeg2Tuner; its class is not registered.
//
// The program queries hand out copies of the records, read under the section reader's lock, so a
// re-tune on the streaming thread cannot free a record a caller is reading.
#pragma once

#include <streams.h>

#include "capture/transport_section_reader.h"

DEFINE_GUID(CLSID_zrmmMpeg2Tuner, 0xE2B7DF7E, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);

// The filter's control interface (also answered by its output pin).
ZR_INTERFACE(IzrmmTransportPidFilter, "E2B7DF7F-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  // The PID joins the list that the next start of streaming passes on; always S_OK.
  STDMETHOD(AddPid)(ULONG pid) PURE;
  STDMETHOD(ClearPids)() PURE;
  // Empties the PID list and starts reading the program tables again; returns when that scan has
  // read all its tables or after 1000 ms.
  STDMETHOD_(void, Rescan)() PURE;
  // A copy of the program with that number; FALSE when there is none.
  STDMETHOD_(BOOL, FindProgram)(LONG programNumber, TransportProgram * program) PURE;
  STDMETHOD_(BOOL, HasProgram)(LONG programNumber) PURE;
  // 0 while a table is still pending.
  STDMETHOD_(LONG, GetProgramCount)() PURE;
  // A copy of the program at the index; FALSE when the index is not below the count.
  STDMETHOD_(BOOL, GetProgram)(LONG index, TransportProgram * program) PURE;
  STDMETHOD_(void, DumpPrograms)() PURE;
};

// The graph event the filter posts when a scan has read all its tables (parameters 0, 0).
inline constexpr LONG kTransportScanCompleteEvent = 0xC000;

// Makes the filter (no reference); E_OUTOFMEMORY through phr when it cannot be allocated.
CUnknown* WINAPI CreateMpeg2Tuner(LPUNKNOWN outer, HRESULT* phr);
