// The Windows Media Format runtime's API: profiles and their manager, codec information, the
// writer with its sinks, header attributes and the indexer. Our runtime writes ASF through FFmpeg.
#pragma once

#include <strmif.h>
#include <uuids.h>

// Declares the COM interfaces, constants and creation functions a program uses to describe, write
// and index Windows Media files. A profile manager makes or loads a profile, which holds stream
// configurations and mutual exclusions; a writer takes the profile, is told each input's format,
// then accepts timed samples in INSSBuffer objects and passes the resulting file bytes to its
// sinks. An indexer then works on a finished file by name. Method order is the vtable layout and
// the interface ids are what QueryInterface matches, so neither can change without breaking
// callers built against the old ones; later versions of an interface extend it by derivation.
typedef unsigned long long QWORD;
// An alias, not a second struct: a DirectShow media type can be handed to SetMediaType without
// conversion, and code that handles AM_MEDIA_TYPE works on both.
typedef AM_MEDIA_TYPE WM_MEDIA_TYPE;
typedef DWORD WMT_VERSION;

// The major version sits in the high word and the minor in the low word (0x00090000 >> 16 is 9),
// so plain integer comparison puts versions in order.
#define WMT_VER_4_0 0x00040000
#define WMT_VER_7_0 0x00070000
#define WMT_VER_8_0 0x00080000
#define WMT_VER_9_0 0x00090000

// Tells how to read an untyped BYTE* value and its size in bytes: a WMT_TYPE_QWORD takes 8, a
// WMT_TYPE_WORD 2, a WMT_TYPE_GUID 16. WMT_TYPE_BOOL is the 4-byte Win32 BOOL, not a C++ bool, and
// string sizes count bytes, not characters.
enum WMT_ATTR_DATATYPE {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
  WMT_TYPE_GUID = 6
};

// The numbers are part of the callback's contract and do not follow position: WMT_EOF is third in
// the list but has the value 4. Give any added status an explicit value, so that its neighbours
// keep theirs.
enum WMT_STATUS {
  WMT_ERROR = 0,
  WMT_OPENED = 1,
  WMT_EOF = 4,
  WMT_STARTED = 11,
  WMT_STOPPED = 12,
  WMT_CLOSED = 13,
  WMT_INDEX_PROGRESS = 16
};

// Zero means MP3 here, so a zero-filled variable does not stand for an ASF file; set
// WMT_Storage_Format_V1 explicitly.
enum WMT_STORAGE_FORMAT { WMT_Storage_Format_MP3 = 0, WMT_Storage_Format_V1 = 1 };

// The -1 makes the enum's underlying type signed. Copied into a DWORD, WMT_CODECINFO_UNKNOWN
// becomes 0xFFFFFFFF, so a test such as "less than zero" must be made before that conversion.
enum WMT_CODEC_INFO_TYPE { WMT_CODECINFO_AUDIO = 0, WMT_CODECINFO_VIDEO = 1, WMT_CODECINFO_UNKNOWN = -1 };

// Sample flags of WriteSample and WriteStreamSample.
#define WM_SF_CLEANPOINT 0x1
// The flags are separate bits and combine with OR: a key frame that follows a gap carries 0x1 |
// 0x2 = 0x3. Test them with &, not ==.
#define WM_SF_DISCONTINUITY 0x2
#define WM_SF_DATALOSS 0x4

// Errors of the runtime.
#define NS_E_INVALID_REQUEST _HRESULT_TYPEDEF_(0xC00D002BL)
// The top bit marks failure, so FAILED() holds: 0xC00D0BB8 is severity 1, facility 0x00D, code
// 0x0BB8 = 3000. The macro's cast to HRESULT matters where long has 64 bits: the bare literal
// would be a large positive number and never equal the negative 32-bit HRESULT a method returns.
#define NS_E_INVALID_INPUT_FORMAT _HRESULT_TYPEDEF_(0xC00D0BB8L)
#define NS_E_INVALID_OUTPUT_FORMAT _HRESULT_TYPEDEF_(0xC00D0BE9L)
#define NS_E_NO_PROFILE_NAME _HRESULT_TYPEDEF_(0xC00D0BCDL)
#define NS_E_INVALID_NUM_PASSES _HRESULT_TYPEDEF_(0xC00D0BC6L)
#define NS_E_PROFILE_MISMATCH _HRESULT_TYPEDEF_(0xC00D0BBCL)
#define NS_E_INVALID_STREAM _HRESULT_TYPEDEF_(0xC00D0BDAL)
// E_INVALIDPROFILE expands to this same value, so a caller cannot tell the two apart, and using
// both as cases of one switch does not compile.
#define NS_E_INVALID_DATA _HRESULT_TYPEDEF_(0xC00D002FL)
#define NS_E_NOT_CONFIGURED _HRESULT_TYPEDEF_(0xC00D0BBBL)
#define NS_E_UNSUPPORTED_PROPERTY _HRESULT_TYPEDEF_(0xC00D0BCBL)
// A profile text or id the runtime does not know.
#define E_INVALIDPROFILE NS_E_INVALID_DATA

