// The dual interfaces, enumerations and class identifiers of the library's device moniker
// collections (capture devices, renderers, target devices, compressors, processors) and the
// private item interface IzrmmMonikerItem.
#pragma once

#include <oaidl.h>
#include <strmif.h>

// ---- enumerations (type library) ----

enum zrmmProcessorType : LONG {
  // The numbers are written out because moniker_typeinfo.cpp repeats them as literals in
  // kProcessorType, and scripts compare against them; a change must be made in both places. Audio
  // and video do not alternate in a fixed order: Internal_Video is 0 and Internal_Audio 1, but
  // External_Audio is 2 and External_Video 3, so a type cannot be worked out by adding one.
  zrmmProcessorType_Internal_Video = 0,
  zrmmProcessorType_Internal_Audio = 1,
  zrmmProcessorType_External_Audio = 2,
  zrmmProcessorType_External_Video = 3,
  zrmmProcessorType_Vorn_Video = 4,
  zrmmProcessorType_Vorn_Audio = 5,
};

// kReliability enters the same four numbers into the type library by hand, so the two lists must
// change together. A zeroed variable reads as Unusable.
enum zrmmCompressor_Reliability : LONG {
  zrmmCompressor_Reliability_Unusable = 0,
  zrmmCompressor_Reliability_Unstable = 1,
  zrmmCompressor_Reliability_Unverified = 2,
  zrmmCompressor_Reliability_Stable = 3,
};

// HasDialog and ShowDialog take the dialog as a plain LONG, so callers pass this value without the
// compiler checking it.
enum zrmmProcessor_Dlg : LONG {
  zrmmProcessor_Dlg_Properties = 0,
};

// ---- items ----

ZR_INTERFACE(IzrmmDevice, "00171005-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * pName) PURE;
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
};

// Declares the same four functions in the same order as IzrmmDevice, which is what lets the
// ItemType template describe both. Binary clients call by vtable slot, so functions must not be
// reordered or inserted.
ZR_INTERFACE(IzrmmRenderer, "0017102D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * pName) PURE;
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
};

ZR_INTERFACE(IzrmmTargetDevice, "00171045-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * pName) PURE;
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
};

// Base of IzrmmCompressor: its functions fill the slots ahead of get_Reliability, so adding one
// here would shift that slot for clients already built.
ZR_INTERFACE(IzrmmCompressor1, "00171003-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * pName) PURE;
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
};

// Extends the first version by inheritance under a new identifier, so a pointer to it also serves
// callers that know only IzrmmCompressor1.
ZR_INTERFACE(IzrmmCompressor, "00171095-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCompressor1 {
  STDMETHOD(get_Reliability)(zrmmCompressor_Reliability * pValue) PURE;
};

// Processors have no Selected property, unlike the other items, so they cannot be described by the
// ItemType template. The window handle travels as a LONG because automation has no handle type.
ZR_INTERFACE(IzrmmProcessor1, "00171007-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_FriendlyName)(BSTR * pName) PURE;
  STDMETHOD(HasDialog)(LONG dialog, VARIANT_BOOL * pHas) PURE;
  STDMETHOD(ShowDialog)(LONG dialog, LONG hWnd) PURE;
};

ZR_INTERFACE(IzrmmProcessor, "00171075-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmProcessor1 {
  STDMETHOD(get_Type)(zrmmProcessorType * pType) PURE;
};

// ---- collections ----

ZR_INTERFACE(IzrmmDevices, "00171006-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmDevice * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
  STDMETHOD(Refresh)() PURE;
};

ZR_INTERFACE(IzrmmRenderers, "0017102E-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmRenderer * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
  STDMETHOD(Refresh)() PURE;
};

ZR_INTERFACE(IzrmmTargetDevices, "00171046-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmTargetDevice * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
  STDMETHOD(Refresh)() PURE;
};

// Although this is the older collection interface, Item hands out the newer IzrmmCompressor, so
// Reliability is reachable from either version.
ZR_INTERFACE(IzrmmCompressors1, "00171004-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmCompressor * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
  STDMETHOD(Refresh)() PURE;
};

