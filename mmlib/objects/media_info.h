// The media-information object zrmmMediaInfo: a source's streams, their types, durations and
// formats, the container format, size, duration and bit rate, the source filter and the media's
// descriptive texts, on top of the DirectShow media detector.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include "media/media_type.h"
#include "server/class_registration.h"
#include "server/com_module.h"
#include "server/error_text.h"
#include "server/utility.h"

// The underlying type is LONG, the type through which get_SourceFormat hands its result out. The
// numbers are visible to clients and are repeated as literals in the type information, so append
// new formats at the end and leave the existing values alone.
enum zrmmMediaInfoSourceFormat : LONG {
  zrmmMediaInfoSourceFormat_Unknown = 0,
  zrmmMediaInfoSourceFormat_Avi = 1,
  zrmmMediaInfoSourceFormat_Asf = 2,
  zrmmMediaInfoSourceFormat_WAVE = 3,
  zrmmMediaInfoSourceFormat_MPEG1Audio = 4,
  zrmmMediaInfoSourceFormat_MPEG1Video = 5,
  zrmmMediaInfoSourceFormat_MPEG1System = 6,
  zrmmMediaInfoSourceFormat_MPEG1VideoCD = 7,
  zrmmMediaInfoSourceFormat_Midi = 8,
  zrmmMediaInfoSourceFormat_QTMovie = 9,
  zrmmMediaInfoSourceFormat_DICOM = 10,
  zrmmMediaInfoSourceFormat_Still = 11,
  zrmmMediaInfoSourceFormat_OGG = 12,
  zrmmMediaInfoSourceFormat_MPEG2_PROGRAM = 13,
  zrmmMediaInfoSourceFormat_ISO = 14,
  zrmmMediaInfoSourceFormat_MPEG2_TRANSPORT = 15,
  zrmmMediaInfoSourceFormat_FLV = 16,
  zrmmMediaInfoSourceFormat_MXF = 17,
  zrmmMediaInfoSourceFormat_DVR = 18,
  zrmmMediaInfoSourceFormat_MKV = 19,
};

// In a source file that sets up INITGUID first, DEFINE_GUID creates the constant; elsewhere it
// only declares it. One file in the program therefore has to define it, or the linker finds no
// CLSID_zrmmMediaInfo.
DEFINE_GUID(CLSID_zrmmMediaInfo, 0x0017106E, 0xB1BA, 0x11CE, 0xAB, 0xC6, 0xF5, 0xB2, 0xE7, 0x9D, 0x9E, 0x3F);

// The order of the methods is the binary contract, because clients call by vtable slot. IUnknown
// and IDispatch take slots 0 to 6, so get_OutputStreams is slot 7 and the 35 methods here end at
// slot 41. Adding, removing or moving one would shift the slots of IzrmmMediaInfo as well; new
// members need a new derived interface with its own IID.
ZR_INTERFACE(IzrmmMediaInfo1, "0017106D-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_OutputStreams)(LONG * pVal) PURE;
  STDMETHOD(get_CurrentStream)(LONG * pVal) PURE;
  STDMETHOD(put_CurrentStream)(LONG val) PURE;
  STDMETHOD(get_StreamType)(BSTR * pVal) PURE;
  STDMETHOD(get_StreamDuration)(double* pVal) PURE;
  STDMETHOD(get_sourcefile)(BSTR * pVal) PURE;
  STDMETHOD(put_sourcefile)(BSTR val) PURE;
  STDMETHOD(get_VideoFrameRate)(double* pVal) PURE;
  STDMETHOD(get_StreamMediaType)(IzrmmMediaTypeDisp * *pVal) PURE;
  STDMETHOD(get_SourceMediaType)(IzrmmMediaTypeDisp * *pVal) PURE;
  STDMETHOD(get_SourceFilterClassID)(BSTR * pVal) PURE;
  STDMETHOD(get_VideoWidth)(LONG * pVal) PURE;
  STDMETHOD(get_VideoHeight)(LONG * pVal) PURE;
  STDMETHOD(get_VideoBitCount)(LONG * pVal) PURE;
  STDMETHOD(get_VideoCompression)(LONG * pVal) PURE;
  STDMETHOD(get_AudioFormatTag)(LONG * pVal) PURE;
  STDMETHOD(get_AudioChannels)(LONG * pVal) PURE;
  STDMETHOD(get_AudioSamplesPerSec)(LONG * pVal) PURE;
  STDMETHOD(get_AudioBitsPerSample)(LONG * pVal) PURE;
  STDMETHOD(get_AudioAvgBytesPerSec)(LONG * pVal) PURE;
  STDMETHOD(get_VideoBitRate)(LONG * pVal) PURE;
  STDMETHOD(get_Copyright)(BSTR * pVal) PURE;
  STDMETHOD(get_Author)(BSTR * pVal) PURE;
  STDMETHOD(get_title)(BSTR * pVal) PURE;
  STDMETHOD(get_Description)(BSTR * pVal) PURE;
  STDMETHOD(get_Rating)(BSTR * pVal) PURE;
  STDMETHOD(get_SourceFormat)(LONG * pVal) PURE;
  STDMETHOD(get_SourceFilter)(IUnknown * *pVal) PURE;
  STDMETHOD(get_SourceFilterDispatch)(IDispatch * *pVal) PURE;
  STDMETHOD(get_VideoFrames)(LONG * pVal) PURE;
  STDMETHOD(ResetSource)() PURE;
  STDMETHOD(get_StreamTypeName)(BSTR * pVal) PURE;
  STDMETHOD(get_StreamSubtypeName)(BSTR * pVal) PURE;
  STDMETHOD(get_StreamSubtype)(BSTR * pVal) PURE;
  STDMETHOD(get_SourceFormatName)(BSTR * pVal) PURE;
};

