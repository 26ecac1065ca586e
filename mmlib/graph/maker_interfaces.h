// Interfaces of the makers' encoder and multiplexer filters that the graph builder reads bit
// rates and output sizes from. The filters live outside the library; only the queries the
// builder makes are relied on.
#pragma once

#include <strmif.h>

// Encoder control (first choice): the MPEG-2 video encoder's layout up to the queries used.
ZR_INTERFACE(IZREncoderControl, "E2B7DF68-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(get_VideoType)(LONG * v) PURE;
  STDMETHOD(put_VideoType)(LONG v) PURE;
  STDMETHOD(put_Profile)(LONG v) PURE;
  STDMETHOD(put_Level)(LONG v) PURE;
  // Frame-rate index 0..7 (see the frame durations in graph_bitrates.cpp).
  STDMETHOD(get_FrameRate)(LONG * v) PURE;
  STDMETHOD(put_FrameRate)(LONG v) PURE;
  STDMETHOD(get_RateControl)(LONG * v) PURE;
  STDMETHOD(put_RateControl)(LONG v) PURE;
  // Bits per second.
  STDMETHOD(get_BitRate)(LONG * v) PURE;
  STDMETHOD(put_BitRate)(LONG v) PURE;
  // Frames per group of pictures.
  STDMETHOD(get_IFrames)(LONG * v) PURE;
};

// Encoder control (second choice): the same three queries.
ZR_INTERFACE(IZREncoderControl2, "E2B7DCC9-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(get_BitRate)(LONG * v) PURE;
  STDMETHOD(get_FrameRate)(LONG * v) PURE;
  STDMETHOD(get_IFrames)(LONG * v) PURE;
};

// A multiplexer that writes packs: its presence downstream adds pack overhead; it counts the
// bytes written.
ZR_INTERFACE(IZRMuxOutput, "E2B7DDD1-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  // The bytes written as a high and an (unsigned) low 32-bit half.
  STDMETHOD(GetOutputSize)(LONG * high, LONG * low) PURE;
};

// A filter's total output bit rate.
ZR_INTERFACE(IZRBitRate, "E2B7DF80-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  // Bits per second as the result.
  STDMETHOD_(LONG, GetBitRate)() PURE;
};
