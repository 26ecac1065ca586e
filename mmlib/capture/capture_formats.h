// The capture format collections: what a capture pin can deliver, read from its IAMStreamConfig
// capabilities, widened by their ranges and by tables of common frame sizes, kept sorted and
// free of duplicates. Each reports as its selection the format the pin has at the moment of
// asking; choosing an entry hands it to the owner (the capture object), which sets the format.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "capture/capture_entry_list.h"
#include "capture/capture_format_interfaces.h"
#include "objects/video_format.h"
#include "server/error_text.h"

class CzrmmAudioFormats;
class CzrmmAudioFormat;
class CzrmmCaptureSizes;
class CzrmmCaptureSize;
class CzrmmCaptureSubTypes;
class CzrmmCaptureSubType;
class CzrmmVideoFormats;

// The capture object's side of the collections: a client chose an entry (null: none, which the
// owner answers without a change). A failure is the client's answer.
class CzrmmCaptureFormatsOwner {
 public:
  virtual HRESULT OnVideoFormatSelected(CzrmmVideoFormats* formats, CzrmmVideoFormat* format) = 0;
  virtual HRESULT OnAudioFormatSelected(CzrmmAudioFormats* formats, CzrmmAudioFormat* format) = 0;
  virtual HRESULT OnSubTypeSelected(CzrmmCaptureSubTypes* subTypes, CzrmmCaptureSubType* subType) = 0;
  virtual HRESULT OnSizeSelected(CzrmmCaptureSizes* sizes, CzrmmCaptureSize* size) = 0;
  virtual ~CzrmmCaptureFormatsOwner() = default;
};

// Number of rows of the common frame-size tables.
constexpr int kStandardCaptureSizes = 38;
constexpr int kStandardFormatSizes = 34;
// Row i of the tables (width, height); i in 0..count-1.
SIZE StandardCaptureSize(int i);
SIZE StandardFormatSize(int i);
// The picture size of a video media type: a VIDEOINFOHEADER or MPEG-1 block of at least 88
// bytes, a VIDEOINFOHEADER2 or MPEG-2 block of at least 112 bytes. False for any other block.
bool GetCaptureFormatSize(const AM_MEDIA_TYPE& type, LONG* width, LONG* height);
// The BITMAPINFOHEADER of such a block, null for any other.
const BITMAPINFOHEADER* GetCaptureFormatHeader(const AM_MEDIA_TYPE& type);

// ---- entries ----

class ATL_NO_VTABLE CzrmmAudioFormat : public CComObjectRootEx<CComSingleThreadModel>,
                                       public CCaptureListEntry<CzrmmAudioFormat>,
                                       public IDispatchImpl<IzrmmAudioFormat>,
                                       public ISupportErrorInfo,
                                       public CzrmmError<CLSID_zrmmAudioFormat, IID_IzrmmAudioFormat> {
 public:
  BEGIN_COM_MAP(CzrmmAudioFormat)
  COM_INTERFACE_ENTRY(IzrmmAudioFormat)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmAudioFormat)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
  STDMETHODIMP get_SampleFrequency(LONG* pValue) override;
  STDMETHODIMP get_BitsPerSample(LONG* pValue) override;
  STDMETHODIMP get_Channels(LONG* pValue) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  ULONG SampleFrequency() const { return m_frequency; }
  ULONG BitsPerSample() const { return m_bits; }
  ULONG Channels() const { return m_channels; }

 private:
  friend class CzrmmAudioFormats;
  ULONG m_frequency = 0;
  ULONG m_bits = 0;
  ULONG m_channels = 0;
};

class ATL_NO_VTABLE CzrmmCaptureSize : public CComObjectRootEx<CComSingleThreadModel>,
                                       public CCaptureListEntry<CzrmmCaptureSize>,
                                       public IDispatchImpl<IzrmmCaptureSize>,
                                       public ISupportErrorInfo,
                                       public CzrmmError<CLSID_zrmmCaptureSize, IID_IzrmmCaptureSize> {
 public:
  BEGIN_COM_MAP(CzrmmCaptureSize)
  COM_INTERFACE_ENTRY(IzrmmCaptureSize)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCaptureSize)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
  STDMETHODIMP get_Width(LONG* pValue) override;
  STDMETHODIMP get_Height(LONG* pValue) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  LONG Width() const { return m_width; }
  LONG Height() const { return m_height; }

 private:
  friend class CzrmmCaptureSizes;
  LONG m_width = 0;
  LONG m_height = 0;
};

