// The PID pass filter and the PAT/PMT section reader.
#include "capture/transport_section_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "graph/trace.h"

namespace {

// Builds the program list of a transport stream and copies chosen packets into an output buffer. A
// scan begins with one cSection on PID 0; its PAT entries create programs and append a PMT reader
// for them to the cTransponder, and the PMT readers fill those programs in. Finished readers are
// removed, and when the last one goes the unusable programs are dropped, the sink is called and
// the events change over. The parser and the filter each guard their state with a mutex that the
// packet path just tries, so a busy lock costs a packet instead of stalling the stream.
constexpr std::array<DWORD, 256> MakeCrcTable() {
  std::array<DWORD, 256> table{};
  for (DWORD i = 0; i < 256; ++i) {
    DWORD c = i << 24;
    // Eight shifts push the index byte out at the top, with the polynomial folded in for a 1 bit
    // that leaves. For i = 1 the bit reaches the top after seven shifts, so the eighth gives
    // table[1] = 0x04C11DB7.
    for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<DWORD, 256> kCrcTable = MakeCrcTable();

constexpr int kSectionStart = 5;        // table_id, after the header and a pointer_field of 0
constexpr int kMaxSectionLength = 177;  // the longest section_length that fits one packet
constexpr int kSectionHeader = 5;       // id, version, section_number, last_section_number
constexpr int kCrcLength = 4;

int Be16(const BYTE* p) { return (p[0] << 8) | p[1]; }
// The top three bits are not part of the PID: bytes E1 00 give 0x100.
int Pid13(const BYTE* p) { return ((p[0] & 0x1F) << 8) | p[1]; }
// The top four bits are flags: bytes B0 0D give a length of 13.
int Length12(const BYTE* p) { return ((p[0] & 0x0F) << 8) | p[1]; }

// Whether the descriptors hold one with the tag; a length of 254 ends the walk.
bool HasDescriptor(const BYTE* d, int length, int tag) {
  for (int i = 0; i + 2 <= length;) {
    int t = d[i], len = d[i + 1];
    if (len == 254) {
      Trace("\n descriptorTag == 0x%02x, len is ", t);
      return false;
    }
    // A descriptor that runs past the end is refused before its tag is compared, so a truncated
    // match does not count.
    if (i + 2 + len > length) return false;
    if (t == tag) return true;
    i += 2 + len;
  }
  return false;
}

// 0 when a stream's descriptors carry a CA descriptor (scrambled), else 1.
uint8_t Unscrambled(const BYTE* d, int length) {
  for (int i = 0; i + 2 <= length;) {
    int t = d[i], len = d[i + 1];
    // The tag is tested before the length, so a CA descriptor counts even when its length is 254
    // or runs past the end.
    if (t == 9) return 0;
    if (len == 254) {
      Trace("\n descriptorTag == 0x%02x, len is ", t);
      return 1;
    }
    i += 2 + len;
  }
  return 1;
}

}  // namespace

DWORD Crc32Mpeg2(const BYTE* bytes, size_t length) {
  DWORD crc = 0xFFFFFFFFu;
  // The top byte of the running value, mixed with the next input byte, picks the table entry.
  // Empty input returns the initial 0xFFFFFFFF.
  for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ bytes[i]) & 0xFF];
  return crc;
}

bool CheckSection(int pid, const BYTE* packet) {
  const BYTE* s = packet + kSectionStart;
  // Other PIDs skip this test; for them ParseSection checks the table id and the syntax bit.
  if (pid == 0 && (s[0] != 0 || !(s[1] & 0x80))) return false;
  int length = Length12(s + 1);
  // A section shorter than its header and CRC has no body to read.
  if (length > kMaxSectionLength || length < kSectionHeader + kCrcLength) return false;
  // section_length counts from the byte after itself, hence the 3. At the limit of 177 the CRC
  // ends at packet offset 184, inside the 188 bytes.
  const BYTE* crc = s + 3 + length - kCrcLength;
  DWORD stored = (DWORD(crc[0]) << 24) | (DWORD(crc[1]) << 16) | (DWORD(crc[2]) << 8) | crc[3];
  // The CRC covers table_id up to the byte before the stored CRC: 3 + length - 4 bytes. A length
  // of 13 gives 12.
  return Crc32Mpeg2(s, size_t(length - 1)) == stored;
}

