// EBML values and the element cursor.
#include "mkv_ebml.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mkv_elements.h"
#include "mkv_file.h"

// ---- values ----

HRESULT CMkvUInt::Read(CMkvElement* pElement) {
  CMkvFile* f = pElement->m_pFile;
  uint64_t size = pElement->m_Size.Value();
  // Only the last 8 bytes count; the ones before are shifted out anyway.
  if (size > 8) {
    f->SetPosition(f->GetPosition() + (size - 8));
    size = 8;
  }
  uint64_t v = 0;
  for (uint64_t i = 0; i < size; ++i) {
    uint8_t b;
    HRESULT hr = f->Read(&b, 1);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    v = (v << 8) | b;
  }
  Set(v);
  return S_OK;
}

HRESULT CMkvInt::Read(CMkvElement* pElement) {
  CMkvFile* f = pElement->m_pFile;
  uint64_t size = pElement->m_Size.Value();
  if (size > 8) return E_FAIL;
  uint64_t v = 0;
  for (uint64_t i = 0; i < size; ++i) {
    uint8_t b;
    HRESULT hr = f->Read(&b, 1);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    v = (v << 8) | b;
  }
  if (size > 0 && size < 8 && (v >> (size * 8 - 1)) & 1) v |= ~uint64_t(0) << (size * 8);
  Set(static_cast<int64_t>(v));
  return S_OK;
}

