// Stream blocks: a COM stream inside an archive, written as an 8-byte little-endian length and
// the stream's bytes. Every failing HRESULT throws CZRHRFailedException with it.
#pragma once

#include <afx.h>
#include <ole2.h>

// A new, empty stream on movable global memory, freed with the stream. The caller releases it.
IStream* CreateMemoryStream();

void SeekToBegin(IStream* stream);
// Seeks to the end and returns the new position.
ULONGLONG GetStreamSize(IStream* stream);

// The length, then (when not 0) the stream's bytes from its start. A read that delivers fewer
// bytes, or a stream of 4 GiB or more, throws with E_FAIL.
void WriteStreamToArchive(CArchive& ar, IStream* stream);
// Null for a block of length 0; otherwise a new memory stream with the bytes, rewound (the
// caller releases it). A length beyond the bytes left, or data that end early, throw the
// archive's end-of-file exception.
IStream* ReadStreamFromArchive(CArchive& ar);
