// Cuts an MPEG-2 transport stream that arrives in buffers of any length into 188-byte packets
// and hands each, with its packet identifier, to up to two listeners. A packet that spans two
// buffers is carried over; bytes before a sync byte are skipped.
#pragma once

#include "win32/sync.h"
#include "win32/types.h"

// A table or stream parser that listens for transport packets.
class iTransportStreamProcessor {
 public:
  virtual ~iTransportStreamProcessor() = default;
  // Once for every incoming buffer, before any packet of it.
  virtual void BeginSample() = 0;
  // One whole packet; the bytes are valid only during the call.
  virtual void ProcessPacket(WORD pid, const BYTE* packet) = 0;
};

class TransportPacketDispatcher {
 public:
  static constexpr int kPacketSize = 188;
  static constexpr BYTE kSyncByte = 0x47;

  TransportPacketDispatcher() { InitializeCriticalSection(&lock_); }
  ~TransportPacketDispatcher() { DeleteCriticalSection(&lock_); }
  TransportPacketDispatcher(const TransportPacketDispatcher&) = delete;
  TransportPacketDispatcher& operator=(const TransportPacketDispatcher&) = delete;

  // Drops any incomplete packet and sets the listeners (either may be none); 1.
  int SetListeners(iTransportStreamProcessor* first, iTransportStreamProcessor* second);
  // 1; -1 without data.
  int Process(const BYTE* data, LONG count);
  // Copies [first, end) into the packet buffer when it fits (1), else nothing (-1).
  int Append(const BYTE* first, const BYTE* end);
  // Calls the listeners for one packet (the lock is re-entered: Process holds it); a packet that
  // comes while the listeners are being changed is dropped. 1.
  int DispatchPacket(const BYTE* packet);

  // Bytes of an incomplete packet held for the next buffer.
  int Pending() const { return fill_; }  // read by the streaming thread or after it stopped

 private:
  int ProcessLocked(const BYTE* data, LONG count);

  BYTE packet_[kPacketSize] = {};
  int fill_ = 0;
  iTransportStreamProcessor* first_ = nullptr;
  iTransportStreamProcessor* second_ = nullptr;
  CRITICAL_SECTION lock_;
};
