// Media subtype classification: four-character-code subtypes, the compressed and uncompressed
// video codes, the AAC, H.264 and AVC forms, and the MPEG and ISO families with the decoder
// tests built on them.
#include "graph/graph_builder.h"

#include "graph/graph_walk.h"

using namespace graphwalk;

namespace {

// Classifies media subtype GUIDs by comparing them with fixed values and answers in HRESULT codes.
// The video tests build on each other: the four-character form is checked first, then the code in
// Data1 is looked up in a table, and a compressed subtype is one that passes the first test and
// fails the second. The MPEG and ISO tests are free functions whose addresses go to the shared pin
// and filter searches. A mismatch or a null subtype gives S_FALSE in some tests, which SUCCEEDED
// accepts, and E_FAIL in others, so compare with S_OK.
constexpr GUID kFourCCSuffix = FourCCSubtype(0);

bool In(const GUID& g, std::initializer_list<GUID> list) {
  for (const GUID& x : list)
    if (IsEqualGUID(g, x)) return true;
  return false;
}

}  // namespace

HRESULT CGraphBuilder::IsFourCCSubtype(const GUID* subtype) {
  if (!subtype) return S_FALSE;
  // Data1 is left out because it holds the code itself. FourCCGuid("H264") passes, while
  // IsoSubtype("avc1") fails on Data2, 0x5349 against 0.
  return subtype->Data2 == kFourCCSuffix.Data2 && subtype->Data3 == kFourCCSuffix.Data3 &&
                 memcmp(subtype->Data4, kFourCCSuffix.Data4, sizeof subtype->Data4) == 0
             ? S_OK
             : S_FALSE;
}

HRESULT CGraphBuilder::IsUncompressedVideoSubtype(const GUID* subtype) {
  if (!subtype) return S_FALSE;
  // I420 is IYUV under its other name, the planar form the system decoders deliver.
  static const char kCodes[][5] = {"YUYV", "IYUV", "I420", "YVU9", "Y411", "Y41P", "YUY2",
                                   "YVYU", "UYVY", "Y211", "YV12", "NV12", "NV24"};
  if (IsFourCCSubtype(subtype) != S_OK) return S_FALSE;
  if (subtype->Data1 == 1) return S_OK;
  // FourCC puts the first character in the lowest byte, so "YUY2" compares as 0x32595559. Letter
  // case counts: "yuy2" is not found here.
  for (const char* c : kCodes)
    if (subtype->Data1 == FourCC(c)) return S_OK;
  return S_FALSE;
}

// Every code of the four-character form that the table lacks counts as compressed, unknown ones
// included. The form does not prove video: FourCCSubtype(0x00FF), which IsAacWaveSubtype accepts,
// passes here too.
HRESULT CGraphBuilder::IsCompressedFourCCSubtype(const GUID* subtype) {
  if (IsFourCCSubtype(subtype) != S_OK) return S_FALSE;
  return IsUncompressedVideoSubtype(subtype) == S_OK ? S_FALSE : S_OK;
}

HRESULT CGraphBuilder::IsMp4aSubtype(const GUID* subtype) {
  if (!subtype) return E_FAIL;
  return In(*subtype, {FourCCGuid("mp4a"), IsoSubtype("mp4a")}) ? S_OK : E_FAIL;
}

HRESULT CGraphBuilder::IsAacWaveSubtype(const GUID* subtype) {
  if (!subtype) return E_FAIL;
  // These codes are plain numbers, not text, so they go into Data1 directly.
  return In(*subtype, {FourCCSubtype(0x00FF), FourCCSubtype(0x415A)}) ? S_OK : E_FAIL;
}

HRESULT CGraphBuilder::IsH264Subtype(const GUID* subtype) {
  if (!subtype) return E_FAIL;
  // GUIDs compare exactly, so each spelling needs its own entry.
  return In(*subtype, {FourCCGuid("h264"), FourCCGuid("H264"), FourCCGuid("Z264")}) ? S_OK : E_FAIL;
}

HRESULT CGraphBuilder::IsAvc1Subtype(const GUID* subtype) {
  if (!subtype) return E_FAIL;
  return In(*subtype, {FourCCGuid("avc1"), IsoSubtype("avc1"), FourCCGuid("AVC1")}) ? S_OK : E_FAIL;
}

HRESULT IsMpegFamilySubtype(const GUID* subtype) {
  if (!subtype) return S_FALSE;
  return In(*subtype, {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG2_PROGRAM, MEDIASUBTYPE_MPEG2_TRANSPORT,
                       MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, MEDIASUBTYPE_MPEG2_AUDIO, MEDIASUBTYPE_MPEG1Packet,
                       MEDIASUBTYPE_MPEG1Payload, MEDIASUBTYPE_MPEG1AudioPayload, MEDIATYPE_MPEG1SystemStream,
                       MEDIASUBTYPE_MPEG1System, MEDIASUBTYPE_MPEG1VideoCD, MEDIASUBTYPE_MPEG1Video,
                       MEDIASUBTYPE_MPEG1Audio, MEDIASUBTYPE_DOLBY_AC3})
             ? S_OK
             : S_FALSE;
}

HRESULT IsIsoFamilySubtype(const GUID* subtype) {
  if (!subtype) return S_FALSE;
  static const GUID kH264Other = {0x8D2D71CB, 0x243F, 0x45E3, {0xB2, 0xD8, 0x5F, 0xD7, 0x96, 0x7E, 0xC0, 0x9B}};
  static const GUID kIsoOther = {0xD124B2B1, 0x8968, 0x4AE8, {0xB2, 0x88, 0xFE, 0x16, 0xEA, 0x34, 0xB0, 0xCE}};
  static const GUID kAmrOther = {0x99C00BDC, 0x3BF1, 0x4889, {0x98, 0x73, 0xF1, 0x17, 0x8D, 0x3C, 0x56, 0x79}};
  return In(*subtype, {IsoSubtype("mp4v"), IsoSubtype("avc1"), IsoSubtype("mjp2"), IsoSubtype("mp4a"),
                       IsoSubtype("samr"), kH264Other, kIsoOther, FourCCGuid("VP80"), kAmrOther})
             ? S_OK
             : S_FALSE;
}

// Only the predicate differs from PinHasIsoType, so both family tests must keep the same
// signature.
HRESULT CGraphBuilder::PinHasMpegType(const GUID* majorType, IPin* pin, GUID* subtype) {
  return PinHasFamilyType(&IsMpegFamilySubtype, majorType, pin, subtype);
}

HRESULT CGraphBuilder::PinHasIsoType(const GUID* majorType, IPin* pin, GUID* subtype) {
  return PinHasFamilyType(&IsIsoFamilySubtype, majorType, pin, subtype);
}

HRESULT CGraphBuilder::IsMpegFamilyDecoder(const GUID* majorType, IBaseFilter* filter, GUID* subtype) {
  return FindFamilyDecoder(&IsMpegFamilySubtype, majorType, filter, subtype);
}

HRESULT CGraphBuilder::IsIsoFamilyDecoder(const GUID* majorType, IBaseFilter* filter, GUID* subtype) {
  return FindFamilyDecoder(&IsIsoFamilySubtype, majorType, filter, subtype);
}
