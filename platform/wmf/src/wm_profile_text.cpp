// The profile text: <profile> with one <streamconfig> per stream and one <mutualexclusion> per
// exclusion. Wave and video-info formats are written field by field; other format blocks as hex.
#include "wm_profile_text.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "win32/text.h"

namespace zrwmf {

namespace {

// Bounds of what a profile may hold; larger values in a text are refused.
constexpr size_t kMaxStreams = 63;
// Counted in decoded bytes: Unhex compares half the text length with it, so a format block may
// take up to 131072 hex digits.
constexpr size_t kMaxFormat = 64 * 1024;
constexpr size_t kMaxProperty = 64 * 1024;

// Writes the braced form that CLSIDFromString reads back in ParseGuidText. The result is 38
// characters plus the terminator, so the buffer of 40 holds it with one to spare.
std::string GuidText(const GUID& g) {
  char b[40];
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return b;
}

// Takes the braced form GuidText writes. Only the return value says whether g was filled, so
// callers must test it before they use the GUID.
bool ParseGuidText(const char* s, GUID* g) {
  std::u16string w = win32::Utf8ToUtf16(s);
  return SUCCEEDED(CLSIDFromString(reinterpret_cast<LPCOLESTR>(w.c_str()), g));
}

// Two upper-case digits per byte, high half first: 0x4F becomes "4F". With n of 0 the loop never
// reads p, and the result is an empty string.
std::string Hex(const BYTE* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// The reverse of Hex, accepting either letter case. An odd number of digits, a foreign character
// or more than max bytes gives false. An empty string, which is also what a missing attribute
// reads as, gives an empty vector and true. After a false from inside the loop, out holds the
// bytes decoded so far.
bool Unhex(const char* s, std::vector<BYTE>* out, size_t max) {
  size_t n = std::strlen(s);
  // Checked before the loop, which reads digits in pairs and so relies on an even length.
  if (n % 2 || n / 2 > max) return false;
  out->clear();
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < n; i += 2) {
    int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out->push_back(BYTE(a * 16 + b));
  }
  return true;
}

// Takes the bytes from the lowest up, as a FOURCC lies in memory: 0x33564D57 gives "WMV3". One
// byte outside the printable range turns the whole value into a decimal number, so 0 is written as
// "0" and 1000 as "1000".
std::string FourCCText(DWORD c) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    char ch = char((c >> (8 * i)) & 0xFF);
    // Where char is signed, a byte above 0x7F turns negative and fails the first comparison; where
    // it is unsigned, it fails the second.
    if (ch < 0x21 || ch > 0x7E) return std::to_string(c);
    s += ch;
  }
  return s;
}

// Reads what FourCCText writes: four characters as a code, anything else as a decimal number.
DWORD FourCCValue(const char* s) {
  // The length alone does not decide, since a number such as 1000 has four characters too; a
  // leading digit marks it as decimal.
  if (std::strlen(s) == 4 && !(s[0] >= '0' && s[0] <= '9'))
    return DWORD(BYTE(s[0])) | DWORD(BYTE(s[1])) << 8 | DWORD(BYTE(s[2])) << 16 | DWORD(BYTE(s[3])) << 24;
  return DWORD(std::strtoul(s, nullptr, 10));
}

void Rect(pugi::xml_node parent, const char* name, const RECT& r) {
  pugi::xml_node n = parent.append_child(name);
  n.append_attribute("left") = r.left;
  n.append_attribute("top") = r.top;
  n.append_attribute("right") = r.right;
  n.append_attribute("bottom") = r.bottom;
}

// A missing element or attribute reads as 0 in pugixml, so a text without the rectangle gives an
// empty one rather than an error.
RECT ReadRect(pugi::xml_node n) {
  RECT r{n.attribute("left").as_int(), n.attribute("top").as_int(), n.attribute("right").as_int(),
         n.attribute("bottom").as_int()};
  return r;
}

