// The library's target formats: which multiplexer, sink, AV multiplexer and fixed compressors
// turn the converted streams into a target. Every conversion and capture object owns one
// collection (CzrmmTargetFormats) holding the 34 built-in formats, and may add formats of its
// own; the selected format makes the target filters when the owner sets up its target, and can
// keep them in a per-collection cache (CTargetCacheEntry) so that they are made once.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

class CGraphBuilder;
class CzrmmTargetFormat;
class CzrmmTargetFormats;

// ---- enumerations (type library) ----

enum zrmmConvert_TargetFormat : LONG {
  zrmmConvert_TargetFormat_Avi = 0,
  zrmmConvert_TargetFormat_Asf = 1,
  zrmmConvert_TargetFormat_WMV = 1,
  zrmmConvert_TargetFormat_WAVE = 2,
  zrmmConvert_TargetFormat_MPEG1Audio = 3,
  zrmmConvert_TargetFormat_DICOM = 4,
  zrmmConvert_TargetFormat_dvsd = 5,
  zrmmConvert_TargetFormat_MP3 = 6,
  zrmmConvert_TargetFormat_dvsd_Avi = 7,
  zrmmConvert_TargetFormat_Asf_Compressor_Mux = 8,
  zrmmConvert_TargetFormat_WMV_Mux = 8,
  zrmmConvert_TargetFormat_Asf_Mux = 9,
  zrmmConvert_TargetFormat_Still_Image = 10,
  zrmmConvert_TargetFormat_Stream = 11,
  zrmmConvert_TargetFormat_OGG = 12,
  zrmmConvert_TargetFormat_dvsd_OGG = 13,
  zrmmConvert_TargetFormat_MPEG1System = 14,
  zrmmConvert_TargetFormat_MPEG2_PROGRAM = 15,
  zrmmConvert_TargetFormat_MP3_Vorn = 16,
  zrmmConvert_TargetFormat_DVD = 17,
  zrmmConvert_TargetFormat_NET = 18,
  zrmmConvert_TargetFormat_MPEG2_DICOM = 19,
  zrmmConvert_TargetFormat_ISO = 20,
  zrmmConvert_TargetFormat_MP3_LAME = 21,
  zrmmConvert_TargetFormat_MP3_DEFAULT = 22,
  zrmmConvert_TargetFormat_MPEG2_TRANSPORT = 23,
  zrmmConvert_TargetFormat_FLV = 24,
  zrmmConvert_TargetFormat_FLV_H263 = 25,
  zrmmConvert_TargetFormat_FLV_H264 = 26,
  zrmmConvert_TargetFormat_DVR_PROGRAM = 27,
  zrmmConvert_TargetFormat_DVR_TRANSPORT = 28,
  zrmmConvert_TargetFormat_DVR = 29,
  zrmmConvert_TargetFormat_MXF = 30,
  zrmmConvert_TargetFormat_dvsd_MXF = 31,
  zrmmConvert_TargetFormat_MKV = 32,
  zrmmConvert_TargetFormat_FLV_H264_2 = 33,
};

enum zrmmTargetFormat_Stream : LONG {
  zrmmTargetFormat_Stream_Audio = 1,
  zrmmTargetFormat_Stream_Video = 2,
  zrmmTargetFormat_Stream_CC = 4,
  zrmmTargetFormat_Stream_Midi = 8,
  zrmmTargetFormat_Stream_Other = 16,
  zrmmTargetFormat_Stream_KLV = 32,
};

enum zrmmTargetFormat_Compressor : LONG {
  zrmmTargetFormat_Compressor_Invalid = 0,
  zrmmTargetFormat_Compressor_Indeterminate = 1,
  zrmmTargetFormat_Compressor_Valid = 2,
};

enum zrmmTargetFormat_Object : LONG {
  zrmmTargetFormat_Object_Mux = 0,
  zrmmTargetFormat_Object_Sink = 1,
  zrmmTargetFormat_Object_VideoCompressor = 2,
  zrmmTargetFormat_Object_AudioCompressor = 3,
  zrmmTargetFormat_Object_AVMux = 4,
};

// Number of built-in formats.
constexpr LONG kBuiltInTargetFormats = 34;

// ---- class identifiers ----