// Major types and subtypes in the runtime's names.
#define WMMEDIATYPE_Video MEDIATYPE_Video
// These names expand to the DirectShow GUIDs themselves, so a type taken from a filter's pin
// compares equal to the runtime's name for it and needs no mapping table.
#define WMMEDIATYPE_Audio MEDIATYPE_Audio
#define WMFORMAT_VideoInfo FORMAT_VideoInfo
#define WMFORMAT_WaveFormatEx FORMAT_WaveFormatEx
#define WMMEDIASUBTYPE_WMV1 MEDIASUBTYPE_WMV1
#define WMMEDIASUBTYPE_WMV2 MEDIASUBTYPE_WMV2
#define WMMEDIASUBTYPE_WMV3 MEDIASUBTYPE_WMV3
// Audio subtypes carry the wave format tag in the first GUID field, the rest being the common
// media subtype base. A WAVEFORMATEX with wFormatTag 0x0161 therefore belongs to
// 00000161-0000-0010-8000-00AA00389B71.
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV2 = ::zr::detail::ParseGuid("00000161-0000-0010-8000-00AA00389B71");
// Equal to WMAudioV2, since both use tag 0x0161. Comparing subtypes cannot tell version 8 from
// version 2, and a lookup keyed by subtype must not list both.
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV8 = WMMEDIASUBTYPE_WMAudioV2;
// Tag 0x0162 is a different bitstream (WMA Professional), not a newer label for 0x0161, so a
// decoder or codec chosen for one does not serve the other.
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV9 = ::zr::detail::ParseGuid("00000162-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV1 = ::zr::detail::ParseGuid("00000160-0000-0010-8000-00AA00389B71");
// Mutual exclusion of streams of one kind at several bit rates.
inline constexpr GUID CLSID_WMMUTEX_Bitrate = ::zr::detail::ParseGuid("D6E22A01-35DA-11D1-9034-00A0C90349BE");

// Names of header attributes, stream settings and codec properties the system uses.
#define g_wszWMTitle u"Title"
// The names are UTF-16 literals because the interfaces take 16-bit WCHAR strings; an L"" literal
// has 32-bit characters on Linux and would not match the parameter type.
#define g_wszWMAuthor u"Author"
#define g_wszWMDescription u"Description"
#define g_wszWMCopyright u"Copyright"
// The value under this name is a WMT_TYPE_QWORD in 100 ns units: a 10-second file has 100,000,000.
#define g_wszWMDuration u"Duration"
// The names with a leading underscore are settings of a codec or stream, passed through
// IWMPropertyVault or the codec enumeration calls, unlike the descriptive header attributes above,
// which go through IWMHeaderInfo.
#define g_wszVBREnabled u"_VBRENABLED"
// A DWORD from 0 to 100, meaningful for quality-based VBR, where the quality is fixed and the bit
// rate follows from the content.
#define g_wszVBRQuality u"_VBRQUALITY"
// The peak rate in bits per second for constrained VBR; it goes with the buffer window in
// milliseconds named next, over which that peak is measured.
#define g_wszVBRBitrateMax u"_RMAX"
#define g_wszVBRBufferWindowMax u"_BMAX"
#define g_wszNumPasses u"_PASSESUSED"
#define g_wszIsVBRSupported u"_ISVBRSUPPORTED"

// Pointers to these types are all the signatures need, so incomplete types suffice and the
// interface definitions can be moved without regard to which one names another.
struct IWMStreamConfig;
struct IWMMutualExclusion;
struct IWMProfile;
struct IWMInputMediaProps;
struct IWMWriterSink;
struct IWMStatusCallback;

// Separates capacity from content: GetMaxLength gives the allocated size, GetLength the bytes in
// use. After filling the memory, call SetLength: a 4096-byte buffer holding 1000 bytes must report
// 1000, or the unused tail counts as data. The memory belongs to the buffer object, so keep a
// reference while using the pointer.
ZR_INTERFACE(INSSBuffer, "E1CD3524-03D7-11D2-9EED-006097D2D7CF") : public IUnknown {
  STDMETHOD(GetLength)(DWORD* pdwLength) PURE;
  STDMETHOD(SetLength)(DWORD dwLength) PURE;
  STDMETHOD(GetMaxLength)(DWORD* pdwLength) PURE;
  STDMETHOD(GetBuffer)(BYTE** ppdwBuffer) PURE;
  STDMETHOD(GetBufferAndLength)(BYTE** ppdwBuffer, DWORD* pdwLength) PURE;
};

// Reading a type takes two GetMediaType calls: one with null for the size, then one with a block
// of that size. The structure and its format bytes share that block (sizeof(WM_MEDIA_TYPE) +
// cbFormat), so pbFormat points inside it and must not be freed separately.
ZR_INTERFACE(IWMMediaProps, "96406BCE-2B2B-11D3-B36B-00C04F6108FF") : public IUnknown {
  STDMETHOD(GetType)(GUID* pguidType) PURE;
  // pType null: *pcbType receives the size the media type and its format block need.
  STDMETHOD(GetMediaType)(WM_MEDIA_TYPE* pType, DWORD* pcbType) PURE;
  STDMETHOD(SetMediaType)(WM_MEDIA_TYPE* pType) PURE;
};

// Reached by QueryInterface from a video stream's configuration. Key frame spacing is in 100 ns
// units, so 8 seconds is 80,000,000; quality runs from 0 to 100.
ZR_INTERFACE(IWMVideoMediaProps, "96406BCF-2B2B-11D3-B36B-00C04F6108FF") : public IWMMediaProps {
  STDMETHOD(GetMaxKeyFrameSpacing)(LONGLONG* pllTime) PURE;
  STDMETHOD(SetMaxKeyFrameSpacing)(LONGLONG llTime) PURE;
  STDMETHOD(GetQuality)(DWORD* pdwQuality) PURE;
  STDMETHOD(SetQuality)(DWORD dwQuality) PURE;
};

// Describes the samples the caller will deliver, as opposed to the compressed stream the profile
// describes. Get one from the writer's GetInputProps or GetInputFormat, adjust its media type, and
// hand it back with SetInputProps to put the choice in force.
ZR_INTERFACE(IWMInputMediaProps, "96406BD5-2B2B-11D3-B36B-00C04F6108FF") : public IWMMediaProps {
  STDMETHOD(GetConnectionName)(WCHAR* pwszName, WORD* pcchName) PURE;
  STDMETHOD(GetGroupName)(WCHAR* pwszName, WORD* pcchName) PURE;
};

// Holds named, typed values; a stream configuration exposes its VBR settings this way through
// QueryInterface. In GetPropertyByIndex the two lengths differ in unit: pdwNameLen counts
// characters, pdwSize counts bytes. Indexes run from 0 to the count minus 1.
ZR_INTERFACE(IWMPropertyVault, "72995A79-5090-42A4-9C8C-D9D0B6D34BE5") : public IUnknown {
  STDMETHOD(GetPropertyCount)(DWORD* pdwCount) PURE;
  STDMETHOD(GetPropertyByName)(const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) PURE;
  STDMETHOD(SetProperty)(const WCHAR* pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue, DWORD dwSize) PURE;
  STDMETHOD(GetPropertyByIndex)(DWORD dwIndex, WCHAR* pszName, DWORD* pdwNameLen, WMT_ATTR_DATATYPE* pType,
                                BYTE* pValue, DWORD* pdwSize) PURE;
  STDMETHOD(CopyPropertiesFrom)(IWMPropertyVault* pIWMPropertyVault) PURE;
  STDMETHOD(Clear)() PURE;
};

// The stream's media type is not here but on IWMMediaProps, reached by QueryInterface. Bit rate is
// in bits per second and the buffer window in milliseconds: 64,000 bit/s over 3000 ms means 64,000
// * 3 / 8 = 24,000 bytes of buffer. Streams that share a connection name are fed from the same
// writer input.
ZR_INTERFACE(IWMStreamConfig, "96406BDC-2B2B-11D3-B36B-00C04F6108FF") : public IUnknown {
  STDMETHOD(GetStreamType)(GUID* pguidStreamType) PURE;
  STDMETHOD(GetStreamNumber)(WORD* pwStreamNum) PURE;
  STDMETHOD(SetStreamNumber)(WORD wStreamNum) PURE;
  STDMETHOD(GetStreamName)(WCHAR* pwszStreamName, WORD* pcchStreamName) PURE;
  STDMETHOD(SetStreamName)(WCHAR* pwszStreamName) PURE;
  STDMETHOD(GetConnectionName)(WCHAR* pwszInputName, WORD* pcchInputName) PURE;
  STDMETHOD(SetConnectionName)(WCHAR* pwszInputName) PURE;
  STDMETHOD(GetBitrate)(DWORD* pdwBitrate) PURE;
  STDMETHOD(SetBitrate)(DWORD pdwBitrate) PURE;
  STDMETHOD(GetBufferWindow)(DWORD* pmsBufferWindow) PURE;
  STDMETHOD(SetBufferWindow)(DWORD msBufferWindow) PURE;
};

// Holds stream numbers, not stream objects. In GetStreams the count goes both ways: room in the
// array on entry, number of streams on return.
ZR_INTERFACE(IWMStreamList, "96406BDD-2B2B-11D3-B36B-00C04F6108FF") : public IUnknown {
  STDMETHOD(GetStreams)(WORD* pwStreamNumArray, WORD* pcStreams) PURE;
  STDMETHOD(AddStream)(WORD wStreamNum) PURE;
  STDMETHOD(RemoveStream)(WORD wStreamNum) PURE;
};

// Names streams of which a player uses one at a time. With type CLSID_WMMUTEX_Bitrate, listing
// streams 2 and 3 at 100 and 300 kbit/s offers them as alternatives instead of two pictures to
// play together.
ZR_INTERFACE(IWMMutualExclusion, "96406BDE-2B2B-11D3-B36B-00C04F6108FF") : public IWMStreamList {
  STDMETHOD(GetType)(GUID* pguidType) PURE;
  STDMETHOD(SetType)(REFGUID guidType) PURE;
};

// CreateNewStream and CreateNewMutualExclusion hand out detached objects: fill them in, then call
// the matching Add method to make them part of the profile. Changes to a stream already in it are
// put back with ReconfigStream. GetStream takes a position from 0, GetStreamByNumber the stream's
// own number from 1, so the two arguments are not interchangeable.
ZR_INTERFACE(IWMProfile, "96406BDB-2B2B-11D3-B36B-00C04F6108FF") : public IUnknown {
  STDMETHOD(GetVersion)(WMT_VERSION* pdwVersion) PURE;
  STDMETHOD(GetName)(WCHAR* pwszName, DWORD* pcchName) PURE;
  STDMETHOD(SetName)(const WCHAR* pwszName) PURE;
  STDMETHOD(GetDescription)(WCHAR* pwszDescription, DWORD* pcchDescription) PURE;
  STDMETHOD(SetDescription)(const WCHAR* pwszDescription) PURE;
  STDMETHOD(GetStreamCount)(DWORD* pcStreams) PURE;
  STDMETHOD(GetStream)(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) PURE;
  STDMETHOD(GetStreamByNumber)(WORD wStreamNum, IWMStreamConfig** ppConfig) PURE;
  STDMETHOD(RemoveStream)(IWMStreamConfig* pConfig) PURE;
  STDMETHOD(RemoveStreamByNumber)(WORD wStreamNum) PURE;
  STDMETHOD(AddStream)(IWMStreamConfig* pConfig) PURE;
  STDMETHOD(ReconfigStream)(IWMStreamConfig* pConfig) PURE;
  STDMETHOD(CreateNewStream)(REFGUID guidStreamType, IWMStreamConfig** ppConfig) PURE;
  STDMETHOD(GetMutualExclusionCount)(DWORD* pcME) PURE;
  STDMETHOD(GetMutualExclusion)(DWORD dwMEIndex, IWMMutualExclusion** ppME) PURE;
  STDMETHOD(RemoveMutualExclusion)(IWMMutualExclusion* pME) PURE;
  STDMETHOD(AddMutualExclusion)(IWMMutualExclusion* pME) PURE;
  STDMETHOD(CreateNewMutualExclusion)(IWMMutualExclusion** ppME) PURE;
};

ZR_INTERFACE(IWMProfile2, "07E72D33-D94E-4BE7-8843-60AE5FF7E5F5") : public IWMProfile {
  STDMETHOD(GetProfileID)(GUID* pguidID) PURE;
};

// Despite its prefix, msDuration is not in milliseconds: 2 seconds is passed as 20,000,000, and
// passing 2000 would ask about 0.2 ms.
ZR_INTERFACE(IWMProfile3, "00EF96CC-A461-4546-8BCD-C9A28F0E06F5") : public IWMProfile2 {
  STDMETHOD(GetStorageFormat)(WMT_STORAGE_FORMAT* pnStorageFormat) PURE;
  STDMETHOD(SetStorageFormat)(WMT_STORAGE_FORMAT nStorageFormat) PURE;
  // Packets a file of this profile needs for a duration (100 ns units).
  STDMETHOD(GetExpectedPacketCount)(QWORD msDuration, QWORD* pcPackets) PURE;
};

// SaveProfile and LoadProfileByData are inverses, through a text form of the profile. The length
// SaveProfile reports counts WCHARs, so the buffer takes twice that many bytes. System profiles
// are found either by GUID or by an index below GetSystemProfileCount.
ZR_INTERFACE(IWMProfileManager, "D16679F2-6CA0-472D-8D31-2F5D55AEE155") : public IUnknown {
  STDMETHOD(CreateEmptyProfile)(WMT_VERSION dwVersion, IWMProfile** ppProfile) PURE;
  STDMETHOD(LoadProfileByID)(REFGUID guidProfile, IWMProfile** ppProfile) PURE;
  STDMETHOD(LoadProfileByData)(const WCHAR* pwszProfile, IWMProfile** ppProfile) PURE;
  // pwszProfile null: *pdwLength receives the length the text needs, terminator included.
  STDMETHOD(SaveProfile)(IWMProfile* pIWMProfile, WCHAR* pwszProfile, DWORD* pdwLength) PURE;
  STDMETHOD(GetSystemProfileCount)(DWORD* pcProfiles) PURE;
  STDMETHOD(LoadSystemProfile)(DWORD dwProfileIndex, IWMProfile** ppProfile) PURE;
};

// The version chosen here decides which system profiles the count and index calls see. Set it
// before calling them, and do not keep an index across a change of version.
ZR_INTERFACE(IWMProfileManager2, "7A924E51-73C1-494D-8019-23D37ED9B89A") : public IWMProfileManager {
  STDMETHOD(GetSystemProfileVersion)(WMT_VERSION* pdwVersion) PURE;
  STDMETHOD(SetSystemProfileVersion)(WMT_VERSION dwVersion) PURE;
};

// Enumeration is nested: the major type (WMMEDIATYPE_Audio or WMMEDIATYPE_Video) selects a codec
// list, the codec index a format list, and the format index a ready stream configuration that can
// be added to a profile.
ZR_INTERFACE(IWMCodecInfo, "A970F41E-34DE-4A98-B3BA-E4B3CA7528F0") : public IUnknown {
  STDMETHOD(GetCodecInfoCount)(REFGUID guidType, DWORD* pcCodecs) PURE;
  STDMETHOD(GetCodecFormatCount)(REFGUID guidType, DWORD dwCodecIndex, DWORD* pcFormat) PURE;
  STDMETHOD(GetCodecFormat)(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                            IWMStreamConfig** ppIStreamConfig) PURE;
};

ZR_INTERFACE(IWMCodecInfo2, "AA65E273-B686-4056-91EC-DD768D4DF710") : public IWMCodecInfo {
  STDMETHOD(GetCodecName)(REFGUID guidType, DWORD dwCodecIndex, WCHAR* wszName, DWORD* pcchName) PURE;
  STDMETHOD(GetCodecFormatDesc)(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                IWMStreamConfig** ppIStreamConfig, WCHAR* wszDesc, DWORD* pcchDesc) PURE;
};

// Enumeration settings filter the formats a codec lists; with g_wszVBREnabled set to true, it
// lists VBR formats. Make the setting before GetCodecFormatCount, because format indexes obtained
// under another setting may name other formats.
ZR_INTERFACE(IWMCodecInfo3, "7E51F487-4D93-4F98-8AB4-27D0565ADC51") : public IWMCodecInfo2 {
  STDMETHOD(GetCodecFormatProp)(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex, const WCHAR* pszName,
                                WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) PURE;
  STDMETHOD(GetCodecProp)(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType,
                          BYTE* pValue, DWORD* pdwSize) PURE;
  STDMETHOD(SetCodecEnumerationSetting)(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName,
                                        WMT_ATTR_DATATYPE Type, const BYTE* pValue, DWORD dwSize) PURE;
  STDMETHOD(GetCodecEnumerationSetting)(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName,
                                        WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) PURE;
};

// dwType says how to read pValue, which is valid just for the duration of the call, so copy what
// is needed later. pvContext is the pointer the caller supplied when it started the operation.
// Calls can arrive on a thread other than the one that started it.
ZR_INTERFACE(IWMStatusCallback, "6D7CDC70-9888-11D3-8EDC-00C04F6109CF") : public IUnknown {
  STDMETHOD(OnStatus)(WMT_STATUS Status, HRESULT hr, WMT_ATTR_DATATYPE dwType, BYTE* pValue, void* pvContext) PURE;
};

// The calls have an order: the profile first, since it determines the inputs; then the output and
// input formats; then BeginWriting, the samples, and EndWriting, which completes the file. Sample
// times are in 100 ns units: at 25 frames a second, successive frames are 400,000 apart.
ZR_INTERFACE(IWMWriter, "96406BD4-2B2B-11D3-B36B-00C04F6108FF") : public IUnknown {
  STDMETHOD(SetProfileByID)(REFGUID guidProfile) PURE;
  STDMETHOD(SetProfile)(IWMProfile* pProfile) PURE;
  STDMETHOD(SetOutputFilename)(const WCHAR* pwszFilename) PURE;
  STDMETHOD(GetInputCount)(DWORD* pcInputs) PURE;
  STDMETHOD(GetInputProps)(DWORD dwInputNum, IWMInputMediaProps** ppInput) PURE;
  // pInput null: the input's samples are written as they come (stream samples).
  STDMETHOD(SetInputProps)(DWORD dwInputNum, IWMInputMediaProps* pInput) PURE;
  STDMETHOD(GetInputFormatCount)(DWORD dwInputNumber, DWORD* pcFormats) PURE;
  STDMETHOD(GetInputFormat)(DWORD dwInputNumber, DWORD dwFormatNumber, IWMInputMediaProps** pProps) PURE;
  STDMETHOD(BeginWriting)() PURE;
  STDMETHOD(EndWriting)() PURE;
  STDMETHOD(AllocateSample)(DWORD dwSampleSize, INSSBuffer** ppSample) PURE;
  STDMETHOD(WriteSample)(DWORD dwInputNum, QWORD cnsSampleTime, DWORD dwFlags, INSSBuffer* pSample) PURE;
  STDMETHOD(Flush)() PURE;
};

// A sink has to accept the header twice. One that writes to a file must seek back to offset 0 for
// the second and then not append there; a final header longer than the first would overwrite the
// data units behind it.
ZR_INTERFACE(IWMWriterSink, "96406BE4-2B2B-11D3-B36B-00C04F6108FF") : public IUnknown {
  // The file's header: it belongs at offset 0; it comes first and, with its final values, last.
  STDMETHOD(OnHeader)(INSSBuffer* pHeader) PURE;
  STDMETHOD(IsRealTime)(BOOL* pfRealTime) PURE;
  STDMETHOD(AllocateDataUnit)(DWORD cbDataUnit, INSSBuffer** ppDataUnit) PURE;
  // The next bytes of the file, in order.
  STDMETHOD(OnDataUnit)(INSSBuffer* pDataUnit) PURE;
  STDMETHOD(OnEndWriting)() PURE;
};

// Open the file before writing begins, because the header arrives at that point; then attach the
// sink with IWMWriterAdvanced::AddSink.
ZR_INTERFACE(IWMWriterFileSink, "96406BE5-2B2B-11D3-B36B-00C04F6108FF") : public IWMWriterSink {
  STDMETHOD(Open)(const WCHAR* pwszFilename) PURE;
};

// Callers pass this struct by pointer, so its layout is fixed: four 8-byte counters, then six
// 4-byte rates, 32 + 24 = 56 bytes without padding.
struct WM_WRITER_STATISTICS {
  QWORD qwSampleCount;
  // A 64-bit count, since a DWORD would wrap at 4 GiB.
  QWORD qwByteCount;
  QWORD qwDroppedSampleCount;
  QWORD qwDroppedByteCount;
  DWORD dwCurrentBitrate;
  DWORD dwAverageBitrate;
  DWORD dwExpectedBitrate;
  // Sample rates are in thousandths of a sample per second, so 29.97 frames a second reads as
  // 29970, while the bit rates above are in plain bits per second.
  DWORD dwCurrentSampleRate;
  DWORD dwAverageSampleRate;
  DWORD dwExpectedSampleRate;
};

// Reached from the writer by QueryInterface. WriteStreamSample takes already compressed data and a
// stream number, where WriteSample takes an input number. Its times mix units: 1.5 seconds is
// 15,000,000 in cnsSampleTime but 1500 in msSampleSendTime.
ZR_INTERFACE(IWMWriterAdvanced, "96406BE3-2B2B-11D3-B36B-00C04F6108FF") : public IUnknown {
  STDMETHOD(GetSinkCount)(DWORD* pcSinks) PURE;
  STDMETHOD(GetSink)(DWORD dwSinkNum, IWMWriterSink** ppSink) PURE;
  STDMETHOD(AddSink)(IWMWriterSink* pSink) PURE;
  STDMETHOD(RemoveSink)(IWMWriterSink* pSink) PURE;
  STDMETHOD(WriteStreamSample)(WORD wStreamNum, QWORD cnsSampleTime, DWORD msSampleSendTime,
                               QWORD cnsSampleDuration, DWORD dwFlags, INSSBuffer* pSample) PURE;
  STDMETHOD(SetLiveSource)(BOOL fIsLiveSource) PURE;
  STDMETHOD(IsRealTime)(BOOL* pfRealTime) PURE;
  STDMETHOD(GetWriterTime)(QWORD* pcnsCurrentTime) PURE;
  STDMETHOD(GetStatistics)(WORD wStreamNum, WM_WRITER_STATISTICS* pStats) PURE;
  STDMETHOD(SetSyncTolerance)(DWORD msWindow) PURE;
  STDMETHOD(GetSyncTolerance)(DWORD* pmsWindow) PURE;
};

// Lengths here are WORDs, so a value cannot exceed 65,535 bytes, whereas IWMPropertyVault takes a
// DWORD size.
ZR_INTERFACE(IWMWriterAdvanced2, "962DC1EC-C046-4DB8-9CC7-26CEAE500817") : public IWMWriterAdvanced {
  STDMETHOD(GetInputSetting)(DWORD dwInputNum, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                             WORD* pcbLength) PURE;
  STDMETHOD(SetInputSetting)(DWORD dwInputNum, const WCHAR* pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                             WORD cbLength) PURE;
};

// Stream number 0 addresses the file as a whole, where title and author belong. Set attributes
// before BeginWriting, which emits the header. cbLength counts bytes with the terminator: the
// title "Abc" is (3 + 1) * 2 = 8.
ZR_INTERFACE(IWMHeaderInfo, "96406BDA-2B2B-11D3-B36B-00C04F6108FF") : public IUnknown {
  STDMETHOD(GetAttributeCount)(WORD wStreamNum, WORD* pcAttributes) PURE;
  STDMETHOD(GetAttributeByIndex)(WORD wIndex, WORD* pwStreamNum, WCHAR* pwszName, WORD* pcchNameLen,
                                 WMT_ATTR_DATATYPE* pType, BYTE* pValue, WORD* pcbLength) PURE;
  STDMETHOD(GetAttributeByName)(WORD* pwStreamNum, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                WORD* pcbLength) PURE;
  STDMETHOD(SetAttribute)(WORD wStreamNum, const WCHAR* pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                          WORD cbLength) PURE;
};

// StartIndexing succeeding means that the work began, not that it worked; the result comes with
// WMT_CLOSED. Whatever pvContext points to has to stay alive until then.
ZR_INTERFACE(IWMIndexer, "6D7CDC71-9888-11D3-8EDC-00C04F6109CF") : public IUnknown {
  // Indexes the file on a thread of its own; the callback hears WMT_STARTED, then WMT_CLOSED
  // with the result.
  STDMETHOD(StartIndexing)(const WCHAR* pwszURL, IWMStatusCallback* pCallback, void* pvContext) PURE;
  STDMETHOD(Cancel)() PURE;
};

// The system profiles, by the runtime's published identifiers (wmsysprf).
#define ZR_WM_PROFILE(name, text) inline constexpr GUID WMProfile_##name = ::zr::detail::ParseGuid(text);
// Expands to a constant named WMProfile_V40_DialUpMBR. Being inline, it is one object shared by
// the sources that include this header, with no separate definition to link.
ZR_WM_PROFILE(V40_DialUpMBR, "FD7F47F1-72A6-45A4-80F0-3AECEFC32C07")
ZR_WM_PROFILE(V40_IntranetMBR, "82CD3321-A94A-4FFC-9C2B-092C10CA16E7")
ZR_WM_PROFILE(V40_2856100MBR, "5A1C2206-DC5E-4186-BEB2-4C5A994B132E")
ZR_WM_PROFILE(V40_6VoiceAudio, "D508978A-11A0-4D15-B0DA-ACDC99D4F890")
ZR_WM_PROFILE(V40_16AMRadio, "0F4BE81F-D57D-41E1-B2E3-2FAD986BFEC2")
ZR_WM_PROFILE(V40_288FMRadioMono, "7FA57FC8-6EA4-4645-8ABF-B6E5A8F814A1")
ZR_WM_PROFILE(V40_288FMRadioStereo, "22FCF466-AA40-431F-A289-06D0EA1A1E40")
ZR_WM_PROFILE(V40_56DialUpStereo, "E8026F87-E905-4594-A3C7-00D00041D1D9")
ZR_WM_PROFILE(V40_64Audio, "4820B3F7-CBEC-41DC-9391-78598714C8E5")
ZR_WM_PROFILE(V40_96Audio, "0EFA0EE3-9E64-41E2-837F-3C0038F327BA")
ZR_WM_PROFILE(V40_128Audio, "93DDBE12-13DC-4E32-A35E-40378E34279A")
ZR_WM_PROFILE(V40_288VideoVoice, "BB2BC274-0EB6-4DA9-B550-ECF7F2B9948F")
ZR_WM_PROFILE(V40_288VideoAudio, "AC617F2D-6CBE-4E84-8E9A-CE151A12A354")
ZR_WM_PROFILE(V40_288VideoWebServer, "ABF2F00D-D555-4815-94CE-8275F3A70BFE")
ZR_WM_PROFILE(V40_56DialUpVideo, "E21713BB-652F-4DAB-99DE-71E04400270F")
ZR_WM_PROFILE(V40_56DialUpVideoWebServer, "B756FF10-520F-4749-A399-B780E2FC9250")
ZR_WM_PROFILE(V40_100Video, "8F99DDD8-6684-456B-A0A3-33E1316895F0")
ZR_WM_PROFILE(V40_250Video, "541841C3-9339-4F7B-9A22-B11540894E42")
ZR_WM_PROFILE(V40_512Video, "70440E6D-C4EF-4F84-8CD0-D5C28686E784")
ZR_WM_PROFILE(V40_1MBVideo, "B4482A4C-CC17-4B07-A94E-9818D5E0F13F")
ZR_WM_PROFILE(V40_3MBVideo, "55374AC0-309B-4396-B88F-E6E292113F28")
ZR_WM_PROFILE(V70_DialUpMBR, "5B16E74B-4068-45B5-B80E-7BF8C80D2C2F")
ZR_WM_PROFILE(V70_IntranetMBR, "045880DC-34B6-4CA9-A326-73557ED143F3")
ZR_WM_PROFILE(V70_2856100MBR, "07DF7A25-3FE2-4A5B-8B1E-348B0721CA70")
ZR_WM_PROFILE(V70_288VideoVoice, "B952F38E-7DBC-4533-A9CA-B00B1C6E9800")
ZR_WM_PROFILE(V70_288VideoAudio, "58BBA0EE-896A-4948-9953-85B736F83947")
ZR_WM_PROFILE(V70_288VideoWebServer, "70A32E2B-E2DF-4EBD-9105-D9CA194A2D50")
ZR_WM_PROFILE(V70_56VideoWebServer, "DEF99E40-57BC-4AB3-B2D1-B6E3CAF64257")
ZR_WM_PROFILE(V70_64VideoISDN, "C2B7A7E9-7B8E-4992-A1A1-068217A3B311")
ZR_WM_PROFILE(V70_100Video, "D9F3C932-5EA9-4C6D-89B4-2686E515426E")
ZR_WM_PROFILE(V70_256Video, "AFE69B3A-403F-4A1B-8007-0E21CFB3DF84")
ZR_WM_PROFILE(V70_384Video, "F3D45FBB-8782-44DF-97C6-8678E2F9B13D")
ZR_WM_PROFILE(V70_768Video, "0326EBB6-F76E-4964-B0DB-E729978D35EE")
ZR_WM_PROFILE(V70_1500Video, "0B89164A-5490-4686-9E37-5A80884E5146")
ZR_WM_PROFILE(V70_2000Video, "AA980124-BF10-4E4F-9AFD-4329A7395CFF")
ZR_WM_PROFILE(V70_700FilmContentVideo, "7A747920-2449-4D76-99CB-FDB0C90484D4")
ZR_WM_PROFILE(V70_1500FilmContentVideo, "F6A5F6DF-EE3F-434C-A433-523CE55F516B")
ZR_WM_PROFILE(V70_6VoiceAudio, "EABA9FBF-B64F-49B3-AA0C-73FBDD150AD0")
ZR_WM_PROFILE(V70_288FMRadioMono, "C012A833-A03B-44A5-96DC-ED95CC65582D")
ZR_WM_PROFILE(V70_288FMRadioStereo, "E96D67C9-1A39-4DC4-B900-B1184DC83620")
ZR_WM_PROFILE(V70_56DialUpStereo, "674EE767-0949-4FAC-875E-F4C9C292013B")
ZR_WM_PROFILE(V70_64AudioISDN, "91DEA458-9D60-4212-9C59-D40919C939E4")
ZR_WM_PROFILE(V70_64Audio, "B29CFFC6-F131-41DB-B5E8-99D8B0B945F4")
ZR_WM_PROFILE(V70_96Audio, "A9D4B819-16CC-4A59-9F37-693DBB0302D6")
ZR_WM_PROFILE(V70_128Audio, "C64CF5DA-DF45-40D3-8027-DE698D68DC66")
ZR_WM_PROFILE(V70_225VideoPDA, "F55EA573-4C02-42B5-9026-A8260C438A9F")
ZR_WM_PROFILE(V70_150VideoPDA, "0F472967-E3C6-4797-9694-F0304C5E2F17")
ZR_WM_PROFILE(V80_255VideoPDA, "FEEDBCDF-3FAC-4C93-AC0D-47941EC72C0B")
ZR_WM_PROFILE(V80_150VideoPDA, "AEE16DFA-2C14-4A2F-AD3F-A3034031784F")
ZR_WM_PROFILE(V80_28856VideoMBR, "D66920C4-C21F-4EC8-A0B4-95CF2BD57FC4")
ZR_WM_PROFILE(V80_100768VideoMBR, "5BDB5A0E-979E-47D3-9596-73B386392A55")
ZR_WM_PROFILE(V80_288100VideoMBR, "D8722C69-2419-4B36-B4E0-6E17B60564E5")
ZR_WM_PROFILE(V80_288Video, "3DF678D9-1352-4186-BBF8-74F0C19B6AE2")
ZR_WM_PROFILE(V80_56Video, "254E8A96-2612-405C-8039-F0BF725CED7D")
ZR_WM_PROFILE(V80_100Video, "A2E300B4-C2D4-4FC0-B5DD-ECBD948DC0DF")
ZR_WM_PROFILE(V80_256Video, "BBC75500-33D2-4466-B86B-122B201CC9AE")
ZR_WM_PROFILE(V80_384Video, "29B00C2B-09A9-48BD-AD09-CDAE117D1DA7")
ZR_WM_PROFILE(V80_768Video, "74D01102-E71A-4820-8F0D-13D2EC1E4872")
ZR_WM_PROFILE(V80_700NTSCVideo, "C8C2985F-E5D9-4538-9E23-9B21BF78F745")
ZR_WM_PROFILE(V80_1400NTSCVideo, "931D1BEE-617A-4BCD-9905-CCD0786683EE")
ZR_WM_PROFILE(V80_384PALVideo, "9227C692-AE62-4F72-A7EA-736062D0E21E")
ZR_WM_PROFILE(V80_700PALVideo, "EC298949-639B-45E2-96FD-4AB32D5919C2")
ZR_WM_PROFILE(V80_288MonoAudio, "7EA3126D-E1BA-4716-89AF-F65CEE0C0C67")
ZR_WM_PROFILE(V80_288StereoAudio, "7E4CAB5C-35DC-45BB-A7C0-19B28070D0CC")
ZR_WM_PROFILE(V80_32StereoAudio, "60907F9F-B352-47E5-B210-0EF1F47E9F9D")
ZR_WM_PROFILE(V80_48StereoAudio, "5EE06BE5-492B-480A-8A8F-12F373ECF9D4")
ZR_WM_PROFILE(V80_64StereoAudio, "09BB5BC4-3176-457F-8DD6-3CD919123E2D")
ZR_WM_PROFILE(V80_96StereoAudio, "1FC81930-61F2-436F-9D33-349F2A1C0F10")
ZR_WM_PROFILE(V80_128StereoAudio, "407B9450-8BDC-4EE5-88B8-6F527BD941F2")
ZR_WM_PROFILE(V80_288VideoOnly, "8C45B4C7-4AEB-4F78-A5EC-88420B9DADEF")
ZR_WM_PROFILE(V80_56VideoOnly, "6E2A6955-81DF-4943-BA50-68A986A708F6")
ZR_WM_PROFILE(V80_FAIRVBRVideo, "3510A862-5850-4886-835F-D78EC6A64042")
ZR_WM_PROFILE(V80_HIGHVBRVideo, "0F10D9D3-3B04-4FB0-A3D3-88D4AC854ACC")
ZR_WM_PROFILE(V80_BESTVBRVideo, "048439BA-309C-440E-9CB4-3DCCA3756423")
#undef ZR_WM_PROFILE

extern "C" {
// C linkage keeps the exported names unmangled. On success the caller owns one reference to the
// returned object and must Release it; the same holds for the three functions below.
HRESULT STDMETHODCALLTYPE WMCreateProfileManager(IWMProfileManager** ppProfileManager);
HRESULT STDMETHODCALLTYPE WMCreateWriter(IUnknown* pUnkCert, IWMWriter** ppWriter);
// The sink comes without a file; call Open on it before adding it to a writer.
HRESULT STDMETHODCALLTYPE WMCreateWriterFileSink(IWMWriterFileSink** ppSink);
HRESULT STDMETHODCALLTYPE WMCreateIndexer(IWMIndexer** ppIndexer);
}
