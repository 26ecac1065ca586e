// The MPEG-2 transport tuner filter's two listeners behind the packet dispatcher: the PID pass
// filter that copies the packets of up to four PIDs into the output buffer, and the section
// reader that reads the PAT and the PMTs into a list of programs.
//
// Only sections that fit in one packet are read (section_length at most 177, pointer_field taken
// as 0). The reader starts over when a PAT with another transport_stream_id arrives.
#pragma once

#include <streams.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/packet_dispatcher.h"

inline constexpr int kTransportPacketSize = 188;
inline constexpr int kTransportMaxAudioPids = 32;
inline constexpr int kTransportFilterSlots = 4;

// One program of the PAT with what its PMT told.
struct TransportProgram {
  int32_t programNumber;
  int32_t pmtPid;
  int32_t pcrPid;
  int32_t videoPid;  // 0: none
  int32_t audioPids[kTransportMaxAudioPids];
  int32_t audioCount;                           // 0..32
  uint8_t usable;                               // 1 unless a stream it needs is scrambled, or its PMT never came
  uint16_t teletextPid, subtitlingPid, ac3Pid;  // 0: none
};

// The CRC_32 of MPEG-2 sections: polynomial 0x04C11DB7, initial 0xFFFFFFFF, MSB first, no final
// inversion.
DWORD Crc32Mpeg2(const BYTE* bytes, size_t length);

struct iTransportEventSink {
  virtual void OnTransportEvent(int event) = 0;

 protected:
  ~iTransportEventSink() = default;
};

class cSection;

struct iTransponder {
  virtual TransportProgram* FindOrAddProgram(int programNumber) = 0;
  virtual TransportProgram* FindProgram(int programNumber) = 0;
  virtual bool AddSectionReader(std::unique_ptr<cSection> reader) = 0;
  virtual void SetTransportStreamId(int id) = 0;

 protected:
  ~iTransponder() = default;
};

// The validity test of a section in a packet: for PID 0 a PAT with the syntax bit; a length that
// fits the packet; a matching CRC.
bool CheckSection(int pid, const BYTE* packet);

// Reads one table (PAT: table_id 0, PMT: 2) from the packets of one PID.
class cSection {
 public:
  cSection(int pid, int tableId, iTransponder* transponder)
      : m_pid(pid), m_tableId(tableId), m_transponder(transponder) {}
  // -1 for a packet whose section is not valid; else the done flag.
  int ProcessPacket(const BYTE* packet);
  int Pid() const { return m_pid; }
  bool Done() const { return m_done; }

 private:
  bool ParseSection(const BYTE* section);
  bool AddServiceFilters(const BYTE* body, int length, int transportStreamId);
  bool ParsePmt(const BYTE* body, int length, int programNumber);
  bool AllSectionsSeen(int lastSection) const;

  int m_pid;
  int m_tableId;
  bool m_done = false;
  uint16_t m_sections = 0;  // bit n: section_number n was read
  iTransponder* m_transponder;
};

// The programs and the pending readers of one scan.
class cTransponder final : public iTransponder {
 public:
  cTransponder();
  ~cTransponder();
  cTransponder(const cTransponder&) = delete;
  cTransponder& operator=(const cTransponder&) = delete;

  TransportProgram* FindOrAddProgram(int programNumber) override;
  TransportProgram* FindProgram(int programNumber) override;
  bool AddSectionReader(std::unique_ptr<cSection> reader) override;
  void SetTransportStreamId(int id) override { m_transportStreamId = id; }

  int StartScan(iTransportEventSink* sink);
  void ResetTransponder();
  void ProcessPacket(int pid, const BYTE* packet);
  void DumpPrograms() const;

  bool Scanning() const { return !m_readers.empty(); }
  const std::vector<std::unique_ptr<TransportProgram>>& Programs() const { return m_programs; }
  int TransportStreamId() const { return m_transportStreamId; }
  // Signalled while a scan runs (manual reset).
  HANDLE ScanEvent() const { return m_scanEvent; }
  // Signalled when a scan has read all its tables (manual reset; cleared when one starts).
  HANDLE ScanDoneEvent() const { return m_scanDone; }

 private:
  void PruneUnusablePrograms();

  std::vector<std::unique_ptr<TransportProgram>> m_programs;
  std::vector<std::unique_ptr<cSection>> m_readers;
  int m_transportStreamId = -1;
  iTransportEventSink* m_sink = nullptr;
  HANDLE m_scanEvent = nullptr;
  HANDLE m_scanDone = nullptr;
};

// The section reader behind its lock: the streaming side only tries the lock and drops the
// packet when it is held.
class cTransportStreamParser final : public iTransportStreamProcessor {
 public:
  void BeginSample() override {}
  void ProcessPacket(WORD pid, const BYTE* packet) override;

  std::mutex* Lock() { return &m_lock; }
  cTransponder& Transponder() { return m_transponder; }

 private:
  cTransponder m_transponder;
  std::mutex m_lock;
};

// Copies the packets of up to four PIDs into the current output buffer.
class cTransportStreamFilter final : public iTransportStreamProcessor {
 public:
  struct Output {
    BYTE* data;
    LONG used;
    LONG size;
  };

  void BeginSample() override;
  void ProcessPacket(WORD pid, const BYTE* packet) override;
  // One to four PIDs fill the slots in order; none or more than four leave every slot empty.
  void SetPids(const std::vector<uint32_t>& pids);
  // The buffer that packets go to (none: they go nowhere).
  void SetOutput(BYTE* data, LONG size);
  LONG Used();
  // The bytes passed since SetPids, at the start of the sample and now.
  LONGLONG SampleStart();
  LONGLONG Bytes();
  int Slot(int i) const { return m_pids[i]; }

 private:
  Output m_output{};
  bool m_hasOutput = false;
  LONGLONG m_bytes = 0;
  LONGLONG m_sampleStart = 0;
  int m_pids[kTransportFilterSlots] = {-1, -1, -1, -1};
  std::mutex m_lock;
};