// ---- cSection ----

int cSection::ProcessPacket(const BYTE* packet) {
  // A rejected packet changes nothing in the reader, which stays pending and tries the next packet
  // of its PID.
  if (!CheckSection(m_pid, packet)) {
    TraceError(" Bad Packet", __LINE__, __FILE__);
    return -1;
  }
  m_done = ParseSection(packet + kSectionStart);
  return m_done ? 1 : 0;
}

// Sections may arrive in whatever order; with lastSection 2, bits 0 to 2 (0x7) must be set. The
// caller keeps lastSection at 15 or less, the width of the bitmap.
bool cSection::AllSectionsSeen(int lastSection) const {
  for (int n = 0; n <= lastSection; ++n)
    if (!(m_sections & (1u << n))) return false;
  return true;
}

bool cSection::ParseSection(const BYTE* s) {
  int tableId = s[0];
  if (tableId != m_tableId) return false;
  if (!(s[1] & 0x80)) {
    Trace(" Bad Packet");
    return false;
  }
  int length = Length12(s + 1);
  int id = Be16(s + 3);
  int section = s[6], last = s[7];
  // The bitmap holds section numbers 0..15; a table with more sections is never complete.
  if (section > 15 || last > 15) return false;
  // Tables repeat in the stream. Parsing a section again would append its audio PIDs a second
  // time, or add its PMT readers twice.
  if (!(m_sections & (1u << section))) {
    m_sections = uint16_t(m_sections | (1u << section));
    const BYTE* body = s + 3 + kSectionHeader;
    // CheckSection guarantees a length of at least 9, so this cannot go negative. A PAT length of
    // 13 leaves 4 bytes, one entry.
    int bodyLength = length - kSectionHeader - kCrcLength;
    bool read = true;
    if (tableId == 0)
      read = AddServiceFilters(body, bodyLength, id);
    else if (tableId == 2)
      read = ParsePmt(body, bodyLength, id);
    if (!read) return false;
  }
  return AllSectionsSeen(last);
}

bool cSection::AddServiceFilters(const BYTE* body, int length, int transportStreamId) {
  // The id is stored before the entries are read, so that cTransponder::ProcessPacket, which
  // compares it after the readers have run, does not restart the scan on this same packet.
  m_transponder->SetTransportStreamId(transportStreamId);
  // A PAT without entries still counts as read, so a scan can end with an empty program list.
  if (length <= 3) return true;
  for (int i = 0; i + 4 <= length; i += 4) {
    int number = Be16(body + i), pid = Pid13(body + i + 2);
    if (number == 0) {
      Trace("\n Skipping nit pid entry with service_id 0x00");
      continue;
    }
    // A number seen before reuses its record. A new one starts with usable at 0, so a program
    // whose PMT never arrives is pruned at the end.
    TransportProgram* program = m_transponder->FindOrAddProgram(number);
    if (!program) return false;
    program->pmtPid = pid;
    if (pid != 0)
      m_transponder->AddSectionReader(std::make_unique<cSection>(pid, 2, m_transponder));
    else
      Trace("\n Skipping adding filter. pmt pid is 0x00");
  }
  return true;
}

