#include "media/packet_dispatcher.h"

#include <cstring>

int TransportPacketDispatcher::SetListeners(iTransportStreamProcessor* first, iTransportStreamProcessor* second) {
  EnterCriticalSection(&lock_);
  fill_ = 0;
  first_ = first;
  second_ = second;
  LeaveCriticalSection(&lock_);
  return 1;
}

int TransportPacketDispatcher::Append(const BYTE* first, const BYTE* end) {
  if (!first || end < first || end - first > kPacketSize - fill_) return -1;
  std::memcpy(packet_ + fill_, first, size_t(end - first));
  fill_ += int(end - first);
  return 1;
}

int TransportPacketDispatcher::DispatchPacket(const BYTE* packet) {
  // Never wait here: this runs on the streaming thread.
  if (!TryEnterCriticalSection(&lock_)) return 1;
  WORD pid = WORD(((packet[1] << 8) | packet[2]) & 0x1FFF);
  if (first_) first_->ProcessPacket(pid, packet);
  if (second_) second_->ProcessPacket(pid, packet);
  LeaveCriticalSection(&lock_);
  return 1;
}

int TransportPacketDispatcher::Process(const BYTE* data, LONG count) {
  if (!data) return -1;
  // The listeners and the carried-over packet belong to whoever holds the lock: a buffer that
  // comes while the listeners are being changed is dropped, as its packets would be.
  if (!TryEnterCriticalSection(&lock_)) return 1;
  int result = ProcessLocked(data, count);
  LeaveCriticalSection(&lock_);
  return result;
}

int TransportPacketDispatcher::ProcessLocked(const BYTE* data, LONG count) {
  if (first_) first_->BeginSample();
  if (second_) second_->BeginSample();
  const BYTE* p = data;
  LONG n = count < 0 ? 0 : count;
  if (fill_ > 0) {
    LONG need = kPacketSize - fill_;
    if (n < need) {
      Append(p, p + n);
      return 1;
    }
    Append(p, p + need);
    DispatchPacket(packet_);
    fill_ = 0;
    p += need;
    n -= need;
  }
  while (n > 0) {
    if (*p != kSyncByte) {
      ++p;
      --n;
      continue;
    }
    if (n < kPacketSize) {
      Append(p, p + n);
      return 1;
    }
    DispatchPacket(p);
    p += kPacketSize;
    n -= kPacketSize;
  }
  return 1;
}