class ATL_NO_VTABLE CzrmmCaptureSubType : public CComObjectRootEx<CComSingleThreadModel>,
                                          public CCaptureListEntry<CzrmmCaptureSubType>,
                                          public IDispatchImpl<IzrmmCaptureSubType>,
                                          public ISupportErrorInfo,
                                          public CzrmmError<CLSID_zrmmCaptureSubType, IID_IzrmmCaptureSubType> {
 public:
  BEGIN_COM_MAP(CzrmmCaptureSubType)
  COM_INTERFACE_ENTRY(IzrmmCaptureSubType)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCaptureSubType)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  STDMETHODIMP get_Name(BSTR* pName) override;
  STDMETHODIMP get_FriendlyName(BSTR* pName) override;
  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  GUID Subtype() const { return m_type.subtype; }
  // The capability media type the entry came from.
  const CMediaType& MediaType() const { return m_type; }

 private:
  friend class CzrmmCaptureSubTypes;
  CMediaType m_type;
};

// ---- collections ----

// What the four collections share: the bound stream configuration, the owner link and an
// ordered index of the entries by their sort key (which is also their identity), so that a
// listing of n entries costs n log n at worst and n when the values arrive in order.
template <class Entry, class Key>
class CCaptureFormatFamily : public CCaptureEntryList<Entry> {
 public:
  void SetOwner(CzrmmCaptureFormatsOwner* owner) { m_owner = owner; }
  // The same with an owner link that the collection keeps (null: none).
  void AdoptOwner(std::unique_ptr<CzrmmCaptureFormatsOwner> owner) {
    m_ownerLink = std::move(owner);
    m_owner = m_ownerLink.get();
  }
  CzrmmCaptureFormatsOwner* GetOwner() const { return m_owner; }
  IAMStreamConfig* GetStreamConfig() const { return m_config; }
  // The entry at index (not counted), or null.
  Entry* EntryAt(LONG index) const;

  // Rebinds to a pin's configuration (null: none) and lists its formats.
  HRESULT SetStreamConfig(IAMStreamConfig* config);
  // The entry equal to the pin's format now, or null.
  virtual Entry* CurrentEntry() = 0;
  bool IsCurrentEntry(const Entry* entry) override { return entry && entry == CurrentEntry(); }
  // The position of the current entry, -1 when there is none.
  LONG SelectionIndex();

 protected:
  ~CCaptureFormatFamily() override = default;
  // The member's listing from the pin's current format.
  virtual HRESULT List(const AM_MEDIA_TYPE& current) = 0;
  // Unlinks and releases every entry; each keeps its values for a client that holds it.
  void RemoveAllEntries();
  // The entry of a key, or null.
  Entry* FindEntry(const Key& key) const;
  LONG PositionOf(const Entry* entry) const;
  // Makes an entry for the key unless one exists; `fill` sets its values. S_FALSE for a
  // duplicate, E_OUTOFMEMORY when the entry cannot be made.
  template <class Fill>
  HRESULT AddEntry(const Key& key, Fill fill);

  CComPtr<IAMStreamConfig> m_config;
  CzrmmCaptureFormatsOwner* m_owner = nullptr;
  std::unique_ptr<CzrmmCaptureFormatsOwner> m_ownerLink;
  std::map<Key, Entry*> m_index;
};

using AudioFormatKey = std::tuple<ULONG, ULONG, ULONG>;
using CaptureSizeKey = std::pair<LONG, LONG>;
// The subtype text in upper case: the order of the text without regard to case.
using SubTypeKey = std::u16string;
using VideoFormatKey = std::tuple<std::u16string, LONG, LONG>;

class ATL_NO_VTABLE CzrmmAudioFormats : public CComObjectRootEx<CComSingleThreadModel>,
                                        public CCaptureFormatFamily<CzrmmAudioFormat, AudioFormatKey>,
                                        public IDispatchImpl<IzrmmAudioFormats>,
                                        public ISupportErrorInfo,
                                        public CzrmmError<CLSID_zrmmAudioFormats, IID_IzrmmAudioFormats> {
 public:
  BEGIN_COM_MAP(CzrmmAudioFormats)
  COM_INTERFACE_ENTRY(IzrmmAudioFormats)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmAudioFormats)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  void FinalRelease() { RemoveAllEntries(); }

  STDMETHODIMP get_Count(LONG* pCount) override;
  STDMETHODIMP Item(LONG index, IzrmmAudioFormat** ppItem) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;
  STDMETHODIMP get_Selection(LONG* pIndex) override;
  STDMETHODIMP put_Selection(LONG index) override;
  STDMETHODIMP Find(LONG freq, LONG bits, LONG channels, LONG* pIndex) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  using CCaptureFormatFamily::SetStreamConfig;
  HRESULT SelectEntry(CzrmmAudioFormat* entry) override;
  CzrmmAudioFormat* CurrentEntry() override;

 private:
  HRESULT List(const AM_MEDIA_TYPE& current) override;
  HRESULT Add(ULONG frequency, ULONG bits, ULONG channels);
};

