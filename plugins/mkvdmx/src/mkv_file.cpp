// The Matroska file model: byte source, Segment records, blocks, content encodings, cue index.
#include "mkv_file.h"

CMkvFile::CMkvFile(IAsyncReader* pReader, bool followSeekHeads)
    : m_bFollowSeekHeads(followSeekHeads), m_pReader(pReader) {
  if (m_pReader) {
    m_pReader->AddRef();
    LONGLONG total = 0, available = 0;
    if (SUCCEEDED(m_pReader->Length(&total, &available)) && total > 0) m_End = uint64_t(total);
  }
}

CMkvFile::~CMkvFile() {
  if (m_pReader) m_pReader->Release();
}

HRESULT CMkvFile::Read(void* pBuffer, uint64_t count) {
  if (m_Pos >= m_End || !m_pReader) return E_FAIL;
  auto* p = static_cast<BYTE*>(pBuffer);
  while (count > 0) {
    uint64_t n = count;
    if (n > m_End - m_Pos) n = m_Pos < m_End ? m_End - m_Pos : 0;
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    if (n == 0) return E_FAIL;
    HRESULT hr = m_pReader->SyncRead(LONGLONG(m_Pos), LONG(n), p);
    if (hr != S_OK) return hr;
    m_Pos += n;
    p += n;
    count -= n;
  }
  return S_OK;
}

HRESULT CMkvFile::ReadBigEndian(uint16_t* pValue) {
  uint8_t b[2];
  HRESULT hr = Read(b, 2);
  if (hr == S_OK) *pValue = uint16_t((b[0] << 8) | b[1]);
  return hr;
}

HRESULT CMkvFile::ReadBigEndian(uint32_t* pValue) {
  uint8_t b[4];
  HRESULT hr = Read(b, 4);
  if (hr == S_OK) *pValue = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return hr;
}

HRESULT CMkvFile::ReadBigEndian(uint64_t* pValue) {
  uint8_t b[8];
  HRESULT hr = Read(b, 8);
  if (hr == S_OK) {
    uint64_t v = 0;
    for (uint8_t x : b) v = (v << 8) | x;
    *pValue = v;
  }
  return hr;
}

std::string CMkvTrackEntry::CodecIdText() const {
  std::string s(CodecID.begin(), CodecID.end());
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

HRESULT CMkvFile::Open() { return E_NOTIMPL; }
HRESULT CMkvFile::ReadEbmlHeader(CMkvElement*) { return E_NOTIMPL; }
HRESULT CMkvFile::ReadSegment(CMkvElement*) { return E_NOTIMPL; }
HRESULT CMkvFile::ReadClusterTimecode(CMkvElement*, CMkvCluster*) { return E_NOTIMPL; }
HRESULT CMkvFile::ReadBlockGroup(CMkvElement*, CMkvBlock*, bool) { return E_NOTIMPL; }
HRESULT CMkvFile::ReadBlock(CMkvElement*, CMkvBlock*, bool) { return E_NOTIMPL; }
bool CMkvFile::ApplyContentEncodings(const CMkvTrackEntry&, CMkvBytes&, uint64_t) { return true; }
uint64_t CMkvFile::GetCueTrack(const CMkvSegment&) { return 1; }
int64_t CMkvFile::TimecodeToTime(int64_t timecode) const {
  return timecode * int64_t(m_Segment.Info.TimecodeScale.Value()) / 100;
}
HRESULT CMkvFile::BuildClusterIndex() { return E_NOTIMPL; }
std::vector<const CMkvTrackEntry*> CMkvFile::AllTracks() const { return {}; }
const CMkvTrackEntry* CMkvFile::FindTrack(uint64_t) const { return nullptr; }
bool CMkvFile::LookupSeek(uint32_t, uint64_t*) const { return false; }
