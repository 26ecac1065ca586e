// The built-in table of preferred-filter slots and the tests over it that steer intelligent
// connect (the builder's own side is in graph_builder.h, section "Preferred filters").
#pragma once

#include <streams.h>

constexpr int kPreferredFilterSlotCount = 23;
// Slot ranges: video decoders, audio decoders, demultiplexers.
constexpr int kFirstVideoSlot = 1, kLastVideoSlot = 9;
constexpr int kFirstAudioSlot = 10, kLastAudioSlot = 14;
constexpr int kFirstDemuxSlot = 15, kLastDemuxSlot = 22;

// The three key values of the slots (compared without regard to case).
constexpr const char16_t* kPreferredVornDefault = u"vorn default";
constexpr const char16_t* kPreferredDontCare = u"don't care";
constexpr const char16_t* kPreferredDontCare2 = u"don\u2019t care";

// The slot's name ("H264Decompressor") and built-in default display name (null without one).
const char16_t* PreferredSlotName(int slot);
const char16_t* PreferredSlotDefault(int slot);

// The first slot 1..22 listing exactly this pair; -1 when none or either type is absent.
int FindPreferredFilterSlot(const GUID* pMajor, const GUID* pSubtype);
// S_OK when slot 1..22 lists the media type's pair, else S_FALSE.
HRESULT SlotHasMediaType(int slot, const AM_MEDIA_TYPE* pmt);
// S_OK when the registration has an output pin and a non-output pin with a type of the slot.
HRESULT FilterDataHasMediaType(int slot, const REGFILTER2* prf2);
// The moniker's "FilterData" parsed into one task-memory block (CoTaskMemFree).
HRESULT ReadFilterData(IMoniker* pMoniker, REGFILTER2** pprf2);
// FilterDataHasMediaType over the moniker's registration; a failure when it cannot be read.
HRESULT FilterMatchesPreferredSlot(int slot, IMoniker* pMoniker);