DEFINE_GUID(CLSID_zrmmTargetFormats, 0x00171042, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);
DEFINE_GUID(CLSID_zrmmTargetFormat, 0x00171041, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// ---- interfaces ----

ZR_INTERFACE(IzrmmTargetFormat1, "00171043-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Name)(BSTR * pName) PURE;
  STDMETHOD(get_Selected)(VARIANT_BOOL * pSelected) PURE;
  STDMETHOD(put_Selected)(VARIANT_BOOL selected) PURE;
  STDMETHOD(get_Mux)(BSTR * pValue) PURE;
  STDMETHOD(put_Mux)(BSTR value) PURE;
  STDMETHOD(get_Sink)(BSTR * pValue) PURE;
  STDMETHOD(put_Sink)(BSTR value) PURE;
  STDMETHOD(get_SinkSubType)(BSTR * pValue) PURE;
  STDMETHOD(put_SinkSubType)(BSTR value) PURE;
  STDMETHOD(get_ReadOnly)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(get_AudioCompressor)(BSTR * pValue) PURE;
  STDMETHOD(put_AudioCompressor)(BSTR value) PURE;
  STDMETHOD(get_VideoCompressor)(BSTR * pValue) PURE;
  STDMETHOD(put_VideoCompressor)(BSTR value) PURE;
  STDMETHOD(get_AVMux)(BSTR * pValue) PURE;
  STDMETHOD(put_AVMux)(BSTR value) PURE;
};

ZR_INTERFACE(IzrmmTargetFormat2, "00171093-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmTargetFormat1 {
  STDMETHOD(get_Streams)(LONG * pValue) PURE;
  STDMETHOD(put_Streams)(LONG value) PURE;
  STDMETHOD(IsValidCompressor)(BSTR name, LONG * pResult) PURE;
  STDMETHOD(get_RecommendedAudioCompressor)(BSTR * pValue) PURE;
  STDMETHOD(get_RecommendedVideoCompressor)(BSTR * pValue) PURE;
};

ZR_INTERFACE(IzrmmTargetFormat, "0017109B-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmTargetFormat2 {
  STDMETHOD(get_UseFilterCache)(VARIANT_BOOL * pValue) PURE;
  STDMETHOD(put_UseFilterCache)(VARIANT_BOOL value) PURE;
  STDMETHOD(GetCacheObject)(LONG objType, IUnknown * *ppObject) PURE;
  STDMETHOD(GetCacheObjectDispatch)(LONG objType, IDispatch * *ppObject) PURE;
  STDMETHOD(HasCacheDialog)(LONG dialog, VARIANT_BOOL * pHas) PURE;
  STDMETHOD(ShowCacheDialog)(LONG dialog, LONG hWnd) PURE;
};

ZR_INTERFACE(IzrmmTargetFormats1, "00171044-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Count)(LONG * pCount) PURE;
  STDMETHOD(Item)(LONG index, IzrmmTargetFormat * *ppItem) PURE;
  STDMETHOD(get__NewEnum)(IUnknown * *ppEnum) PURE;
  STDMETHOD(get_Selection)(LONG * pIndex) PURE;
  STDMETHOD(put_Selection)(LONG index) PURE;
  STDMETHOD(Find)(BSTR name, LONG * pIndex) PURE;
  STDMETHOD(Remove)(LONG index) PURE;
  STDMETHOD(Add)(BSTR name, LONG index) PURE;
  STDMETHOD(RemoveAll)() PURE;
};

ZR_INTERFACE(IzrmmTargetFormats2, "00171094-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmTargetFormats1{};

ZR_INTERFACE(IzrmmTargetFormats, "0017109C-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmTargetFormats2{};

// ---- owner callbacks ----

// The conversion or capture object that owns a collection: asked before the selection changes
// (a failure vetoes the change) and told afterwards.
class CzrmmTargetFormatsContainer {
 public:
  virtual HRESULT OnSelectionChanging(CzrmmTargetFormats*, CzrmmTargetFormat*) { return S_OK; }
  virtual HRESULT OnSelectionChanged(CzrmmTargetFormats*, CzrmmTargetFormat*) { return S_OK; }

 protected:
  virtual ~CzrmmTargetFormatsContainer() = default;
};

// ---- filter cache ----

// One cached filter, shared by the formats of one collection: one entry per creator function,
// one per moniker text (compared without regard to case).
class CTargetCacheEntry {
 public:
  CTargetCacheEntry() = default;
  CTargetCacheEntry(const CTargetCacheEntry&) = delete;
  CTargetCacheEntry& operator=(const CTargetCacheEntry&) = delete;
  virtual ~CTargetCacheEntry();

  // Adds the cached filter to the builder's graph (its default name) and hands it out with a
  // new reference.
  HRESULT AddToGraph(CGraphBuilder* builder, IBaseFilter** ppFilter);
  // Gives up one use; at none the entry leaves its list and is deleted.
  void ReleaseUse();

  LPFNNewCOMObject creator = nullptr;
  BSTR name = nullptr;
  IBaseFilter* filter = nullptr;  // one reference
  CTargetCacheEntry* next = nullptr;
  CTargetCacheEntry* prev = nullptr;
  LONG useCount = 0;
  CzrmmTargetFormats* list = nullptr;  // the owning collection
};

// ---- one format ----

class ATL_NO_VTABLE CzrmmTargetFormat : public CComObjectRootEx<CComSingleThreadModel>,
                                        public IDispatchImpl<IzrmmTargetFormat>,
                                        public ISupportErrorInfo,
                                        public CzrmmError<CLSID_zrmmTargetFormat, IID_IzrmmTargetFormat> {
 public:
  BEGIN_COM_MAP(CzrmmTargetFormat)
  COM_INTERFACE_ENTRY(IzrmmTargetFormat)
  COM_INTERFACE_ENTRY(IzrmmTargetFormat2)
  COM_INTERFACE_ENTRY(IzrmmTargetFormat1)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmTargetFormat)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  void FinalRelease();

  // IzrmmTargetFormat1
  STDMETHODIMP get_Name(BSTR* pName) override;
  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
  STDMETHODIMP get_Mux(BSTR* pValue) override;
  STDMETHODIMP put_Mux(BSTR value) override;
  STDMETHODIMP get_Sink(BSTR* pValue) override;
  STDMETHODIMP put_Sink(BSTR value) override;
  STDMETHODIMP get_SinkSubType(BSTR* pValue) override;
  STDMETHODIMP put_SinkSubType(BSTR value) override;
  STDMETHODIMP get_ReadOnly(VARIANT_BOOL* pValue) override;
  STDMETHODIMP get_AudioCompressor(BSTR* pValue) override;
  STDMETHODIMP put_AudioCompressor(BSTR value) override;
  STDMETHODIMP get_VideoCompressor(BSTR* pValue) override;
  STDMETHODIMP put_VideoCompressor(BSTR value) override;
  STDMETHODIMP get_AVMux(BSTR* pValue) override;
  STDMETHODIMP put_AVMux(BSTR value) override;
  // IzrmmTargetFormat2
  STDMETHODIMP get_Streams(LONG* pValue) override;
  STDMETHODIMP put_Streams(LONG value) override;
  STDMETHODIMP IsValidCompressor(BSTR name, LONG* pResult) override;
  STDMETHODIMP get_RecommendedAudioCompressor(BSTR* pValue) override;
  STDMETHODIMP get_RecommendedVideoCompressor(BSTR* pValue) override;
  // IzrmmTargetFormat
  STDMETHODIMP get_UseFilterCache(VARIANT_BOOL* pValue) override;
  STDMETHODIMP put_UseFilterCache(VARIANT_BOOL value) override;
  STDMETHODIMP GetCacheObject(LONG objType, IUnknown** ppObject) override;
  STDMETHODIMP GetCacheObjectDispatch(LONG objType, IDispatch** ppObject) override;
  STDMETHODIMP HasCacheDialog(LONG dialog, VARIANT_BOOL* pHas) override;
  STDMETHODIMP ShowCacheDialog(LONG dialog, LONG hWnd) override;
  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- target filter creation ----
  // Each out-pointer may be null when the caller does not want that filter; *pStreams gets the
  // format's Streams (-1 for an object target). On failure the filters added so far are taken
  // out of the graph again.
  HRESULT CreateSink(CGraphBuilder* builder, LPCWSTR fileName, IBaseFilter** ppExtraAudio,
                     IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                     IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);
  HRESULT CreateStreamTarget(CGraphBuilder* builder, IStream* stream, IBaseFilter** ppExtraAudio,
                             IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                             IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);
  HRESULT CreateArrayTarget(CGraphBuilder* builder, SAFEARRAY* array, IBaseFilter** ppExtraAudio,
                            IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                            IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);
  HRESULT CreateObjectTarget(CGraphBuilder* builder, IUnknown* object, IBaseFilter** ppExtraAudio,
                             IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                             IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);
  HRESULT CreateDeviceTarget(CGraphBuilder* builder, LPCWSTR device, IBaseFilter** ppExtraAudio,
                             IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                             IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);

  // The filter named by a moniker display name, added to the graph (Add) or only made (Create).
  HRESULT AddFilterByMoniker(CGraphBuilder* builder, LPCWSTR moniker, IBaseFilter** ppFilter);
  HRESULT CreateFilterByMoniker(CGraphBuilder* builder, LPCWSTR moniker, IBaseFilter** ppFilter);

  // ---- filter cache ----
  HRESULT FillFilterCache();
  HRESULT ReleaseFilterCache();
  HRESULT GetCacheEntryByFactory(LPFNNewCOMObject creator, CTargetCacheEntry** ppEntry);
  HRESULT GetCacheEntryByName(LPCWSTR moniker, CTargetCacheEntry** ppEntry);

  // Sets a client's video compressor up for this format as the format's own compressor is set
  // (the Flash rows' H.263 and H.264 variants); `undo` puts a compressor set earlier back.
  static void PrepareVideoCompressor(LONG formatKind, IBaseFilter* video, bool undo = false);

  // ---- plain accessors (not counted, not copied) ----
  LPCWSTR GetName() const { return m_name; }
  LPCWSTR GetMuxText() const { return m_mux; }
  LPCWSTR GetSinkText() const { return m_sink; }
  LPCWSTR GetSinkSubTypeText() const { return m_sinkSubType; }
  LPCWSTR GetAVMuxText() const { return m_avMux; }
  LPCWSTR GetAudioCompressorText() const { return m_audioCompressor; }
  LPCWSTR GetVideoCompressorText() const { return m_videoCompressor; }
  LONG GetStreams() const { return m_streams; }
  LONG GetFormatKind() const { return m_formatKind; }
  BOOL IsReadOnly() const { return m_readOnly; }
  LPFNNewCOMObject GetMuxCreator() const { return m_muxCreator; }
  CzrmmTargetFormats* GetOwner() const { return m_owner; }
  CzrmmTargetFormat* GetNext() const { return m_next; }

 private:
  friend class CzrmmTargetFormats;

  HRESULT GetText(BSTR text, BSTR* pValue);
  HRESULT PutText(BSTR* text, BSTR value);
  HRESULT MakeMux(CGraphBuilder* builder, IBaseFilter** ppMux);
  HRESULT AddDevice(CGraphBuilder* builder, LPCWSTR device, IBaseFilter** ppFilter);
  HRESULT FinishTarget(CGraphBuilder* builder, IBaseFilter* mux, IBaseFilter* sink, IBaseFilter** ppExtraAudio,
                       IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                       IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams, LONG streams);
  bool HasSinkSetting() const;
  bool HasMuxSetting() const;
  CTargetCacheEntry** CacheSlot(LONG objType);
  HRESULT SinkMediaType(CMediaType* type) const;
  // The compressor's registration against a table of kind.
  LONG CheckCompressor(LPCWSTR name, int kind) const;

  BSTR m_name = nullptr;
  BSTR m_mux = nullptr;
  BSTR m_avMux = nullptr;
  BSTR m_audioCompressor = nullptr;
  BSTR m_videoCompressor = nullptr;
  BSTR m_sink = nullptr;
  BSTR m_sinkSubType = nullptr;
  BOOL m_readOnly = FALSE;
  LONG m_streams = -1;
  LONG m_formatKind = 0;
  BOOL m_useFilterCache = FALSE;
  LPFNNewCOMObject m_muxCreator = nullptr;
  CTargetCacheEntry* m_cacheMux = nullptr;
  CTargetCacheEntry* m_cacheSink = nullptr;
  CTargetCacheEntry* m_cacheAVMux = nullptr;
  CTargetCacheEntry* m_cacheAudioCompressor = nullptr;
  CTargetCacheEntry* m_cacheVideoCompressor = nullptr;
  CzrmmTargetFormats* m_owner = nullptr;
  CzrmmTargetFormat* m_prev = nullptr;
  CzrmmTargetFormat* m_next = nullptr;
};

// ---- the collection ----

class ATL_NO_VTABLE CzrmmTargetFormats : public CComObjectRootEx<CComSingleThreadModel>,
                                         public IDispatchImpl<IzrmmTargetFormats>,
                                         public ISupportErrorInfo,
                                         public CzrmmError<CLSID_zrmmTargetFormats, IID_IzrmmTargetFormats> {
 public:
  BEGIN_COM_MAP(CzrmmTargetFormats)
  COM_INTERFACE_ENTRY(IzrmmTargetFormats)
  COM_INTERFACE_ENTRY(IzrmmTargetFormats2)
  COM_INTERFACE_ENTRY(IzrmmTargetFormats1)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmTargetFormats)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // Fills the collection with the built-in formats.
  HRESULT FinalConstruct();
  void FinalRelease();

  // A new collection with one reference, its built-in formats made, no owner, no selection.
  static HRESULT Create(CComObjectCached<CzrmmTargetFormats>** ppFormats);

  // IzrmmTargetFormats1
  STDMETHODIMP get_Count(LONG* pCount) override;
  STDMETHODIMP Item(LONG index, IzrmmTargetFormat** ppItem) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;
  STDMETHODIMP get_Selection(LONG* pIndex) override;
  STDMETHODIMP put_Selection(LONG index) override;
  STDMETHODIMP Find(BSTR name, LONG* pIndex) override;
  STDMETHODIMP Remove(LONG index) override;
  STDMETHODIMP Add(BSTR name, LONG index) override;
  STDMETHODIMP RemoveAll() override;
  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  // The owner (not counted); the owner clears it before it lets the collection go.
  void SetOwner(CzrmmTargetFormatsContainer* owner) { m_owner = owner; }
  CzrmmTargetFormatsContainer* GetOwnerContainer() const { return m_owner; }

  // The selected format (not counted), or null.
  CzrmmTargetFormat* GetSelected() const { return m_selected; }
  // Index of a format along the list, -1 when it is not in this collection.
  LONG IndexOf(const CzrmmTargetFormat* format) const;
  // The format at index (not counted), or null.
  CzrmmTargetFormat* FormatAt(LONG index) const;
  // Selects a format of the collection (null: none), asking and telling the owner.
  HRESULT SetSelection(CzrmmTargetFormat* format);

  // Adding formats: the built-in rows and client formats. index -1 appends.
  HRESULT AddMonikerFormat(LPCWSTR name, LPCWSTR audioCompressor, LPCWSTR videoCompressor, LPCWSTR avMux,
                           LPCWSTR mux, LPCWSTR sinkSubType, LPCWSTR sink, LONG streams, LONG kind, LONG index);
  HRESULT AddFactoryFormat(LPCWSTR name, LPCWSTR audioCompressor, LPCWSTR videoCompressor, LPCWSTR avMux,
                           LPFNNewCOMObject mux, LPCWSTR sinkSubType, LPCWSTR sink, LONG streams, LONG kind,
                           LONG index);
  HRESULT AddNamedFormat(LPCWSTR name, LONG index, CzrmmTargetFormat** ppFormat);

  // The selected format's target creation; E_FAIL without a selected format.
  HRESULT CreateSink(CGraphBuilder* builder, LPCWSTR fileName, IBaseFilter** ppExtraAudio,
                     IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                     IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);
  HRESULT CreateStreamTarget(CGraphBuilder* builder, IStream* stream, IBaseFilter** ppExtraAudio,
                             IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                             IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);
  HRESULT CreateArrayTarget(CGraphBuilder* builder, SAFEARRAY* array, IBaseFilter** ppExtraAudio,
                            IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                            IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);
  HRESULT CreateObjectTarget(CGraphBuilder* builder, IUnknown* object, IBaseFilter** ppExtraAudio,
                             IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                             IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);
  HRESULT CreateDeviceTarget(CGraphBuilder* builder, LPCWSTR device, IBaseFilter** ppExtraAudio,
                             IBaseFilter** ppAudioCompressor, IBaseFilter** ppVideoCompressor, IBaseFilter** ppAVMux,
                             IBaseFilter** ppMux, IBaseFilter** ppSink, LONG* pStreams);

  // Head of the filter cache list (the formats' shared entries).
  CTargetCacheEntry* GetCacheHead() const { return m_cacheHead; }

 private:
  friend class CzrmmTargetFormat;
  friend class CTargetCacheEntry;

  HRESULT AddFormat(LPCWSTR name, LPCWSTR audioCompressor, LPCWSTR videoCompressor, LPCWSTR avMux, LPCWSTR mux,
                    LPFNNewCOMObject creator, LPCWSTR sinkSubType, LPCWSTR sink, LONG streams, LONG kind,
                    LONG index, BOOL readOnly, CzrmmTargetFormat** ppFormat);
  void Insert(CzrmmTargetFormat* format, CzrmmTargetFormat* before);
  void Unlink(CzrmmTargetFormat* format);

  LONG m_count = 0;
  LONG m_builtInCount = 0;
  CzrmmTargetFormat* m_first = nullptr;
  CzrmmTargetFormat* m_last = nullptr;
  CzrmmTargetFormatsContainer* m_owner = nullptr;
  CzrmmTargetFormat* m_selected = nullptr;
  CTargetCacheEntry* m_cacheHead = nullptr;
};