// Adds no function; it only gives the collection a second identifier, and the collection test
// expects QueryInterface and the error support to accept both.
ZR_INTERFACE(IzrmmCompressors, "00171096-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmCompressors1 {};

// Has no Selection, and in exchange lets the caller edit the list. For Add the collection test
// expects -1 to append, an index equal to the count to append too, and anything beyond it to give
// DISP_E_BADINDEX.
ZR_INTERFACE(IzrmmProcessors1, "00171008-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmProcessor * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
  STDMETHOD(Refresh)() PURE;
  STDMETHOD(Remove)(LONG index) PURE;
  STDMETHOD(Add)(IzrmmProcessor * pItem, LONG index) PURE;
  STDMETHOD(RemoveAll)() PURE;
};

// Only VARIANT_TRUE (-1) registers; the collection test expects a flag of 1 to unregister.
ZR_INTERFACE(IzrmmProcessors, "001710BC-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmProcessors1 {
  STDMETHOD(RegisterExternalProcessor)(BSTR name, VARIANT_BOOL fRegister) PURE;
};

// The items' private face inside the library: values returned directly, nothing copied.
ZR_INTERFACE(IzrmmMonikerItem, "E3BBF9E3-014A-44C0-8E4E-B3C67B2A95BC") : public IUnknown {
  // The stored friendly name (owned by the item; null when there is none).
  virtual BSTR STDMETHODCALLTYPE GetStoredName() PURE;
  virtual LONG STDMETHODCALLTYPE GetItemType() PURE;
};

// ---- coclasses (not creatable by clients; the error source of their objects) ----

inline constexpr CLSID CLSID_zrmmDevices = zr::detail::ParseGuid("00171022-B1BA-11CE-ABC6-F5B2E79D9E3F");
inline constexpr CLSID CLSID_zrmmRenderers = zr::detail::ParseGuid("00171030-B1BA-11CE-ABC6-F5B2E79D9E3F");
inline constexpr CLSID CLSID_zrmmTargetDevices = zr::detail::ParseGuid("00171048-B1BA-11CE-ABC6-F5B2E79D9E3F");
inline constexpr CLSID CLSID_zrmmCompressors = zr::detail::ParseGuid("0017101E-B1BA-11CE-ABC6-F5B2E79D9E3F");
inline constexpr CLSID CLSID_zrmmProcessors = zr::detail::ParseGuid("00171028-B1BA-11CE-ABC6-F5B2E79D9E3F");
// The identifiers from here on belong to single items, those above to the collections.
inline constexpr CLSID CLSID_zrmmDevice = zr::detail::ParseGuid("00171021-B1BA-11CE-ABC6-F5B2E79D9E3F");
inline constexpr CLSID CLSID_zrmmRenderer = zr::detail::ParseGuid("0017102F-B1BA-11CE-ABC6-F5B2E79D9E3F");
inline constexpr CLSID CLSID_zrmmTargetDevice = zr::detail::ParseGuid("00171047-B1BA-11CE-ABC6-F5B2E79D9E3F");
inline constexpr CLSID CLSID_zrmmCompressor = zr::detail::ParseGuid("0017101D-B1BA-11CE-ABC6-F5B2E79D9E3F");
inline constexpr CLSID CLSID_zrmmProcessor = zr::detail::ParseGuid("00171027-B1BA-11CE-ABC6-F5B2E79D9E3F");

// ---- categories ----

// The makers' processor categories (their external processors are registered in
// DMOCATEGORY_VIDEO_EFFECT and DMOCATEGORY_AUDIO_EFFECT).
inline constexpr GUID CLSID_VornVideoProcessorCategory = zr::detail::ParseGuid("E526D606-22E7-494C-B81E-AC0A94BFE603");
inline constexpr GUID CLSID_VornAudioProcessorCategory = zr::detail::ParseGuid("5FFE757A-509A-477E-A1F1-68812010A6DD");

// Media filter bits of a category entry.
enum : DWORD {
  // Interleaved output counts as video: the collection test expects a capture filter with that
  // type to be kept.
  MONIKER_MEDIA_VIDEO = 1,       // keep filters with video output
  // One pin offering both video and audio is enough to fail this test; "AV Card" in the collection
  // test is left out for that reason.
  MONIKER_MEDIA_AUDIO_ONLY = 2,  // keep filters with audio-only output
  // Not limited to output pins: the collection test also keeps filters with two stream-typed input
  // pins, but drops one whose two inputs have different major types.
  MONIKER_MEDIA_STREAM = 4,      // keep filters with stream output
};

// One filter category a collection enumerates (24 bytes); GUID_NULL ends a list.
struct MonikerCategoryEntry {
  // A list carries no count, so the array given to SetCategories must end with an entry whose
  // category is GUID_NULL.
  GUID category;
  LONG type;          // given to every item found through the entry (processors: zrmmProcessorType)
  DWORD mediaFilter;  // MONIKER_MEDIA_* or 0 (no test)
};
// 16 bytes of GUID and two 4-byte fields give 24 without padding.
static_assert(sizeof(MonikerCategoryEntry) == 24);
