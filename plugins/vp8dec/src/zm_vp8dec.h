// The VP8 decoder filter's identifiers: its class, its About page and its scripting interface.
#pragma once

#include <oaidl.h>
#include <streams.h>

// {D2660AC1-C95D-4CCB-84D7-26908947F71E}
DEFINE_GUID(CLSID_ZMVP8Decoder, 0xD2660AC1, 0xC95D, 0x4CCB, 0x84, 0xD7, 0x26, 0x90, 0x89, 0x47, 0xF7, 0x1E);
// The About page: {8DEF4390-2745-4F61-B970-804226923EDE}
DEFINE_GUID(CLSID_ZMVP8DecoderAbout, 0x8DEF4390, 0x2745, 0x4F61, 0xB9, 0x70, 0x80, 0x42, 0x26, 0x92, 0x3E, 0xDE);

// The filter's scripting interface: IDispatch only.
ZR_INTERFACE(IZMVP8Decoder, "A1F9F6D2-AA13-400A-9ACE-3B09BC77C04C") : public IDispatch {};