bool cSection::ParsePmt(const BYTE* body, int length, int programNumber) {
  TransportProgram* program = m_transponder->FindProgram(programNumber);
  if (!program) {
    TraceError("PMT for serivce_id was not in PAT ", __LINE__, __FILE__);
    return false;
  }
  // Every length is checked against what the body holds.
  if (length < 4) return false;
  // The body opens with the PCR PID and the length of the program descriptors, two bytes each;
  // those descriptors are skipped.
  program->pcrPid = Pid13(body);
  int programInfo = Length12(body + 2);
  if (4 + programInfo > length) return false;
  int i = 4 + programInfo;
  // A stream entry is 5 fixed bytes plus its descriptors. In a 20-byte body with no program
  // descriptors and stream descriptor lengths 0 and 6, i goes 4, 9, 20.
  while (length - i > 4) {
    int type = body[i], pid = Pid13(body + i + 1), esInfo = Length12(body + i + 3);
    if (i + 5 + esInfo > length) return false;
    const BYTE* d = body + i + 5;
    switch (type) {
      case 1:
      case 2:
        // The first video stream wins; later ones are ignored.
        if (program->videoPid == 0) {
          program->videoPid = pid;
          program->usable = Unscrambled(d, esInfo);
        }
        break;
      case 3:
      case 4:
      case 0x81:
        // This bound keeps the write inside audioPids; streams beyond the 32nd are traced and
        // skipped.
        if (program->audioCount >= kTransportMaxAudioPids) {
          Trace("\n more than %i audio channels, truncating\n", kTransportMaxAudioPids);
          break;
        }
        program->audioPids[program->audioCount++] = pid;
        program->usable = Unscrambled(d, esInfo);
        break;
      case 6:
        // Type 6 alone does not tell what the stream carries, so its descriptors decide, and the
        // first match wins: a stream with both 0x56 and 0x6A is stored as teletext.
        if (HasDescriptor(d, esInfo, 0x56)) {
          program->teletextPid = uint16_t(pid);
          Trace("\n  TELETEXT  : PID 0x%04x", pid);
        } else if (HasDescriptor(d, esInfo, 0x59)) {
          program->subtitlingPid = uint16_t(pid);
          Trace("\n  SUBTITLING: PID 0x%04x", pid);
        } else if (HasDescriptor(d, esInfo, 0x6A)) {
          program->ac3Pid = uint16_t(pid);
          program->usable = 1;
          Trace("\n  AC3       : PID 0x%04x", pid);
        } else {
          Trace("\n  OTHER : PID 0x%04x TYPE 0x%02x ", pid, type);
        }
        break;
      default:
        Trace("\n  OTHER : PID 0x%04x TYPE 0x%02x ", pid, type);
        break;
    }
    i += 5 + esInfo;
  }
  return true;
}

// ---- cTransponder ----

cTransponder::cTransponder()
    : m_scanEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_scanDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

cTransponder::~cTransponder() {
  ResetTransponder();
  if (m_scanEvent) CloseHandle(m_scanEvent);
  if (m_scanDone) CloseHandle(m_scanDone);
}

// The list holds pointers to separately allocated records, so a returned pointer survives later
// additions. It dies when the program is pruned or the transponder is reset.
TransportProgram* cTransponder::FindOrAddProgram(int programNumber) {
  if (TransportProgram* p = FindProgram(programNumber)) return p;
  auto program = std::make_unique<TransportProgram>();
  std::memset(program.get(), 0, sizeof(TransportProgram));
  program->programNumber = programNumber;
  m_programs.push_back(std::move(program));
  return m_programs.back().get();
}

TransportProgram* cTransponder::FindProgram(int programNumber) {
  for (auto& p : m_programs)
    if (p->programNumber == programNumber) return p.get();
  return nullptr;
}

bool cTransponder::AddSectionReader(std::unique_ptr<cSection> reader) {
  if (!reader) return false;
  m_readers.push_back(std::move(reader));
  return true;
}

void cTransponder::ResetTransponder() {
  if (m_scanEvent) ResetEvent(m_scanEvent);
  if (m_scanDone) ResetEvent(m_scanDone);
  // No 16-bit id equals -1, so after a reset the next valid PAT starts a scan even without a call
  // to StartScan.
  m_transportStreamId = -1;
  m_programs.clear();
  m_readers.clear();
  m_sink = nullptr;
}

int cTransponder::StartScan(iTransportEventSink* sink) {
  ResetTransponder();
  if (m_scanEvent) SetEvent(m_scanEvent);
  m_readers.push_back(std::make_unique<cSection>(0, 0, this));
  // Set after ResetTransponder, which clears it.
  m_sink = sink;
  return 1;
}

void cTransponder::PruneUnusablePrograms() {
  std::erase_if(m_programs, [](const std::unique_ptr<TransportProgram>& p) { return p->usable == 0; });
  // The sink runs before the scan events change. Through cTransportStreamParser it also runs with
  // the parser's lock held, so it must not take that lock itself.
  if (m_sink) m_sink->OnTransportEvent(0);
}