// Picks one of three notations from the format block: wave fields, video fields, or type and bytes
// as hex. ReadMediaType recognises the notation by the child element's name, so the element and
// attribute names on both sides must change together.
void WriteMediaType(pugi::xml_node sc, const CMediaType& mt) {
  pugi::xml_node m = sc.append_child("wmmediatype");
  m.append_attribute("subtype") = GuidText(mt.subtype).c_str();
  m.append_attribute("bfixedsizesamples") = mt.bFixedSizeSamples ? 1 : 0;
  m.append_attribute("btemporalcompression") = mt.bTemporalCompression ? 1 : 0;
  m.append_attribute("lsamplesize") = unsigned(mt.lSampleSize);
  const WAVEFORMATEX* wf = WaveOf(mt);
  VIDEOINFOHEADER vih;
  // A block shorter than WAVEFORMATEX has no cbSize field to read, so it must not take this
  // branch; it ends up in the hex form below.
  if (wf && mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    pugi::xml_node w = m.append_child("waveformatex");
    w.append_attribute("wFormatTag") = unsigned(wf->wFormatTag);
    w.append_attribute("nChannels") = unsigned(wf->nChannels);
    w.append_attribute("nSamplesPerSec") = unsigned(wf->nSamplesPerSec);
    w.append_attribute("nAvgBytesPerSec") = unsigned(wf->nAvgBytesPerSec);
    w.append_attribute("nBlockAlign") = unsigned(wf->nBlockAlign);
    w.append_attribute("wBitsPerSample") = unsigned(wf->wBitsPerSample);
    w.append_attribute("codecdata") = Hex(reinterpret_cast<const BYTE*>(wf + 1), wf->cbSize).c_str();
  } else if (VideoHeaderOf(mt, &vih) && mt.cbFormat == sizeof(VIDEOINFOHEADER)) {
    // Only a block of exactly this size comes here. The element has no place for codec bytes after
    // the header, so a longer block goes out as hex and keeps them.
    pugi::xml_node v = m.append_child("videoinfoheader");
    v.append_attribute("dwbitrate") = unsigned(vih.dwBitRate);
    v.append_attribute("dwbiterrorrate") = unsigned(vih.dwBitErrorRate);
    v.append_attribute("avgtimeperframe") = (long long)vih.AvgTimePerFrame;
    Rect(v, "rcsource", vih.rcSource);
    Rect(v, "rctarget", vih.rcTarget);
    pugi::xml_node b = v.append_child("bitmapinfoheader");
    const BITMAPINFOHEADER& bi = vih.bmiHeader;
    b.append_attribute("biwidth") = bi.biWidth;
    b.append_attribute("biheight") = bi.biHeight;
    b.append_attribute("biplanes") = unsigned(bi.biPlanes);
    b.append_attribute("bibitcount") = unsigned(bi.biBitCount);
    b.append_attribute("bicompression") = FourCCText(bi.biCompression).c_str();
    b.append_attribute("bisizeimage") = unsigned(bi.biSizeImage);
    b.append_attribute("bixpelspermeter") = bi.biXPelsPerMeter;
    b.append_attribute("biypelspermeter") = bi.biYPelsPerMeter;
    b.append_attribute("biclrused") = unsigned(bi.biClrUsed);
    b.append_attribute("biclrimportant") = unsigned(bi.biClrImportant);
  } else if (mt.formattype != GUID_NULL || mt.cbFormat) {
    // Reached for whatever the two field notations do not cover. A type with neither format GUID
    // nor bytes gets no child element at all, which ReadMediaType accepts as a media type without
    // a format.
    pugi::xml_node f = m.append_child("format");
    f.append_attribute("formattype") = GuidText(mt.formattype).c_str();
    f.append_attribute("data") = Hex(mt.pbFormat, mt.cbFormat).c_str();
  }
}