class ATL_NO_VTABLE CzrmmCaptureSizes : public CComObjectRootEx<CComSingleThreadModel>,
                                        public CCaptureFormatFamily<CzrmmCaptureSize, CaptureSizeKey>,
                                        public IDispatchImpl<IzrmmCaptureSizes>,
                                        public ISupportErrorInfo,
                                        public CzrmmError<CLSID_zrmmCaptureSizes, IID_IzrmmCaptureSizes> {
 public:
  BEGIN_COM_MAP(CzrmmCaptureSizes)
  COM_INTERFACE_ENTRY(IzrmmCaptureSizes)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCaptureSizes)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  void FinalRelease() { RemoveAllEntries(); }

  STDMETHODIMP get_Count(LONG* pCount) override;
  STDMETHODIMP Item(LONG index, IzrmmCaptureSize** ppItem) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;
  STDMETHODIMP get_Selection(LONG* pIndex) override;
  STDMETHODIMP put_Selection(LONG index) override;
  STDMETHODIMP Find(LONG width, LONG height, LONG* pIndex) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  using CCaptureFormatFamily::SetStreamConfig;
  HRESULT SelectEntry(CzrmmCaptureSize* entry) override;
  CzrmmCaptureSize* CurrentEntry() override;

 private:
  HRESULT List(const AM_MEDIA_TYPE& current) override;
  HRESULT Add(LONG width, LONG height);
};

class ATL_NO_VTABLE CzrmmCaptureSubTypes : public CComObjectRootEx<CComSingleThreadModel>,
                                           public CCaptureFormatFamily<CzrmmCaptureSubType, SubTypeKey>,
                                           public IDispatchImpl<IzrmmCaptureSubTypes>,
                                           public ISupportErrorInfo,
                                           public CzrmmError<CLSID_zrmmCaptureSubTypes, IID_IzrmmCaptureSubTypes> {
 public:
  BEGIN_COM_MAP(CzrmmCaptureSubTypes)
  COM_INTERFACE_ENTRY(IzrmmCaptureSubTypes)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmCaptureSubTypes)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  void FinalRelease() { RemoveAllEntries(); }

  STDMETHODIMP get_Count(LONG* pCount) override;
  STDMETHODIMP Item(LONG index, IzrmmCaptureSubType** ppItem) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;
  STDMETHODIMP get_Selection(LONG* pIndex) override;
  STDMETHODIMP put_Selection(LONG index) override;
  STDMETHODIMP Find(BSTR name, LONG* pIndex) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  using CCaptureFormatFamily::SetStreamConfig;
  HRESULT SelectEntry(CzrmmCaptureSubType* entry) override;
  CzrmmCaptureSubType* CurrentEntry() override;

 private:
  HRESULT List(const AM_MEDIA_TYPE& current) override;
};

class ATL_NO_VTABLE CzrmmVideoFormats : public CComObjectRootEx<CComSingleThreadModel>,
                                        public CCaptureFormatFamily<CzrmmVideoFormat, VideoFormatKey>,
                                        public IDispatchImpl<IzrmmVideoFormats>,
                                        public ISupportErrorInfo,
                                        public CzrmmError<CLSID_zrmmVideoFormats, IID_IzrmmVideoFormats> {
 public:
  BEGIN_COM_MAP(CzrmmVideoFormats)
  COM_INTERFACE_ENTRY(IzrmmVideoFormats)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmVideoFormats)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  void FinalRelease() { RemoveAllEntries(); }

  STDMETHODIMP get_Count(LONG* pCount) override;
  STDMETHODIMP Item(LONG index, IzrmmVideoFormat** ppItem) override;
  STDMETHODIMP get__NewEnum(IUnknown** ppEnum) override;
  STDMETHODIMP get_Selection(LONG* pIndex) override;
  STDMETHODIMP put_Selection(LONG index) override;
  STDMETHODIMP Find(BSTR subType, LONG width, LONG height, LONG* pIndex) override;
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  using CCaptureFormatFamily::SetStreamConfig;
  HRESULT SelectEntry(CzrmmVideoFormat* entry) override;
  CzrmmVideoFormat* CurrentEntry() override;

 private:
  HRESULT List(const AM_MEDIA_TYPE& current) override;
  HRESULT Add(const AM_MEDIA_TYPE& type, LONG width, LONG height);
};
