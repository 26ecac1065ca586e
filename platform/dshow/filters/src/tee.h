// The tee system filters: Infinite Pin Tee (CLSID_InfTee) and Smart Tee (CLSID_SmartTee).
#pragma once

#include <streams.h>
#include <streams/outputq.h>

#include <vector>

namespace zrtee {

// Creators for the library's class table.
HRESULT CreateInfTee(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateSmartTee(IUnknown* outer, REFIID riid, void** ppv);

class Tee;

class TeeInput final : public CBaseInputPin {
 public:
  TeeInput(Tee* tee, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* alloc, BOOL readOnly) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  Tee* tee_;
  CCritSec receiveLock_;
};

// An output of a tee. A branch (infinite tee) or the capture pin passes the input's samples
// on in the input's allocator; the preview pin copies them into its own pool without time
// stamps and delivers them through a queue thread, dropping a sample when its pool is empty.
class TeeOutput final : public CBaseOutputPin {
 public:
  enum class Role { Branch, Capture, Preview };
  TeeOutput(Tee* tee, Role role, LPCWSTR name, HRESULT* phr);
  ~TeeOutput() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** alloc) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  Role role() const { return role_; }
  LONG refs() const { return m_cRef; }
  // Passes a sample of the input on (a copy without times for the preview).
  HRESULT Send(IMediaSample* sample);
  void SendEndOfStream();
  void SendBeginFlush();
  void SendEndFlush();
  void SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  // Changes the allocator shared with downstream after the input got a new one.
  HRESULT ShareAllocator(IMemAllocator* alloc);
  LONG dropped() const { return dropped_; }

 private:
  Tee* tee_;
  Role role_;
  CCritSec queueLock_;
  COutputQueue* queue_ = nullptr;  // preview only, while active
  volatile LONG dropped_ = 0;
};

class Tee final : public CBaseFilter {
 public:
  Tee(bool smart, HRESULT* phr);
  ~Tee() override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;

  bool smart() const { return smart_; }
  TeeInput* input() { return input_; }
  const std::vector<TeeOutput*>& outputs() { return outputs_; }
  // Infinite tee: adds a free output when none is left.
  void EnsureFreeOutput();
  // Infinite tee: removes free outputs nobody holds, keeping one free output (while stopped;
  // Stop removes those left over).
  void PruneFreeOutputs();
  CCritSec* filterLock() { return &lock_; }

 private:
  CCritSec lock_;
  bool smart_;
  TeeInput* input_ = nullptr;
  std::vector<TeeOutput*> outputs_;
  int nextNumber_ = 1;
  bool destroying_ = false;
};

}  // namespace zrtee