void cTransponder::ProcessPacket(int pid, const BYTE* packet) {
  if (!m_readers.empty()) {
    for (auto& r : m_readers)
      if (r->Pid() == pid && !r->Done()) {
        // The PAT reader appends PMT readers to m_readers inside this call, which can move the
        // vector's storage. The loop must leave right afterwards, because r and the loop's
        // iterators may no longer be valid.
        r->ProcessPacket(packet);
        break;
      }
    for (auto it = m_readers.begin(); it != m_readers.end(); ++it)
      if ((*it)->Pid() == pid && (*it)->Done()) {
        m_readers.erase(it);
        break;
      }
    if (m_readers.empty()) {
      PruneUnusablePrograms();
      if (m_scanEvent) ResetEvent(m_scanEvent);
      if (m_scanDone) SetEvent(m_scanDone);
      DumpPrograms();
    }
  }
  // Offset 8 is the PAT's transport_stream_id (5 for the section start, 3 into it). The cheap
  // comparison comes first, and the CRC check keeps a damaged id from throwing the list away.
  if (pid == 0 && Be16(packet + 8) != m_transportStreamId && CheckSection(0, packet)) {
    Trace("\n Auto                   cTransponder Re-Tune %d", int(m_readers.size()));
    StartScan(m_sink);
  }
}

void cTransponder::DumpPrograms() const {
  int line = 1;
  for (auto& p : m_programs) {
    Trace("\n  Program %2d) PID %x ", line++, p->pmtPid);
    Trace("  Channel %4d, ", p->programNumber);
    Trace("  Video PID %4x, ", p->videoPid);
    for (int i = 0; i < p->audioCount; ++i)
      if (p->audioPids[i]) Trace("  Audio PID %4x, ", p->audioPids[i]);
  }
  Trace("\n");
}

// ---- cTransportStreamParser ----

void cTransportStreamParser::ProcessPacket(WORD pid, const BYTE* packet) {
  // Tables are repeated in the stream, so a packet dropped here is made up for by a later one.
  if (!m_lock.try_lock()) return;
  m_transponder.ProcessPacket(pid, packet);
  m_lock.unlock();
}

// ---- cTransportStreamFilter ----

void cTransportStreamFilter::BeginSample() {
  std::lock_guard lock(m_lock);
  m_sampleStart = m_bytes;
}

void cTransportStreamFilter::ProcessPacket(WORD pid, const BYTE* packet) {
  if (!m_lock.try_lock()) {
    Trace("\n clear the process.....................");
    return;
  }
  // Empty slots hold -1, which no WORD PID equals. Packets go in whole or not at all: a 400-byte
  // buffer takes two (376 bytes), and a third is neither copied nor counted.
  if (m_hasOutput && (pid == m_pids[0] || pid == m_pids[1] || pid == m_pids[2] || pid == m_pids[3]) &&
      m_output.size - m_output.used >= kTransportPacketSize) {
    std::memcpy(m_output.data + m_output.used, packet, kTransportPacketSize);
    m_output.used += kTransportPacketSize;
    m_bytes += kTransportPacketSize;
  }
  m_lock.unlock();
}

// This also detaches the output buffer and zeroes the counters, so SetOutput has to be called
// again afterwards.
void cTransportStreamFilter::SetPids(const std::vector<uint32_t>& pids) {
  std::lock_guard lock(m_lock);
  for (int& slot : m_pids) slot = -1;
  m_hasOutput = false;
  m_output = {};
  m_bytes = m_sampleStart = 0;
  if (!pids.empty() && pids.size() <= kTransportFilterSlots)
    for (size_t i = 0; i < pids.size(); ++i) m_pids[i] = int(pids[i]);
  Trace("\n Pids 0x%2x, 0x%2x, 0x%2x, 0x%2x", m_pids[0], m_pids[1], m_pids[2], m_pids[3]);
}

// The buffer stays the caller's and must outlive its use here. Filling starts at its beginning,
// while the byte count since SetPids runs on.
void cTransportStreamFilter::SetOutput(BYTE* data, LONG size) {
  std::lock_guard lock(m_lock);
  m_hasOutput = data != nullptr;
  m_output = {data, 0, data ? size : 0};
}

LONG cTransportStreamFilter::Used() {
  std::lock_guard lock(m_lock);
  return m_output.used;
}

LONGLONG cTransportStreamFilter::SampleStart() {
  std::lock_guard lock(m_lock);
  return m_sampleStart;
}

LONGLONG cTransportStreamFilter::Bytes() {
  std::lock_guard lock(m_lock);
  return m_bytes;
}