// Extends the older interface under a separate IID, so clients bound to IzrmmMediaInfo1 keep the
// layout they were built with. Its four methods follow the inherited ones, which puts
// get_SourceDuration in slot 42.
ZR_INTERFACE(IzrmmMediaInfo, "0017108E-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IzrmmMediaInfo1 {
  STDMETHOD(get_SourceDuration)(double* pVal) PURE;
  STDMETHOD(get_SourceFileSize)(double* pVal) PURE;
  STDMETHOD(get_SourceBitRate)(LONG * pVal) PURE;
  STDMETHOD(get_SourceFilterName)(BSTR * pVal) PURE;
};

// A forward declaration is enough for the pointer member below. Code that calls or releases
// through the pointer needs the full interface definition.
struct IMediaDet;

// ATL_NO_VTABLE leaves the vtable pointer unset while the constructor runs, so set-up that makes
// virtual calls belongs in FinalConstruct. CComSingleThreadModel counts references without
// interlocked operations, so the object must stay within one apartment. Between calls the class
// itself holds just two pointers, the detector and the graph.
class ATL_NO_VTABLE CzrmmMediaInfo : public CComObjectRootEx<CComSingleThreadModel>,
                                     public CComCoClass<CzrmmMediaInfo, &CLSID_zrmmMediaInfo>,
                                     public IDispatchImpl<IzrmmMediaInfo>,
                                     public ISupportErrorInfo,
                                     public IzrmmObjectWrapper,
                                     public CzrmmError<CLSID_zrmmMediaInfo, IID_IzrmmMediaInfo> {
 public:
  DECLARE_ZRMM_REGISTRY(zrmmMediaInfo)
  using CzrmmError<CLSID_zrmmMediaInfo, IID_IzrmmMediaInfo>::Error;

  // ATL answers a query for IUnknown from the first entry, so a plain interface entry has to stay
  // at the top. IDispatch is routed through IzrmmMediaInfo, so late-bound callers reach the
  // members of both interfaces.
  BEGIN_COM_MAP(CzrmmMediaInfo)
  COM_INTERFACE_ENTRY(IzrmmMediaInfo)
  COM_INTERFACE_ENTRY(IzrmmMediaInfo1)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmMediaInfo)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  END_COM_MAP()

  HRESULT FinalConstruct();
  // ATL calls this after the last reference is gone and before the destructor. m_det and m_graph
  // are raw pointers, so destroying the object does not release them by itself.
  void FinalRelease();

  // IzrmmMediaInfo1
  STDMETHODIMP get_OutputStreams(LONG* pVal) override;
  STDMETHODIMP get_CurrentStream(LONG* pVal) override;
  // The class has no field for the stream number. Set this before reading the stream properties,
  // since the helpers below work on whichever stream is current.
  STDMETHODIMP put_CurrentStream(LONG val) override;
  // By COM convention the returned BSTR belongs to the caller, who frees it with SysFreeString.
  // The same holds for the other text properties.
  STDMETHODIMP get_StreamType(BSTR* pVal) override;
  STDMETHODIMP get_StreamDuration(double* pVal) override;
  STDMETHODIMP get_sourcefile(BSTR* pVal) override;
  STDMETHODIMP put_sourcefile(BSTR val) override;
  STDMETHODIMP get_VideoFrameRate(double* pVal) override;
  // By COM convention an interface pointer returned here carries a reference that the caller
  // releases.
  STDMETHODIMP get_StreamMediaType(IzrmmMediaTypeDisp** pVal) override;
  STDMETHODIMP get_SourceMediaType(IzrmmMediaTypeDisp** pVal) override;
  STDMETHODIMP get_SourceFilterClassID(BSTR* pVal) override;
  STDMETHODIMP get_VideoWidth(LONG* pVal) override;
  STDMETHODIMP get_VideoHeight(LONG* pVal) override;
  STDMETHODIMP get_VideoBitCount(LONG* pVal) override;
  STDMETHODIMP get_VideoCompression(LONG* pVal) override;
  STDMETHODIMP get_AudioFormatTag(LONG* pVal) override;
  STDMETHODIMP get_AudioChannels(LONG* pVal) override;
  STDMETHODIMP get_AudioSamplesPerSec(LONG* pVal) override;
  STDMETHODIMP get_AudioBitsPerSample(LONG* pVal) override;
  STDMETHODIMP get_AudioAvgBytesPerSec(LONG* pVal) override;
  STDMETHODIMP get_VideoBitRate(LONG* pVal) override;
  STDMETHODIMP get_Copyright(BSTR* pVal) override;
  STDMETHODIMP get_Author(BSTR* pVal) override;
  STDMETHODIMP get_title(BSTR* pVal) override;
  STDMETHODIMP get_Description(BSTR* pVal) override;
  STDMETHODIMP get_Rating(BSTR* pVal) override;
  STDMETHODIMP get_SourceFormat(LONG* pVal) override;
  STDMETHODIMP get_SourceFilter(IUnknown** pVal) override;
  STDMETHODIMP get_SourceFilterDispatch(IDispatch** pVal) override;
  STDMETHODIMP get_VideoFrames(LONG* pVal) override;
  STDMETHODIMP ResetSource() override;
  STDMETHODIMP get_StreamTypeName(BSTR* pVal) override;
  STDMETHODIMP get_StreamSubtypeName(BSTR* pVal) override;
  STDMETHODIMP get_StreamSubtype(BSTR* pVal) override;
  STDMETHODIMP get_SourceFormatName(BSTR* pVal) override;
  // IzrmmMediaInfo
  STDMETHODIMP get_SourceDuration(double* pVal) override;
  // A double holds whole numbers exactly up to 2^53, whereas a LONG would end at 2,147,483,647.
  STDMETHODIMP get_SourceFileSize(double* pVal) override;
  STDMETHODIMP get_SourceBitRate(LONG* pVal) override;
  STDMETHODIMP get_SourceFilterName(BSTR* pVal) override;
  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;
  // IzrmmObjectWrapper: the detector.
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

  // The pin whose connection describes the current stream.
  HRESULT GetStreamPin(IPin** ppPin);

 private:
  // By COM convention the filter comes back with a reference, which the calling method has to
  // release on each of its paths.
  HRESULT SourceFilter(IBaseFilter** ppFilter);
  // The current stream's major type and media type (from its pin, else from the detector).
  HRESULT StreamMajorType(GUID* major);
  // CMediaType owns its format block and frees it in its destructor, so a caller can pass a local
  // variable and needs no clean-up on early returns.
  HRESULT StreamMediaType(CMediaType* type);
  // The selectors match the five get_Audio properties one for one. A new audio property needs a
  // new selector and a case for it in AudioValue.
  enum class AudioField { Tag, Channels, Rate, Bits, AvgBytes };
  HRESULT AudioValue(AudioField field, LONG* pVal);
  // Covers the five video properties that return a LONG description of the format. The frame rate
  // and the frame count have no selector here.
  enum class VideoField { Width, Height, BitCount, Compression, BitRate };
  HRESULT VideoValue(VideoField field, LONG* pVal);
  HRESULT ContentText(int which, BSTR* pVal);
  // Only failures go through Error, so success codes such as S_FALSE reach the caller unchanged.
  // The using declaration above makes this the Error of CzrmmError and not the one CComCoClass
  // also provides.
  HRESULT Fail(HRESULT hr) { return FAILED(hr) ? Error(hr) : hr; }

  // Null until a detector is set, so check it before use.
  IMediaDet* m_det = nullptr;
  IGraphBuilder* m_graph = nullptr;
};

// The name of a media type or subtype (type-name table, family and four-character codes, audio
// format tags), "Unknown" for any other.
const char16_t* MediaTypeName(REFGUID guid, char16_t (&buffer)[5]);
// The interface on the filter, its output pins, the pins they connect to and, recursively, the
// filters downstream.
HRESULT FindInterfaceOnFilter(IBaseFilter* filter, REFIID riid, void** ppv);
