// Whether a writer can state an audio encoder's delay: the samples a decoder puts before the
// first source sample (LAME's delay and the decoder's own), which a writer that states it (an
// MP3 file's info frame) lets players leave out. An input pin of a writer answers
// IZrEncoderDelay; an encoder looks for it on the pins downstream of its output, and where the
// writer cannot state the delay it leaves as many source samples out at the start instead, so
// that the decoded sound still starts at the stream's start. A pin without it states the delay
// or passes the stream on.
#pragma once

#include <strmif.h>

ZR_INTERFACE(IZrEncoderDelay, "B662A959-776A-4A19-85EB-EC9023B93DEC") : public IUnknown {
  // S_OK when the writer states the delay of the stream it takes on this pin, S_FALSE when the
  // stream it writes has no place for it.
  STDMETHOD(StatesEncoderDelay)() PURE;
};