// Rebuilds a media type for the stream's major type, which the text keeps on the streamconfig
// element and not here. False means that the caller must drop the whole profile, as mt may already
// be partly filled.
bool ReadMediaType(pugi::xml_node m, const GUID& major, CMediaType* mt) {
  GUID sub;
  if (!ParseGuidText(m.attribute("subtype").as_string(), &sub)) return false;
  mt->InitMediaType();
  mt->SetType(&major);
  mt->SetSubtype(&sub);
  mt->bFixedSizeSamples = m.attribute("bfixedsizesamples").as_int() != 0;
  mt->bTemporalCompression = m.attribute("btemporalcompression").as_int() != 0;
  mt->lSampleSize = m.attribute("lsamplesize").as_uint();
  if (pugi::xml_node w = m.child("waveformatex")) {
    std::vector<BYTE> extra;
    // The cap keeps header and extra bytes together within 0xFFFF: 18 plus at most 65517. That
    // also makes the count fit cbSize, which is a WORD.
    if (!Unhex(w.attribute("codecdata").as_string(), &extra, 0xFFFF - sizeof(WAVEFORMATEX))) return false;
    // Sized for header and extra bytes in one piece, because the codec data must follow the
    // structure directly in the format block.
    std::vector<BYTE> block(sizeof(WAVEFORMATEX) + extra.size());
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(block.data());
    wf->wFormatTag = WORD(w.attribute("wFormatTag").as_uint());
    wf->nChannels = WORD(w.attribute("nChannels").as_uint());
    wf->nSamplesPerSec = w.attribute("nSamplesPerSec").as_uint();
    wf->nAvgBytesPerSec = w.attribute("nAvgBytesPerSec").as_uint();
    wf->nBlockAlign = WORD(w.attribute("nBlockAlign").as_uint());
    wf->wBitsPerSample = WORD(w.attribute("wBitsPerSample").as_uint());
    wf->cbSize = WORD(extra.size());
    if (!extra.empty()) std::memcpy(wf + 1, extra.data(), extra.size());
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    return mt->SetFormat(block.data(), ULONG(block.size())) != FALSE;
  }
  if (pugi::xml_node v = m.child("videoinfoheader")) {
    VIDEOINFOHEADER vih{};
    vih.dwBitRate = v.attribute("dwbitrate").as_uint();
    vih.dwBitErrorRate = v.attribute("dwbiterrorrate").as_uint();
    vih.AvgTimePerFrame = v.attribute("avgtimeperframe").as_llong();
    vih.rcSource = ReadRect(v.child("rcsource"));
    vih.rcTarget = ReadRect(v.child("rctarget"));
    pugi::xml_node b = v.child("bitmapinfoheader");
    if (!b) return false;
    BITMAPINFOHEADER& bi = vih.bmiHeader;
    // The text carries no header size, so it is set here to that of the plain structure.
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = b.attribute("biwidth").as_int();
    bi.biHeight = b.attribute("biheight").as_int();
    bi.biPlanes = WORD(b.attribute("biplanes").as_uint());
    bi.biBitCount = WORD(b.attribute("bibitcount").as_uint());
    bi.biCompression = FourCCValue(b.attribute("bicompression").as_string());
    bi.biSizeImage = b.attribute("bisizeimage").as_uint();
    bi.biXPelsPerMeter = b.attribute("bixpelspermeter").as_int();
    bi.biYPelsPerMeter = b.attribute("biypelspermeter").as_int();
    bi.biClrUsed = b.attribute("biclrused").as_uint();
    bi.biClrImportant = b.attribute("biclrimportant").as_uint();
    // Height may be negative, which in a bitmap header means rows stored from the top down, hence
    // the two-sided check. Zero passes for both sizes: the writer then takes the size of its input
    // for that stream.
    if (bi.biWidth < 0 || bi.biWidth > 16384 || bi.biHeight < -16384 || bi.biHeight > 16384) return false;
    mt->SetFormatType(&FORMAT_VideoInfo);
    return mt->SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof vih) != FALSE;
  }
  if (pugi::xml_node f = m.child("format")) {
    GUID ft;
    std::vector<BYTE> data;
    if (!ParseGuidText(f.attribute("formattype").as_string(), &ft)) return false;
    if (!Unhex(f.attribute("data").as_string(), &data, kMaxFormat)) return false;
    mt->SetFormatType(&ft);
    // A format GUID without data is valid; SetFormat is then skipped and the block stays empty.
    return data.empty() || mt->SetFormat(data.data(), ULONG(data.size()));
  }
  return true;
}

}  // namespace

