// The dual interfaces and class identifiers of the capture format collections: audio formats,
// frame sizes, video subtypes and video formats (subtype and size) of a capture pin.
#pragma once

#include <oaidl.h>

// Declares the automation contract of the format collections, in pairs of a collection and its
// entry. A client gets an index from Find or get_Selection and passes it to Item or put_Selection;
// an entry can also select itself through put_Selected. Indexes start at 0, and -1 stands for no
// entry. The interfaces are COM vtables, so reordering or inserting methods breaks clients that
// are already built. DEFINE_GUID only declares these names unless INITGUID is in force, so one
// source file has to supply the definitions.
DEFINE_GUID(CLSID_zrmmAudioFormats, 0x00171079, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmAudioFormat, 0x00171078, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmCaptureSizes, 0x00171038, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmCaptureSize, 0x00171037, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmCaptureSubTypes, 0x00171072, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmCaptureSubType, 0x00171071, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmVideoFormats, 0x00171088, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmVideoFormat, 0x00171087, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// The three values together identify an entry; they are read-only, and only the selection can be
// put.
ZR_INTERFACE(IzrmmAudioFormat, "0017107A-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
  STDMETHOD(get_SampleFrequency)(LONG * pValue) PURE;
  STDMETHOD(get_BitsPerSample)(LONG * pValue) PURE;
  STDMETHOD(get_Channels)(LONG * pValue) PURE;
};

// Find needs an exact match of all three values and gives -1, not an error, when there is none.
ZR_INTERFACE(IzrmmAudioFormats, "0017107B-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmAudioFormat * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(LONG freq, LONG bits, LONG channels, LONG * pIndex) PURE;
};

// Selecting a size goes through the collection that holds the entry, so an entry removed from its
// collection can no longer be selected.
ZR_INTERFACE(IzrmmCaptureSize, "00171039-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
  STDMETHOD(get_Width)(LONG * pValue) PURE;
  STDMETHOD(get_Height)(LONG * pValue) PURE;
};

// Item hands out a reference that the caller has to release.
ZR_INTERFACE(IzrmmCaptureSizes, "0017103A-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmCaptureSize * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(LONG width, LONG height, LONG * pIndex) PURE;
};

// get_Name gives the GUID as text, the form that Find of the collection takes; the friendly name
// is for display.
ZR_INTERFACE(IzrmmCaptureSubType, "00171073-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * pName) PURE;
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
};

// Find fails when the name cannot be read as a GUID, but gives -1 for a valid GUID that is not
// listed.
ZR_INTERFACE(IzrmmCaptureSubTypes, "00171074-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmCaptureSubType * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
};

// Compression and bit count come from the bitmap header in the entry's media type, so they fail
// for a type without one.
ZR_INTERFACE(IzrmmVideoFormat, "00171089-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
  STDMETHOD(get_SubTypeName)(BSTR * pName) PURE;
  STDMETHOD(get_SubTypeFriendlyName)(BSTR * pName) PURE;
  STDMETHOD(get_Width)(LONG * pValue) PURE;
  STDMETHOD(get_Height)(LONG * pValue) PURE;
  STDMETHOD(get_Compression)(LONG * pValue) PURE;
  STDMETHOD(get_BitCount)(LONG * pValue) PURE;
};

// The same size can occur once per subtype, so Find needs the subtype as well.
ZR_INTERFACE(IzrmmVideoFormats, "0017108A-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmVideoFormat * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(BSTR subType, LONG width, LONG height, LONG * pIndex) PURE;
};
