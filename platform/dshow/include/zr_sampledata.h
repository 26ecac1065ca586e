// Side data of media samples: what a splitter knows of a packet besides its bytes, carried with
// the sample to the filter that decodes it. Samples of the base classes' allocators answer
// IZrSampleSideData; their side data is cleared when they go back to their allocator.
#pragma once

#include <strmif.h>

ZR_INTERFACE(IZrSampleSideData, "D0D95308-E347-4C32-B600-DE6C4F32BAA1") : public IUnknown {
  // Sets the data of one kind, replacing what the sample had of it; size 0 removes it.
  STDMETHOD(SetSideData)(REFGUID kind, const BYTE* data, DWORD size) PURE;
  // The data of one kind, valid while the sample is held and unchanged; S_FALSE (null, 0) when
  // the sample has none of it.
  STDMETHOD(GetSideData)(REFGUID kind, const BYTE** data, DWORD* size) PURE;
};

// Decoded audio samples to leave out of a packet's: a 32-bit little-endian count at its start
// (the encoder's delay), another at its end (the encoder's padding), then a byte of reason for
// each (the layout of FFmpeg's skip-samples packet side data).
DEFINE_GUID(ZR_SIDEDATA_SkipSamples, 0x7c77c682, 0x3fd2, 0x470c, 0x88, 0x6b, 0x9b, 0x3d, 0x3d, 0xc2, 0x54, 0xa8);