// Builds the whole tree in memory and prints it at the end. What it leaves out, such as the bitmap
// header's size, is put back by LoadProfileText. The many c_str() calls on temporaries work
// because pugixml copies an attribute's value when it is assigned.
std::u16string SaveProfileText(const ProfileData& p) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("profile");
  root.append_attribute("version") = unsigned(p.version);
  root.append_attribute("storageformat") = unsigned(p.storage);
  root.append_attribute("name") = win32::Utf16ToUtf8(p.name).c_str();
  root.append_attribute("description") = win32::Utf16ToUtf8(p.description).c_str();
  for (const StreamData& s : p.streams) {
    pugi::xml_node sc = root.append_child("streamconfig");
    sc.append_attribute("majortype") = GuidText(s.type).c_str();
    sc.append_attribute("streamnumber") = unsigned(s.number);
    sc.append_attribute("streamname") = win32::Utf16ToUtf8(s.name).c_str();
    sc.append_attribute("inputname") = win32::Utf16ToUtf8(s.connection).c_str();
    sc.append_attribute("bitrate") = unsigned(s.bitrate);
    sc.append_attribute("bufferwindow") = unsigned(s.bufferWindow);
    // Key-frame spacing and quality are written for video streams only; the loader treats the
    // element as optional.
    if (s.type == MEDIATYPE_Video) {
      pugi::xml_node v = sc.append_child("videomediaprops");
      v.append_attribute("maxkeyframespacing") = (long long)s.maxKeyFrameSpacing;
      v.append_attribute("quality") = unsigned(s.quality);
    }
    for (const VaultProperty& vp : s.vault) {
      pugi::xml_node n = sc.append_child("streamproperty");
      n.append_attribute("name") = win32::Utf16ToUtf8(vp.name).c_str();
      n.append_attribute("type") = unsigned(vp.type);
      n.append_attribute("value") = Hex(vp.value.data(), vp.value.size()).c_str();
    }
    WriteMediaType(sc, s.mt);
  }
  for (const MutexData& m : p.mutexes) {
    pugi::xml_node me = root.append_child("mutualexclusion");
    me.append_attribute("type") = GuidText(m.type).c_str();
    // Exclusions refer to streams by stream number, not by position in the list, so the numbers
    // have to be unique in a profile.
    for (WORD n : m.streams) me.append_child("streamnumber").append_attribute("value") = unsigned(n);
  }
  std::ostringstream out;
  // Printed as UTF-8 without an XML declaration, then converted as a whole, so no declaration can
  // name an encoding that the UTF-16 result does not have.
  doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return win32::Utf8ToUtf16(out.str());
}