HRESULT CMkvFloat::Read(CMkvElement* pElement) {
  CMkvFile* f = pElement->m_pFile;
  uint64_t size = pElement->m_Size.Value();
  if (size == 4) {
    uint32_t u;
    HRESULT hr = f->ReadBigEndian(&u);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    float x;
    std::memcpy(&x, &u, 4);
    Set(x);
    return S_OK;
  }
  if (size == 8) {
    uint64_t u;
    HRESULT hr = f->ReadBigEndian(&u);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    double x;
    std::memcpy(&x, &u, 8);
    Set(x);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CMkvByte::Read(CMkvElement* pElement) {
  uint8_t b;
  HRESULT hr = pElement->m_pFile->Read(&b, 1);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  Set(b);
  return S_OK;
}

HRESULT CMkvShort::Read(CMkvElement* pElement) {
  uint16_t u;
  HRESULT hr = pElement->m_pFile->ReadBigEndian(&u);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  Set(static_cast<int16_t>(u));
  return S_OK;
}

HRESULT CMkvID::Read(CMkvElement* pElement) {
  CMkvFile* f = pElement->m_pFile;
  uint8_t b;
  HRESULT hr = f->Read(&b, 1);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  int extra;
  if (b >= 0x80) extra = 0;
  else if (b >= 0x40) extra = 1;
  else if (b >= 0x20) extra = 2;
  else if (b >= 0x10) extra = 3;
  else return E_FAIL;
  uint32_t v = b;
  for (int i = 0; i < extra; ++i) {
    hr = f->Read(&b, 1);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    v = (v << 8) | b;
  }
  Set(v);
  return S_OK;
}

HRESULT CMkvLength::ReadRaw(CMkvElement* pElement, uint64_t* pValue, int* pExtra) {
  CMkvFile* f = pElement->m_pFile;
  uint8_t b;
  HRESULT hr = f->Read(&b, 1);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  if (b == 0) return E_FAIL;
  int extra = 0;
  while (!(b & (0x80 >> extra))) ++extra;
  uint64_t v = b & (0xFFu >> (extra + 1));
  for (int i = 0; i < extra; ++i) {
    hr = f->Read(&b, 1);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    v = (v << 8) | b;
  }
  *pValue = v;
  *pExtra = extra;
  return S_OK;
}

HRESULT CMkvLength::Read(CMkvElement* pElement) {
  uint64_t v;
  int extra;
  HRESULT hr = ReadRaw(pElement, &v, &extra);
  if (FAILED(hr)) return hr;
  m_bOpenEnded = v == (uint64_t(1) << (7 * (extra + 1))) - 1;
  if (m_bOpenEnded) v = pElement->m_pFile->Remaining();
  Set(v);
  return S_OK;
}

HRESULT CMkvSignedLength::Read(CMkvElement* pElement) {
  // Lacing differences are never open-ended: the all-ones field is the largest positive value.
  uint64_t v;
  int extra;
  HRESULT hr = ReadRaw(pElement, &v, &extra);
  if (FAILED(hr)) return hr;
  m_bOpenEnded = false;
  Set(v);
  m_Signed = static_cast<int64_t>(v) - ((int64_t(1) << (7 * (extra + 1) - 1)) - 1);
  return S_OK;
}

// ---- cursor ----

CMkvElement::CMkvElement(CMkvFile* pFile) : m_pFile(pFile) {
  m_Size.Set(pFile->GetEnd());
}

CMkvElement::CMkvElement(CMkvElement* pParent, CMkvFile* pFile) : m_pParent(pParent), m_pFile(pFile) {}

static bool IsSegmentChild(const CMkvElement* e) {
  return e->m_pParent && e->m_pParent->m_ID.Value() == mkvid::Segment;
}

HRESULT CMkvElement::ReadHeader() {
  m_HeaderPos = m_pFile->GetPosition();
  m_ID.Reset();
  m_Size.Reset();
  m_Size.SetOpenEnded(false);
  if (FAILED(m_ID.Read(this)) || FAILED(m_Size.Read(this))) {
    m_PayloadPos = m_pFile->GetPosition();
    m_Size.Reset();
    return E_FAIL;
  }
  m_PayloadPos = m_pFile->GetPosition();
  // A Segment child that claims more than its Segment or the stream holds has a damaged size:
  // it is read as open-ended, ending where the next Segment-level element starts.
  if (IsSegmentChild(this) && !m_Size.IsOpenEnded()) {
    uint64_t limit = std::min(m_pParent->End(), m_pFile->GetEnd());
    if (m_PayloadPos <= limit && m_Size.Value() > limit - m_PayloadPos) {
      m_Size.Set(limit - m_PayloadPos);
      m_Size.SetOpenEnded(true);
    }
  }
  return S_OK;
}

// Elements that may stand directly in the Segment: the eight of the resynchronisation, Void
// and CRC-32.
static bool IsSegmentLevelOrFiller(uint32_t id) { return MkvIsSegmentLevelId(id) || id == mkvid::Void || id == 0xBF; }

static int CursorLevel(const CMkvElement* e) {
  int level = -1;
  for (const CMkvElement* p = e->m_pParent; p; p = p->m_pParent) ++level;
  return level;
}

bool CMkvElement::EndsAt(uint32_t childId) const {
  int level = MkvElementLevel(childId);
  if (level < 0) return false;
  int mine = CursorLevel(this);
  // Elements that nest in themselves end only an element above their shallowest level.
  if (childId == m_ID.Value() && MkvElementNests(childId)) return false;
  return level <= mine;
}

// The element just read ends its parent: an element of the parent's level (or higher) inside an
// open-ended parent, or a Segment-level element inside a Segment child whose size was damaged.
static bool ClosesOpenParent(CMkvElement* e) {
  CMkvElement* p = e->m_pParent;
  if (!p) return false;
  uint32_t id = e->m_ID.Value();
  bool closes = p->m_Size.IsOpenEnded() ? p->EndsAt(id) : IsSegmentChild(p) && MkvIsSegmentLevelId(id);
  if (!closes) return false;
  p->m_Size.Set(e->m_HeaderPos - p->m_PayloadPos);
  p->m_Size.SetOpenEnded(false);
  return true;
}

void CMkvElement::ResolveOpenEnd() {
  if (!m_Size.IsOpenEnded()) return;
  uint64_t limit = m_pParent ? m_pParent->End() : m_pFile->GetEnd();
  if (limit > m_pFile->GetEnd()) limit = m_pFile->GetEnd();
  uint64_t pos = m_PayloadPos;
  CMkvElement probe(this, m_pFile);
  // Headers only: an open-ended child is entered (its end is found by the same rule, and what
  // ends this element ends it too); other children are skipped by their sizes.
  while (pos < limit) {
    m_pFile->SetPosition(pos);
    if (FAILED(probe.ReadHeader())) break;
    if (EndsAt(probe.m_ID.Value())) break;
    uint64_t next = probe.m_Size.IsOpenEnded() ? probe.m_PayloadPos : probe.End();
    if (next <= pos) break;
    pos = next;
  }
  if (pos > limit) pos = limit;
  m_Size.Set(pos - m_PayloadPos);
  m_Size.SetOpenEnded(false);
}

CMkvElement* CMkvElement::FirstChild(uint32_t wantedId, bool scan) {
  if (m_Size.Value() == 0) return nullptr;
  m_pFile->SetPosition(m_PayloadPos);
  auto* child = new CMkvElement(this, m_pFile);
  if (FAILED(child->ReadHeader())) {
    // A damaged first child: at the Segment level the scan finds the next element, below it the
    // walk has nothing to read.
    if (!child->Resync()) {
      delete child;
      return nullptr;
    }
  }
  if (ClosesOpenParent(child) || child->m_HeaderPos >= End()) {
    delete child;
    return nullptr;
  }
  if (wantedId == 0) return child;
  if (child->FindChild(wantedId, scan)) return child;
  delete child;
  return nullptr;
}

bool CMkvElement::FindChild(uint32_t wantedId, bool scan) {
  if (m_pParent && m_pParent->m_ID.Value() == mkvid::Segment) {
    uint64_t pos;
    if (m_pFile->LookupSeek(wantedId, &pos)) {
      m_pFile->SetPosition(pos);
      return SUCCEEDED(ReadHeader()) && m_ID.Value() == wantedId;
    }
  }
  if (scan) {
    while (m_ID.Value() != wantedId) {
      if (!NextSibling(false)) return false;
    }
  }
  return m_ID.Value() == wantedId;
}

bool CMkvElement::StepToNext() {
  if (!m_pParent) return false;
  if (m_Size.IsOpenEnded()) ResolveOpenEnd();
  uint64_t end = End();
  if (end >= m_pParent->End() || end >= m_pFile->GetEnd()) return false;
  uint64_t left = m_PayloadPos;
  m_pFile->SetPosition(end);
  // At the Segment level an unknown ID is damage too. The size of the element just left may be
  // what is damaged (too short or too long, its end falls inside some payload): the scan for the
  // next Segment-level element starts inside that element.
  if (FAILED(ReadHeader()) || (IsSegmentChild(this) && !IsSegmentLevelOrFiller(m_ID.Value()))) {
    if (IsSegmentChild(this)) m_HeaderPos = left;
    if (!Resync()) return false;
  }
  if (m_HeaderPos >= m_pParent->End()) return false;
  if (ClosesOpenParent(this)) return false;
  return true;
}

bool CMkvElement::NextSibling(bool sameId) {
  uint32_t id = m_ID.Value();
  for (;;) {
    if (!StepToNext()) return false;
    if (!sameId || m_ID.Value() == id) return true;
  }
}

bool CMkvElement::NextBlock() {
  for (;;) {
    if (!StepToNext()) return false;
    uint32_t id = m_ID.Value();
    if (id == mkvid::BlockGroup || id == mkvid::SimpleBlock) return true;
  }
}

CMkvElement* CMkvElement::FirstBlock() {
  CMkvElement* child = FirstChild(0, true);
  if (!child) return nullptr;
  uint32_t id = child->m_ID.Value();
  if (id == mkvid::BlockGroup || id == mkvid::SimpleBlock || child->NextBlock()) return child;
  delete child;
  return nullptr;
}

CMkvElement* CMkvElement::Clone() const {
  auto* e = new CMkvElement(m_pParent, m_pFile);
  e->m_ID = m_ID;
  e->m_Size = m_Size;
  e->m_HeaderPos = m_HeaderPos;
  e->m_PayloadPos = m_PayloadPos;
  return e;
}

bool CMkvElement::Resync() {
  if (!m_pParent || m_pParent->m_ID.Value() != mkvid::Segment) return false;
  m_pFile->NoteDamage(m_HeaderPos);
  const uint64_t from = m_HeaderPos;
  auto known = m_pFile->m_ResyncFound.find(from);
  if (known != m_pFile->m_ResyncFound.end()) {
    if (known->second == CMkvFile::kMkvNotFound) return false;
    m_pFile->SetPosition(known->second);
    return SUCCEEDED(ReadHeader());
  }
  // The scan reads the damaged stretch in blocks and looks at a position further only when its
  // byte can start a Segment-level ID (all eight are four bytes, 0x1X ...). It ends with the
  // Segment.
  uint64_t limit = std::min(m_pParent->End(), m_pFile->GetEnd());
  constexpr size_t kBlock = 256 * 1024;
  std::vector<uint8_t> buf(kBlock);
  uint64_t pos = m_HeaderPos;
  while (pos < limit && limit - pos >= 4) {
    size_t n = size_t(std::min<uint64_t>(kBlock, limit - pos));
    m_pFile->SetPosition(pos);
    if (m_pFile->Read(buf.data(), n) != S_OK) return false;
    const uint8_t* p = buf.data();
    for (size_t i = 0; i + 4 <= n; ++i) {
      if ((p[i] & 0xF0) != 0x10) continue;
      uint32_t id = (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | p[i + 3];
      if (!MkvIsSegmentLevelId(id)) continue;
      // A Segment-level ID whose size cannot be read (an invalid length byte) is damage as well:
      // the scan goes on behind it.
      m_pFile->SetPosition(pos + i);
      if (SUCCEEDED(ReadHeader())) {
        m_pFile->m_ResyncFound[from] = pos + i;
        return true;
      }
    }
    pos += n - 3;
  }
  m_pFile->m_ResyncFound[from] = CMkvFile::kMkvNotFound;
  return false;
}
