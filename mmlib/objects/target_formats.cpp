// The target-format collection: its built-in rows, the list operations, selection, and the
// properties and compressor checks of one format.
#include "objects/target_formats.h"

#include <new>

#include "collections/moniker_collection.h"
#include "filters/asf_mux.h"
#include "filters/dest_filters.h"

namespace {

// The factories sit in named constants because Row stores the address of a function pointer.
// FinalConstruct dereferences that address, and a null one means the row has no factory.
const LPFNNewCOMObject kWavDest = CreateWavDestFilter;
const LPFNNewCOMObject kMpegAudioDest = CreateMpegAudioDestFilter;
const LPFNNewCOMObject kAsfMux = CreateASFMuxFilter;
const LPFNNewCOMObject kRawAsfMux = CreateRawASFMuxFilter;

// Each prefix is the device class and category part of a moniker display name. Adjacent string
// literals join at compile time, so the prefix must come directly before the rest of the name.
#define F_ u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"
#define V_ u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\"
#define A_ u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\"
#define C_ u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\"

// These three are the candidates for the default MP3 row, and FinalConstruct tries them in this
// order. CheckCompressor also compares against kLameMp3, so changing that string changes which
// compressor gets the special case there.
const char16_t kVornMp3[] = A_ u"{B8D27088-DF5F-4B7C-98DC-0E91A1696286}";
const char16_t kLameMp3[] = F_ u"{B8D27088-FF5F-4B7C-98DC-0E91A1696286}";
const char16_t kAcmMp3[] = C_ u"85MPEG Layer-3";

// One built-in format. The initializers in kRows are positional, so reordering these members
// silently shifts neighbouring strings of the same type. A null text leaves the matching BSTR of
// the format null, which its getter reports as an empty string.
struct Row {
  const char16_t* name;
  const char16_t* audio;
  const char16_t* video;
  const char16_t* avMux;
  const char16_t* mux;
  // Used instead of mux when the multiplexer is made by a function in this library; no row sets
  // both.
  const LPFNNewCOMObject* creator;
  const char16_t* sinkSubType;
  const char16_t* sink;
  // Copied unchanged into m_streams; a format added by name starts with -1.
  LONG streams;
  // Selects the compressor rules in IsValidCompressor and the two recommendation getters. Kinds
  // that have a pair table are resolved by TableOfKind, so a new kind needs an entry in each of
  // those switches.
  LONG kind;
};

const char16_t kAviMux[] = F_ u"{E2510970-F137-11CE-8B67-00AA00A3F1A6}";
const char16_t kDvMux[] = F_ u"{129D7E40-C10D-11D0-AFB9-00AA00B67A42}";
const char16_t kOggMux[] = F_ u"{401EC232-70FB-443b-8806-24B652DB1FB2}";
const char16_t kMpeg2Mux[] = F_ u"{E2B7DDF9-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kIsoMux[] = F_ u"{990D1978-E48D-43AF-B12D-24A7456EC89F}";
const char16_t kTsMux[] = F_ u"{E2B7DF2F-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kFlvMux[] = F_ u"{E2B7DF48-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kMxfMux[] = F_ u"{79D4F041-6C1D-415d-BBC7-C30CDBDE93DC}";
const char16_t kDicomMux[] = F_ u"{E2B7DDD6-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kDvrSink[] = F_ u"{E2B7DDE5-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kDvVideo[] = V_ u"DV Video Encoder";
const char16_t kPcm[] = C_ u"1PCM";
const char16_t kVornAac[] = A_ u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kVornH264[] = V_ u"Vorn H264 Encoder (4.0)";

// Subtype GUIDs are kept as text because AddFormat copies them into a BSTR and clients read and
// write them in that form. Rows that produce the same container share one constant.
const char16_t kSubAvi[] = u"{E436EB88-524F-11CE-9F53-0020AF0BA770}";
const char16_t kSubMpeg1Audio[] = u"{E436EB87-524F-11CE-9F53-0020AF0BA770}";
const char16_t kSubOgg[] = u"{D2855FA9-61A7-4DB0-B979-71F297C17A04}";
const char16_t kSubProgram[] = u"{E06D8022-DB46-11CF-B4D1-00805F6CBBEA}";
const char16_t kSubTransport[] = u"{E06D8023-DB46-11CF-B4D1-00805F6CBBEA}";
const char16_t kSubIso[] = u"{4C49534F-0000-0010-8000-00AA00389B71}";
const char16_t kSubFlv[] = u"{564C464C-0000-0010-8000-00AA00389B71}";
const char16_t kSubMxf[] = u"{1A537913-D36B-4B22-BE06-50EBA7924A21}";

// Row 22's audio compressor is chosen when the collection is built (null here).
const Row kRows[kBuiltInTargetFormats] = {
    {u"AVI", nullptr, nullptr, nullptr, kAviMux, nullptr, kSubAvi, nullptr, -1, 15},
    {u"WMV (Windows Media Codecs)", nullptr, nullptr, nullptr, F_ u"{7C23220E-55BB-11D3-8B16-00C04FB6BD3D}", nullptr,
     nullptr, nullptr, 3, 1},
    {u"WAVE", nullptr, nullptr, nullptr, nullptr, &kWavDest, u"{E436EB8B-524F-11CE-9F53-0020AF0BA770}", nullptr, 1, 12},
    {u"MPEG1Audio", nullptr, nullptr, nullptr, nullptr, &kMpegAudioDest, kSubMpeg1Audio, nullptr, 1, 2},
    {u"DICOM", nullptr, nullptr, nullptr, kDicomMux, nullptr, nullptr, nullptr, 2, 1},
    {u"DVSD", kPcm, kDvVideo, kDvMux, nullptr, nullptr, u"{64737664-0000-0010-8000-00AA00389B71}", nullptr, 3, 1},
    {u"MP3 (Fraunhofer Codec)", kAcmMp3, nullptr, nullptr, nullptr, &kMpegAudioDest, kSubMpeg1Audio, nullptr, 1, 1},
    {u"DVSD-AVI", kPcm, kDvVideo, kDvMux, kAviMux, nullptr, kSubAvi, nullptr, -1, 1},
    {u"WMV (Windows Media Codecs - Vorn Mux)", nullptr, nullptr, nullptr, nullptr, &kAsfMux, nullptr, nullptr, 3, 1},
    {u"ASF (Custom Codecs - Vorn Mux)", nullptr, nullptr, nullptr, nullptr, &kRawAsfMux, nullptr, nullptr, 3, 13},
    {u"Vorn Still Image", nullptr, nullptr, nullptr, F_ u"{E2B7DD85-38C5-11D5-91F6-00104BDB8FF9}", nullptr, nullptr,
     nullptr, 2, 1},
    {u"Raw Stream", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 14},
    {u"OGG", nullptr, nullptr, nullptr, kOggMux, nullptr, kSubOgg, nullptr, -1, 13},
    {u"DVSD-OGG", kPcm, kDvVideo, kDvMux, kOggMux, nullptr, kSubOgg, nullptr, -1, 1},
    {u"MPEG1 System", nullptr, nullptr, nullptr, F_ u"{E2B7DDF8-38C5-11D5-91F6-00104BDB8FF9}", nullptr,
     u"{E436EB84-524F-11CE-9F53-0020AF0BA770}", nullptr, 3, 3},
    {u"MPEG2 Program", nullptr, nullptr, nullptr, kMpeg2Mux, nullptr, kSubProgram, nullptr, 51, 4},
    {u"MP3 (Vorn Codec)", kVornMp3, nullptr, nullptr, nullptr, &kMpegAudioDest, kSubMpeg1Audio, nullptr, 1, 1},
    {u"DVD Image", nullptr, nullptr, nullptr, kMpeg2Mux, nullptr, kSubProgram,
     F_ u"{E2B7DDCF-38C5-11D5-91F6-00104BDB8FF9}", 3, 5},
    {u"Vorn Network", nullptr, nullptr, nullptr, F_ u"{E2B7DE01-38C5-11D5-91F6-00104BDB8FF9}", nullptr,
     u"{8256426B-28BF-4ebd-8EF4-306913875F34}", nullptr, -1, 13},
    {u"MPEG2-DICOM", nullptr, nullptr, nullptr, kMpeg2Mux, nullptr, kSubProgram, kDicomMux, 3, 6},
    {u"ISO", nullptr, nullptr, nullptr, kIsoMux, nullptr, kSubIso, nullptr, 3, 7},
    {u"MP3 (LAME Codec)", kLameMp3, nullptr, nullptr, nullptr, &kMpegAudioDest, kSubMpeg1Audio, nullptr, 1, 1},
    {u"MP3 (Default Codec)", nullptr, nullptr, nullptr, nullptr, &kMpegAudioDest, kSubMpeg1Audio, nullptr, 1, 1},
    {u"MPEG2 Transport", nullptr, nullptr, nullptr, kTsMux, nullptr, kSubTransport, nullptr, 51, 4},
    {u"Flash", nullptr, nullptr, nullptr, kFlvMux, nullptr, kSubFlv, nullptr, 3, 8},
    {u"Flash FLV (H263)", kAcmMp3, V_ u"Vorn H263 Encoder (2.0)", nullptr, kFlvMux, nullptr, kSubFlv, nullptr, 3, 9},
    {u"Flash F4V (H264)", kVornAac, kVornH264, nullptr, kIsoMux, nullptr, kSubIso, nullptr, 3, 11},
    {u"DVR (MPEG2 Program)", nullptr, nullptr, nullptr, kMpeg2Mux, nullptr, kSubProgram, kDvrSink, 19, 4},
    {u"DVR (MPEG2 Transport)", nullptr, nullptr, nullptr, kTsMux, nullptr, kSubTransport, kDvrSink, 19, 4},
    {u"DVR (Stream)", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kDvrSink, -1, 13},
    {u"MXF", nullptr, nullptr, nullptr, kMxfMux, nullptr, kSubMxf, nullptr, 3, 16},
    {u"DVSD-MXF", kPcm, kDvVideo, kDvMux, kMxfMux, nullptr, kSubMxf, nullptr, 3, 1},
    {u"MKV", nullptr, nullptr, nullptr, F_ u"{0B38484F-F07F-49cf-B237-0E17E9DF2FDE}", nullptr,
     u"{49952F4C-3EDC-4A9B-8906-1DE02A3D4BC2}", nullptr, 7, 17},
    {u"Flash FLV (H264)", kVornAac, kVornH264, nullptr, kFlvMux, nullptr, kSubFlv, nullptr, 3, 10},
};

// ---- compressor tables ----

struct TypePair {
  GUID major;
  GUID sub;
};

// Builds a media subtype by placing a 32-bit tag in the first field of the common base GUID. For
// example, Tag(0x55) is {00000055-0000-0010-8000-00AA00389B71}.
constexpr GUID Tag(DWORD tag) { return GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}; }
// The first character lands in the lowest byte, so "avc1" becomes 0x31637661. The array bound of 5
// (four characters and the terminator) rejects codes of another length at compile time. Case
// matters: "s263" and "S263" are different subtypes.
constexpr GUID FourCC(const char (&c)[5]) {
  return Tag(DWORD(BYTE(c[0])) | DWORD(BYTE(c[1])) << 8 | DWORD(BYTE(c[2])) << 16 | DWORD(BYTE(c[3])) << 24);
}
constexpr GUID kVideo = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Acts as a wildcard when it is the wanted GUID in GuidMatches; kTable12 relies on this.
constexpr GUID kNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Its first field is zero because GuidMatches clears that field in the registered GUID before
// comparing. As a wanted GUID it therefore stands for every subtype that shares the remaining 96
// bits.
constexpr GUID kFamily = {0x00000000, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}};
constexpr GUID kMpeg1Payload = {0xE436EB81, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID kMpeg1Video = {0xE436EB86, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID kMpeg1Audio = {0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID kMpeg2Video = {0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
constexpr GUID kMpeg2Audio = {0xE06D802B, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
constexpr GUID kAc3 = {0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
constexpr GUID kLpcm = {0xE06D8032, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// The number in each table name is the format kind it serves. A compressor passes if one pair
// matches, so the order of pairs affects only how soon the search stops.
const TypePair kTable2[] = {{kAudio, Tag(0x50)}, {kAudio, kMpeg1Audio}, {kAudio, Tag(0x55)}};
const TypePair kTable3[] = {{kVideo, kMpeg1Payload}, {kVideo, kMpeg1Video}, {kVideo, FourCC("ZMP2")},
                            {kAudio, Tag(0x50)},     {kAudio, kMpeg1Audio}, {kAudio, Tag(0x55)}};
// Besides serving kind 4, this table decides whether get_RecommendedVideoCompressor offers a
// probed encoder, so removing a video pair can change the recommendation for kinds 3 to 6.
const TypePair kTable4[] = {{kVideo, kMpeg2Video},    {kVideo, kMpeg1Payload}, {kVideo, kMpeg1Video},
                            {kVideo, FourCC("ZMP2")}, {kVideo, FourCC("h264")}, {kVideo, FourCC("mp4v")},
                            {kAudio, Tag(0x50)},      {kAudio, kMpeg2Audio},    {kAudio, kAc3},
                            {kAudio, kLpcm},          {kAudio, Tag(0xFF)},      {kAudio, Tag(0x55)}};
const TypePair kTable5[] = {{kVideo, kMpeg2Video}, {kVideo, kMpeg1Payload}, {kVideo, kMpeg1Video},
                            {kVideo, FourCC("ZMP2")}, {kAudio, Tag(0x50)},  {kAudio, kMpeg2Audio},
                            {kAudio, kAc3},        {kAudio, kLpcm}};
// Close to kTable5 but not interchangeable with it: this one accepts Tag(0x55) and leaves out kAc3
// and kLpcm.
const TypePair kTable6[] = {{kVideo, kMpeg2Video}, {kVideo, kMpeg1Payload}, {kVideo, kMpeg1Video},
                            {kVideo, FourCC("ZMP2")}, {kAudio, Tag(0x50)},  {kAudio, kMpeg2Audio},
                            {kAudio, Tag(0x55)}};
// kFamily covers a whole range of subtypes here, for video and for audio, while the FourCC pairs
// each match one exact subtype.
const TypePair kTable7[] = {{kVideo, kFamily},        {kVideo, FourCC("mp4v")}, {kVideo, FourCC("avc1")},
                            {kVideo, FourCC("s263")}, {kVideo, FourCC("Z263")}, {kVideo, FourCC("h263")},
                            {kAudio, kFamily},        {kAudio, FourCC("mp4a")}, {kAudio, FourCC("samr")}};
const TypePair kTable8[] = {{kVideo, FourCC("S263")}, {kVideo, FourCC("OVP6")}, {kVideo, FourCC("avc1")},
                            {kAudio, Tag(0x01)},      {kAudio, Tag(0x55)},      {kAudio, Tag(0xFF)}};
// The null subtype lets through any filter that registers an output type with the audio major
// type, whatever its format.
const TypePair kTable12[] = {{kAudio, kNull}};
const TypePair kTable16[] = {{kVideo, FourCC("dvsd")}, {kVideo, FourCC("h264")}, {kVideo, kMpeg2Video},
                             {kVideo, FourCC("ZJ2K")}, {kAudio, Tag(0x50)},      {kAudio, Tag(0x55)},
                             {kAudio, kAc3},           {kAudio, Tag(0x01)}};
// The entry starting with 0x31637661 has the same tail as kFamily but a nonzero first field, so it
// matches that single subtype and not the family.
const TypePair kTable17[] = {
    {kVideo, kMpeg2Video},
    {kVideo, kMpeg1Payload},
    {kVideo, kMpeg1Video},
    {kAudio, Tag(0x50)},
    {kAudio, Tag(0x01)},
    {kAudio, kMpeg2Audio},
    {kAudio, kAc3},
    {kAudio, kLpcm},
    {kAudio, Tag(0xFF)},
    {kAudio, Tag(0x55)},
    {kVideo, FourCC("ZTHE")},
    {kVideo, {0x31637661, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}}},
    {kVideo, FourCC("VP80")},
    {kVideo, FourCC("SNOW")},
    {kVideo, FourCC("RV10")},
    {kVideo, FourCC("RV20")},
    {kVideo, FourCC("RV30")},
    {kVideo, FourCC("RV40")},
    {kAudio, FourCC("14_4")},
    {kAudio, FourCC("28_8")},
    {kAudio, FourCC("ATRC")},
    {kAudio, FourCC("COOK")},
    {kAudio, FourCC("DNET")},
    {kAudio, FourCC("SIPR")},
    {kAudio, {0xCDDCA2D5, 0x6D75, 0x4F98, {0x84, 0x0E, 0x73, 0x7B, 0xED, 0xD5, 0xC6, 0x3B}}},
    {kAudio, {0x8D2FD10B, 0x5841, 0x4A6B, {0x89, 0x05, 0x58, 0x8F, 0xEC, 0x1A, 0xDE, 0xD9}}},
};

// N is deduced from the array, so adding a pair to a table needs no count to be updated. The
// returned pointer stays valid because the tables have static storage.
template <size_t N>
constexpr std::pair<const TypePair*, size_t> Table(const TypePair (&t)[N]) {
  return {t, N};
}

// Kinds without a table get a null pointer and a count of 0. CheckCompressor then has nothing to
// loop over and answers Invalid.
std::pair<const TypePair*, size_t> TableOfKind(int kind) {
  switch (kind) {
    case 2: return Table(kTable2);
    case 3: return Table(kTable3);
    case 4: return Table(kTable4);
    case 5: return Table(kTable5);
    case 6: return Table(kTable6);
    case 7: return Table(kTable7);
    case 8: return Table(kTable8);
    case 12: return Table(kTable12);
    case 16: return Table(kTable16);
    case 17: return Table(kTable17);
    default: return {nullptr, 0};
  }
}

// One GUID of a pair against a registered one: GUID_NULL matches anything, the family
// identifier matches any GUID equal to it once its first 32 bits are 0.
bool GuidMatches(const GUID& want, const CLSID* have) {
  // The wildcard test comes before the null test so that a registered type with no GUID pointer
  // still satisfies a wildcard.
  if (IsEqualGUID(want, kNull)) return true;
  if (!have) return false;
  if (IsEqualGUID(want, *have)) return true;
  // For example, {31637661-5349-4D4F-4544-494154595045} becomes kFamily once Data1 is cleared, so
  // it matches; a GUID with the same Data1 but the base tail of Tag does not.
  if (IsEqualGUID(want, kFamily)) {
    // Works on a copy because the registered GUID belongs to the parsed record and is compared
    // again for later pairs.
    GUID g = *have;
    g.Data1 = 0;
    return IsEqualGUID(g, kFamily);
  }
  return false;
}

// Both halves must match within the same registered type. A video major type in one entry and a
// fitting subtype in another do not add up to a match.
bool PairMatchesTypes(const TypePair& pair, const REGPINTYPES* types, UINT count) {
  for (UINT i = 0; types && i < count; ++i)
    if (GuidMatches(pair.major, types[i].clsMajorType) && GuidMatches(pair.sub, types[i].clsMinorType)) return true;
  return false;
}

// Looks only at output pins, since the question is what the compressor produces. A filter that
// merely accepts the wanted type as input, such as a decoder, does not match.
bool PairMatchesRecord(const TypePair& pair, const REGFILTER2* record) {
  // The version decides which member of the record's union is valid. Version 2 and later describe
  // pins with rgPins2 and flag bits, earlier ones with rgPins and bOutput, so reading the wrong
  // one would misinterpret the memory.
  if (record->dwVersion >= 2) {
    for (ULONG i = 0; record->rgPins2 && i < record->cPins2; ++i)
      if ((record->rgPins2[i].dwFlags & REG_PINFLAG_B_OUTPUT) &&
          PairMatchesTypes(pair, record->rgPins2[i].lpMediaType, record->rgPins2[i].nMediaTypes))
        return true;
  } else {
    for (ULONG i = 0; record->rgPins && i < record->cPins; ++i)
      if (record->rgPins[i].bOutput &&
          PairMatchesTypes(pair, record->rgPins[i].lpMediaType, record->rgPins[i].nMediaTypes))
        return true;
  }
  return false;
}

// The parsed registration of the filter a moniker names (CoTaskMemFree), or null.
REGFILTER2* ReadRegistration(LPCWSTR name) {
  // The mapper is not used to search for filters here. It is created because the same object
  // offers IAMFilterData, which decodes the registered binary data.
  CComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              reinterpret_cast<void**>(&mapper))) ||
      !mapper)
    return nullptr;
  CComPtr<IMoniker> moniker;
  // Requires exactly S_OK, so any other success code from the parse also counts as no
  // registration.
  if (zrmm::monikers::ParseName(name, &moniker) != S_OK || !moniker) return nullptr;
  CComPtr<IPropertyBag> bag;
  // Binding to storage gives access to the registered properties without creating the filter
  // itself, so a check does not load the encoder.
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) || !bag)
    return nullptr;
  VARIANT data;
  VariantInit(&data);
  // The preset type asks the property bag for a byte array. The type is tested again after the
  // read, before parray is used.
  data.vt = VT_ARRAY | VT_UI1;
  REGFILTER2* record = nullptr;
  if (SUCCEEDED(bag->Read(u"FilterData", &data, nullptr)) && data.vt == (VT_ARRAY | VT_UI1) && data.parray) {
    CComQIPtr<IAMFilterData> parser(mapper);
    BYTE* bytes = nullptr;
    if (parser && SUCCEEDED(SafeArrayAccessData(data.parray, reinterpret_cast<void**>(&bytes)))) {
      // These defaults describe an empty array, so if the bounds cannot be read the size comes out
      // as 0.
      LONG lower = 0, upper = -1;
      SafeArrayGetLBound(data.parray, 1, &lower);
      SafeArrayGetUBound(data.parray, 1, &upper);
      BYTE* block = nullptr;
      // SAFEARRAY bounds are inclusive: 0 to 99 gives 100 bytes, and an upper bound below the
      // lower one means empty.
      ULONG size = upper >= lower ? ULONG(upper - lower + 1) : 0;
      if (SUCCEEDED(parser->ParseFilterData(bytes, size, &block))) record = reinterpret_cast<REGFILTER2*>(block);
      // The array must be unlocked before VariantClear below, because a locked SAFEARRAY cannot be
      // destroyed.
      SafeArrayUnaccessData(data.parray);
    }
  }
  VariantClear(&data);
  return record;
}

// Turns null into an allocated empty string, so on success the caller receives a non-null BSTR
// that it must free.
HRESULT CopyText(LPCWSTR text, BSTR* out) {
  *out = SysAllocString(text ? text : u"");
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Recommended by get_RecommendedAudioCompressor for kinds 2 to 6 and 16.
const char16_t kMpegAudioEncoder[] = A_ u"Vorn MPEG Audio Encoder (2.0)";

}  // namespace

// ---- one format ----

void CzrmmTargetFormat::FinalRelease() {
  ReleaseFilterCache();
  // Iterates over the addresses of the members so that each one can be reset as well as freed.
  // SysFreeString accepts null, so texts that were never set need no test.
  for (BSTR* text : {&m_name, &m_mux, &m_avMux, &m_audioCompressor, &m_videoCompressor, &m_sink, &m_sinkSubType}) {
    SysFreeString(*text);
    *text = nullptr;
  }
}

// Shared by the text getters. Unset text is returned as an empty string, and the result is a copy
// that the caller owns, so changing it does not affect the format.
HRESULT CzrmmTargetFormat::GetText(BSTR text, BSTR* pValue) {
  if (!pValue) return Error(E_POINTER);
  HRESULT hr = CopyText(text, pValue);
  return FAILED(hr) ? Error(hr) : hr;
}

// Shared by the text setters. Formats marked read-only, which include the built-in rows, refuse
// the change with E_FAIL. A null value clears the text.
HRESULT CzrmmTargetFormat::PutText(BSTR* text, BSTR value) {
  if (m_readOnly) return Error(E_FAIL);
  BSTR copy = nullptr;
  if (value) {
    // The copy is made before the old text is freed, so running out of memory leaves the format
    // unchanged and passing in the current BSTR still works. Copying by length keeps embedded null
    // characters.
    copy = SysAllocStringLen(value, SysStringLen(value));
    if (!copy) return Error(E_OUTOFMEMORY);
  }
  SysFreeString(*text);
  *text = copy;
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormat::get_Name(BSTR* pName) { return GetText(m_name, pName); }
STDMETHODIMP CzrmmTargetFormat::get_Mux(BSTR* pValue) { return GetText(m_mux, pValue); }
STDMETHODIMP CzrmmTargetFormat::put_Mux(BSTR value) { return PutText(&m_mux, value); }
STDMETHODIMP CzrmmTargetFormat::get_Sink(BSTR* pValue) { return GetText(m_sink, pValue); }
STDMETHODIMP CzrmmTargetFormat::put_Sink(BSTR value) { return PutText(&m_sink, value); }
STDMETHODIMP CzrmmTargetFormat::get_SinkSubType(BSTR* pValue) { return GetText(m_sinkSubType, pValue); }
STDMETHODIMP CzrmmTargetFormat::put_SinkSubType(BSTR value) { return PutText(&m_sinkSubType, value); }
STDMETHODIMP CzrmmTargetFormat::get_AudioCompressor(BSTR* pValue) { return GetText(m_audioCompressor, pValue); }
STDMETHODIMP CzrmmTargetFormat::put_AudioCompressor(BSTR value) { return PutText(&m_audioCompressor, value); }
STDMETHODIMP CzrmmTargetFormat::get_VideoCompressor(BSTR* pValue) { return GetText(m_videoCompressor, pValue); }
STDMETHODIMP CzrmmTargetFormat::put_VideoCompressor(BSTR value) { return PutText(&m_videoCompressor, value); }
STDMETHODIMP CzrmmTargetFormat::get_AVMux(BSTR* pValue) { return GetText(m_avMux, pValue); }
STDMETHODIMP CzrmmTargetFormat::put_AVMux(BSTR value) { return PutText(&m_avMux, value); }

// Selection is not stored in the format but derived from the collection's m_selected, so at most
// one format of a collection can report being selected.
STDMETHODIMP CzrmmTargetFormat::get_Selected(VARIANT_BOOL* pSelected) {
  if (!pSelected) return Error(E_POINTER);
  *pSelected = m_owner && m_owner->m_selected == this ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Any value selects the format; the collection's Selection clears a selection.
STDMETHODIMP CzrmmTargetFormat::put_Selected(VARIANT_BOOL) {
  // Unlink clears m_owner, so a client that still holds a format after its removal gets E_FAIL
  // here.
  if (!m_owner) return Error(E_FAIL);
  HRESULT hr = m_owner->SetSelection(this);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmTargetFormat::get_ReadOnly(VARIANT_BOOL* pValue) {
  if (!pValue) return Error(E_POINTER);
  *pValue = m_readOnly ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormat::get_Streams(LONG* pValue) {
  if (!pValue) return Error(E_POINTER);
  *pValue = m_streams;
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormat::put_Streams(LONG value) {
  if (m_readOnly) return Error(E_FAIL);
  m_streams = value;
  return S_OK;
}

// Reads the filter's registration and looks for the first pair of the kind's table that one of its
// output pins offers. An empty name or a registration that cannot be read gives Invalid, so a
// compressor that is not installed looks the same as one that does not fit.
LONG CzrmmTargetFormat::CheckCompressor(LPCWSTR name, int kind) const {
  auto [pairs, count] = TableOfKind(kind);
  if (!name || !*name) return zrmmTargetFormat_Compressor_Invalid;
  // The comparison ignores case, so the spelling of the hexadecimal digits in the display name
  // does not matter.
  bool lame = lstrcmpiW(name, kLameMp3) == 0;
  REGFILTER2* record = ReadRegistration(name);
  if (!record) return zrmmTargetFormat_Compressor_Invalid;
  LONG result = zrmmTargetFormat_Compressor_Invalid;
  for (size_t i = 0; i < count; ++i) {
    const TypePair& pair = pairs[i];
    // This one compressor is accepted for MP3 audio whatever output types it registers, though its
    // registration must still be readable. The exception needs an audio Tag(0x55) pair in the
    // table: it applies for kind 6 but not for kind 5, where the registered types decide.
    bool lameMp3 = lame && IsEqualGUID(pair.major, kAudio) && IsEqualGUID(pair.sub, Tag(0x55));
    if (lameMp3 || PairMatchesRecord(pair, record)) {
      result = zrmmTargetFormat_Compressor_Valid;
      // Leaves the loop instead of returning, so the record is freed at the single point below.
      break;
    }
  }
  CoTaskMemFree(record);
  return result;
}

// The verdict goes into pResult and the call returns S_OK even for Invalid; an error code is
// returned only when an argument is null.
STDMETHODIMP CzrmmTargetFormat::IsValidCompressor(BSTR name, LONG* pResult) {
  if (!pResult || !name) return Error(E_POINTER);
  switch (m_formatKind) {
    // These kinds turn down every compressor without looking at its registration. They include the
    // rows that come with fixed compressors, such as the DVSD and named MP3 codec rows.
    case 1:
    case 9:
    case 10:
    case 11: *pResult = zrmmTargetFormat_Compressor_Invalid; break;
    // These kinds accept every name without a lookup, even one that is not registered.
    case 13:
    case 14:
    case 15: *pResult = zrmmTargetFormat_Compressor_Valid; break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 12:
    case 16:
    case 17: *pResult = CheckCompressor(name, m_formatKind); break;
    // Formats created by AddNamedFormat have kind 0 and end up here, since nothing is known about
    // what they accept.
    default: *pResult = zrmmTargetFormat_Compressor_Indeterminate; break;
  }
  return S_OK;
}

// Returns the display name of a suggested encoder without checking that it is installed. Unlike
// the plain text getters, it yields S_OK with a null string when the kind has no suggestion, so
// callers must allow for null.
STDMETHODIMP CzrmmTargetFormat::get_RecommendedAudioCompressor(BSTR* pValue) {
  if (!pValue) return Error(E_POINTER);
  *pValue = nullptr;
  LPCWSTR text = nullptr;
  switch (m_formatKind) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 16: text = kMpegAudioEncoder; break;
    case 7: text = A_ u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}"; break;
    case 8: text = kAcmMp3; break;
    case 17: text = A_ u"Vorn Vorbis Encoder"; break;
    default: return S_OK;
  }
  *pValue = SysAllocString(text);
  return *pValue ? S_OK : Error(E_OUTOFMEMORY);
}

// For kinds 3 to 6 the suggestion depends on which encoders are registered, and for the others it
// is fixed. As with audio, S_OK with a null string means there is none.
STDMETHODIMP CzrmmTargetFormat::get_RecommendedVideoCompressor(BSTR* pValue) {
  if (!pValue) return Error(E_POINTER);
  *pValue = nullptr;
  LPCWSTR text = nullptr;
  switch (m_formatKind) {
    case 3:
    case 4:
    case 5:
    case 6: {
      static const char16_t kMpeg2v3[] = V_ u"Vorn MPEG2 Encoder (3.0)";
      static const char16_t kMpeg2Pro[] = V_ u"Vorn MPEG2 Professional Encoder (2.0)";
      // Tries version 3.0, then the Professional encoder, and falls back to version 2.0 without
      // testing it. The probes use the table of kind 4 for all four kinds, and each one reads the
      // registration afresh.
      if (CheckCompressor(kMpeg2v3, 4) == zrmmTargetFormat_Compressor_Valid) text = kMpeg2v3;
      else if (CheckCompressor(kMpeg2Pro, 4) == zrmmTargetFormat_Compressor_Valid) text = kMpeg2Pro;
      else text = V_ u"Vorn MPEG2 Encoder (2.0)";
      break;
    }
    case 7: text = V_ u"Vorn MPEG4 Encoder (2.0)"; break;
    case 8: text = V_ u"Vorn H263 Encoder (2.0)"; break;
    case 16: text = V_ u"Vorn MPEG2 Encoder (3.0)"; break;
    case 17: text = V_ u"Vorn VP8 Encoder"; break;
    // Kinds 2 and 12, whose tables hold only audio types, come here along with the kinds that have
    // no table.
    default: return S_OK;
  }
  *pValue = SysAllocString(text);
  return *pValue ? S_OK : Error(E_OUTOFMEMORY);
}

STDMETHODIMP CzrmmTargetFormat::InterfaceSupportsErrorInfo(REFIID riid) {
  // S_OK tells COM clients that the error information set through Error() applies to calls on that
  // interface.
  return IsEqualIID(riid, IID_IzrmmTargetFormat) || IsEqualIID(riid, IID_IzrmmTargetFormat1) ||
                 IsEqualIID(riid, IID_IzrmmTargetFormat2)
             ? S_OK
             : S_FALSE;
}

// ---- the collection ----

HRESULT CzrmmTargetFormats::Create(CComObjectCached<CzrmmTargetFormats>** ppFormats) {
  if (!ppFormats) return E_POINTER;
  return zrmm::monikers::CreateCachedObject(ppFormats);
}

// Appends the rows in table order, so a built-in format's index equals its row number. The
// MP3_DEFAULT constant depends on this, and inserting a row in the middle would shift every later
// index. The first failure stops construction.
HRESULT CzrmmTargetFormats::FinalConstruct() {
  for (LONG i = 0; i < kBuiltInTargetFormats; ++i) {
    const Row& r = kRows[i];
    LPCWSTR audio = r.audio;
    if (i == zrmmConvert_TargetFormat_MP3_DEFAULT) {
      // The default MP3 row takes the first candidate whose friendly name can be found, and falls
      // back to the ACM codec without a test. The choice is made once, so a codec installed later
      // does not change an existing collection.
      if (GetFriendlyNameFromDisplayName(kVornMp3) == S_OK) audio = kVornMp3;
      else if (GetFriendlyNameFromDisplayName(kLameMp3) == S_OK) audio = kLameMp3;
      else audio = kAcmMp3;
    }
    HRESULT hr = AddFormat(r.name, audio, r.video, r.avMux, r.mux, r.creator ? *r.creator : nullptr, r.sinkSubType,
                           r.sink, r.streams, r.kind, -1, TRUE, nullptr);
    if (FAILED(hr)) return hr;
  }
  // Marks the boundary between built-in and added formats. Remove and Add refuse positions below
  // it.
  m_builtInCount = m_count;
  return S_OK;
}

void CzrmmTargetFormats::FinalRelease() {
  // Cleared directly, not through SetSelection, so the owner receives no selection callbacks
  // during teardown.
  m_selected = nullptr;
  // Entries still used by formats that outlive the collection stay with those formats.
  for (CTargetCacheEntry* e = m_cacheHead; e;) {
    // Saved first because the entry's own link is cleared in this pass.
    CTargetCacheEntry* next = e->next;
    e->list = nullptr;
    e->next = e->prev = nullptr;
    e = next;
  }
  // The cache list is taken apart before the formats are unlinked, because dropping the last
  // reference to a format runs its FinalRelease, which releases its cached filter.
  m_cacheHead = nullptr;
  while (m_first) Unlink(m_first);
}

// Creates a format, fills it in and links it before the given index; -1 or the current count
// appends. The position is resolved first, so a bad index fails before anything is allocated. All
// the other add methods and FinalConstruct go through here.
HRESULT CzrmmTargetFormats::AddFormat(LPCWSTR name, LPCWSTR audioCompressor, LPCWSTR videoCompressor, LPCWSTR avMux,
                                      LPCWSTR mux, LPFNNewCOMObject creator, LPCWSTR sinkSubType, LPCWSTR sink,
                                      LONG streams, LONG kind, LONG index, BOOL readOnly,
                                      CzrmmTargetFormat** ppFormat) {
  CzrmmTargetFormat* before = nullptr;
  if (index != -1 && index != m_count) {
    before = FormatAt(index);
    if (!before) return DISP_E_BADINDEX;
  }
  CComObjectCached<CzrmmTargetFormat>* format = nullptr;
  HRESULT hr = zrmm::monikers::CreateCachedObject(&format);
  if (FAILED(hr)) return hr;
  struct {
    BSTR* to;
    LPCWSTR from;
  } texts[] = {{&format->m_name, name},
               {&format->m_audioCompressor, audioCompressor},
               {&format->m_videoCompressor, videoCompressor},
               {&format->m_avMux, avMux},
               {&format->m_mux, mux},
               {&format->m_sinkSubType, sinkSubType},
               {&format->m_sink, sink}};
  for (auto& t : texts) {
    // A null source leaves the member null, which keeps an unset text distinct from an empty one
    // inside the object.
    if (!t.from) continue;
    *t.to = SysAllocString(t.from);
    if (!*t.to) {
      // Drops the only reference to the unfinished format, and its FinalRelease frees the strings
      // copied so far.
      format->Release();
      return E_OUTOFMEMORY;
    }
  }
  format->m_muxCreator = creator;
  format->m_streams = streams;
  format->m_formatKind = kind;
  format->m_readOnly = readOnly;
  Insert(format, before);
  // The pointer is handed out without an added reference. It stays valid while the format remains
  // in the collection, and a caller that needs it longer must call AddRef.
  if (ppFormat) *ppFormat = format;
  format->Release();  // the collection holds its own reference
  return S_OK;
}

// Adds a read-only format whose multiplexer is named by a moniker display name.
HRESULT CzrmmTargetFormats::AddMonikerFormat(LPCWSTR name, LPCWSTR audioCompressor, LPCWSTR videoCompressor,
                                             LPCWSTR avMux, LPCWSTR mux, LPCWSTR sinkSubType, LPCWSTR sink,
                                             LONG streams, LONG kind, LONG index) {
  return AddFormat(name, audioCompressor, videoCompressor, avMux, mux, nullptr, sinkSubType, sink, streams, kind,
                   index, TRUE, nullptr);
}

// Adds a read-only format whose multiplexer comes from a factory function. Its m_mux stays null,
// so get_Mux reports an empty string.
HRESULT CzrmmTargetFormats::AddFactoryFormat(LPCWSTR name, LPCWSTR audioCompressor, LPCWSTR videoCompressor,
                                             LPCWSTR avMux, LPFNNewCOMObject mux, LPCWSTR sinkSubType, LPCWSTR sink,
                                             LONG streams, LONG kind, LONG index) {
  return AddFormat(name, audioCompressor, videoCompressor, avMux, nullptr, mux, sinkSubType, sink, streams, kind,
                   index, TRUE, nullptr);
}

// Adds an editable format with only a name; a null name becomes an empty one. The texts are filled
// in afterwards through the put methods, and kind 0 makes compressor checks indeterminate.
HRESULT CzrmmTargetFormats::AddNamedFormat(LPCWSTR name, LONG index, CzrmmTargetFormat** ppFormat) {
  return AddFormat(name ? name : u"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, index,
                   FALSE, ppFormat);
}

// Links the format in front of before, or at the end when before is null. The caller must pass a
// before that belongs to this list.
void CzrmmTargetFormats::Insert(CzrmmTargetFormat* format, CzrmmTargetFormat* before) {
  // Taken before leaving the previous collection, whose Unlink releases a reference that might
  // otherwise be the last one.
  format->GetUnknown()->AddRef();  // the collection's reference
  if (format->m_owner) format->m_owner->Unlink(format);
  format->m_owner = this;
  if (before) {
    format->m_next = before;
    format->m_prev = before->m_prev;
    before->m_prev = format;
  } else {
    format->m_next = nullptr;
    format->m_prev = m_last;
    m_last = format;
  }
  // A format without a predecessor is the new head. Inserting X before A in the list A, B leaves
  // X's m_prev null, so m_first becomes X.
  if (format->m_prev) format->m_prev->m_next = format;
  else m_first = format;
  ++m_count;
}

// Removes the format from the list and gives up the collection's reference. A format owned by
// another collection, or by none, is ignored.
void CzrmmTargetFormats::Unlink(CzrmmTargetFormat* format) {
  if (format->m_owner != this) return;
  // m_selected holds no reference, so it must be cleared before the format can go away. The owner
  // is not notified of this change.
  if (m_selected == format) m_selected = nullptr;
  if (format->m_prev) format->m_prev->m_next = format->m_next;
  else m_first = format->m_next;
  if (format->m_next) format->m_next->m_prev = format->m_prev;
  else m_last = format->m_prev;
  --m_count;
  format->m_owner = nullptr;
  format->m_prev = format->m_next = nullptr;
  // Must come last, since it may destroy the format. If a client still holds it, the cleared owner
  // and links keep it from reaching back into this list.
  format->GetUnknown()->Release();
}

// Walks the list, so the result holds only until the next insertion or removal. Returns -1 for a
// format that is not in it.
LONG CzrmmTargetFormats::IndexOf(const CzrmmTargetFormat* format) const {
  LONG i = 0;
  for (CzrmmTargetFormat* f = m_first; f; f = f->m_next, ++i)
    if (f == format) return i;
  return -1;
}

// Zero-based and found by walking from the head; an index outside 0 to m_count - 1 gives null. The
// result carries no added reference.
CzrmmTargetFormat* CzrmmTargetFormats::FormatAt(LONG index) const {
  if (index < 0 || index >= m_count) return nullptr;
  CzrmmTargetFormat* f = m_first;
  while (f && index-- > 0) f = f->m_next;
  return f;
}

// Selects a format, or clears the selection when given null. Choosing the current one again
// returns early, so the owner sees no callbacks for it.
HRESULT CzrmmTargetFormats::SetSelection(CzrmmTargetFormat* format) {
  if (format == m_selected) return S_OK;
  if (m_owner) {
    // The owner is asked before anything changes and can veto the selection by returning a
    // failure, which goes back to the caller. OnSelectionChanged runs after m_selected has its new
    // value.
    HRESULT hr = m_owner->OnSelectionChanging(this, format);
    if (FAILED(hr)) return hr;
  }
  m_selected = format;
  if (m_owner) m_owner->OnSelectionChanged(this, format);
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormats::get_Count(LONG* pCount) {
  if (!pCount) return Error(E_POINTER);
  *pCount = m_count;
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormats::Item(LONG index, IzrmmTargetFormat** ppItem) {
  if (!ppItem) return Error(E_POINTER);
  *ppItem = nullptr;
  CzrmmTargetFormat* f = FormatAt(index);
  if (!f) return Error(DISP_E_BADINDEX);
  *ppItem = f;
  // The caller receives its own reference, so the format survives a later removal from the
  // collection.
  f->AddRef();
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormats::get__NewEnum(IUnknown** ppEnum) {
  // The out pointer is nulled even though the call fails. Clients go through the formats with
  // get_Count and Item.
  if (ppEnum) *ppEnum = nullptr;
  return Error(E_NOTIMPL);
}

// Reports -1 when nothing is selected. The index is computed on each call, so it follows the
// selected format when others are inserted or removed before it.
STDMETHODIMP CzrmmTargetFormats::get_Selection(LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  *pIndex = m_selected ? IndexOf(m_selected) : -1;
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormats::put_Selection(LONG index) {
  // Both -1 and the current count mean no selection. With 40 formats, 0 to 39 select, 40 clears
  // and 41 is rejected.
  if (index < -1 || index > m_count) return Error(DISP_E_BADINDEX);
  HRESULT hr = SetSelection(index == -1 || index == m_count ? nullptr : FormatAt(index));
  return FAILED(hr) ? Error(hr) : hr;
}

// Returns the first format whose name matches, ignoring case. A missing name is not an error: the
// call returns S_OK with -1. A null name is treated as an empty one.
STDMETHODIMP CzrmmTargetFormats::Find(BSTR name, LONG* pIndex) {
  if (!pIndex) return Error(E_POINTER);
  *pIndex = -1;
  LONG i = 0;
  for (CzrmmTargetFormat* f = m_first; f; f = f->m_next, ++i) {
    if (lstrcmpiW(f->m_name ? f->m_name : u"", name ? name : u"") == 0) {
      *pIndex = i;
      break;
    }
  }
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormats::Remove(LONG index) {
  // Built-in formats cannot be removed, which keeps their indexes fixed. The test is on position,
  // not on m_readOnly, so a read-only format added past the boundary can be removed here although
  // RemoveAll leaves it in place.
  if (index < m_builtInCount || index >= m_count) return Error(DISP_E_BADINDEX);
  CzrmmTargetFormat* f = FormatAt(index);
  if (!f) return Error(DISP_E_BADINDEX);
  Unlink(f);
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormats::Add(BSTR name, LONG index) {
  // A new format may go at the end or between added ones, but not ahead of a built-in one. With 34
  // built-in formats and 36 in total, 34 to 36 and -1 are accepted.
  if (index != -1 && (index < m_builtInCount || index > m_count)) return Error(DISP_E_BADINDEX);
  HRESULT hr = AddNamedFormat(name, index, nullptr);
  return FAILED(hr) ? Error(hr) : hr;
}

// Removes the editable formats and keeps the read-only ones. If one removal fails the loop stops,
// and formats already removed stay removed.
STDMETHODIMP CzrmmTargetFormats::RemoveAll() {
  for (CzrmmTargetFormat* f = m_first; f;) {
    // Fetched before the removal, which clears the links of f and may destroy it.
    CzrmmTargetFormat* next = f->m_next;
    if (!f->m_readOnly) {
      // The index is looked up each time because every removal shifts the formats behind it.
      HRESULT hr = Remove(IndexOf(f));
      if (FAILED(hr)) return hr;
    }
    f = next;
  }
  return S_OK;
}

STDMETHODIMP CzrmmTargetFormats::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IzrmmTargetFormats) || IsEqualIID(riid, IID_IzrmmTargetFormats1) ||
                 IsEqualIID(riid, IID_IzrmmTargetFormats2)
             ? S_OK
             : S_FALSE;
}