// Reads into a local ProfileData and moves it to out only after everything has passed, so a
// refused text leaves the caller's data as it was.
HRESULT LoadProfileText(const std::u16string& text, ProfileData* out) {
  std::string utf8 = win32::Utf16ToUtf8(text);
  pugi::xml_document doc;
  if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8)) return E_INVALIDPROFILE;
  pugi::xml_node root = doc.child("profile");
  if (!root) return E_INVALIDPROFILE;
  ProfileData p;
  // A text without a version counts as 9.0; a stated version must be one of the four named below.
  p.version = root.attribute("version").as_uint(WMT_VER_9_0);
  if (p.version != WMT_VER_4_0 && p.version != WMT_VER_7_0 && p.version != WMT_VER_8_0 && p.version != WMT_VER_9_0)
    return E_INVALIDPROFILE;
  if (root.attribute("storageformat").as_uint(1) != WMT_Storage_Format_V1) return E_INVALIDPROFILE;
  p.name = win32::Utf8ToUtf16(root.attribute("name").as_string());
  p.description = win32::Utf8ToUtf16(root.attribute("description").as_string());
  for (pugi::xml_node sc : root.children("streamconfig")) {
    // Tested before the stream is parsed, so a 64th element ends the load at once.
    if (p.streams.size() >= kMaxStreams) return E_INVALIDPROFILE;
    StreamData s;
    if (!ParseGuidText(sc.attribute("majortype").as_string(), &s.type)) return E_INVALIDPROFILE;
    if (s.type != MEDIATYPE_Video && s.type != MEDIATYPE_Audio) return E_INVALIDPROFILE;
    unsigned n = sc.attribute("streamnumber").as_uint();
    // A missing number reads as 0 and is refused here, and the upper bound makes the later cast to
    // WORD lossless.
    if (n < 1 || n > 63) return E_INVALIDPROFILE;
    for (const StreamData& o : p.streams)
      if (o.number == n) return E_INVALIDPROFILE;
    s.number = WORD(n);
    s.name = win32::Utf8ToUtf16(sc.attribute("streamname").as_string());
    s.connection = win32::Utf8ToUtf16(sc.attribute("inputname").as_string());
    s.bitrate = sc.attribute("bitrate").as_uint();
    // Without the attribute the buffer window is 3000; an explicit 0 is kept as 0.
    s.bufferWindow = sc.attribute("bufferwindow").as_uint(3000);
    if (pugi::xml_node v = sc.child("videomediaprops")) {
      s.maxKeyFrameSpacing = v.attribute("maxkeyframespacing").as_llong();
      s.quality = v.attribute("quality").as_uint();
      if (s.maxKeyFrameSpacing < 0 || s.quality > 100) return E_INVALIDPROFILE;
    }
    for (pugi::xml_node vp : sc.children("streamproperty")) {
      VaultProperty prop;
      prop.name = win32::Utf8ToUtf16(vp.attribute("name").as_string());
      unsigned t = vp.attribute("type").as_uint();
      // WMT_TYPE_GUID is the last value of the enumeration, so a larger number has no type to be
      // cast to.
      if (t > WMT_TYPE_GUID || prop.name.empty()) return E_INVALIDPROFILE;
      prop.type = WMT_ATTR_DATATYPE(t);
      if (!Unhex(vp.attribute("value").as_string(), &prop.value, kMaxProperty)) return E_INVALIDPROFILE;
      s.vault.push_back(std::move(prop));
    }
    pugi::xml_node m = sc.child("wmmediatype");
    // A stream without a media type is an error, unlike one without a name, a bitrate or video
    // properties.
    if (!m || !ReadMediaType(m, s.type, &s.mt)) return E_INVALIDPROFILE;
    p.streams.push_back(std::move(s));
  }
  for (pugi::xml_node me : root.children("mutualexclusion")) {
    MutexData m;
    if (!ParseGuidText(me.attribute("type").as_string(), &m.type)) return E_INVALIDPROFILE;
    for (pugi::xml_node sn : me.children("streamnumber")) {
      unsigned n = sn.attribute("value").as_uint();
      bool known = false;
      // Works only because the streams were read first: an exclusion may name just those already
      // in p.streams, wherever its element stands in the text.
      for (const StreamData& s : p.streams) known = known || s.number == n;
      if (!known || m.streams.size() >= kMaxStreams) return E_INVALIDPROFILE;
      m.streams.push_back(WORD(n));
    }
    p.mutexes.push_back(std::move(m));
  }
  *out = std::move(p);
  return S_OK;
}

}  // namespace zrwmf
