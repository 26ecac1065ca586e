// The process-wide cache that lends converters out: a borrower holds an entry while it uses the
// entry's converter; an entry nobody holds is parked and destroyed after an hour of idleness. A
// converter is reset to the defaults before each borrower gets it.
#pragma once

#include "core/objects_cache.h"
#include "core/refcount.h"
#include "engine/converter.h"

class CQVCONVCacheableConverterRef : public CZRCacheableObjectRef {
 public:
  // Creates the converter (its failure leaves the constructor).
  CQVCONVCacheableConverterRef();
  ~CQVCONVCacheableConverterRef() override;

  // A new counted reference.
  SmartPtr<CQVCONVConverter> GetConverter() const { return m_converter; }
  DWORD GetLastUsed() { return GetIdleSince(); }
  void SetLastUsed(DWORD ticks) { SetIdleSince(ticks); }

 private:
  SmartPtr<CQVCONVConverter> m_converter;
};

class CQVCONVCacheableConverterRefFactory : public CRefCountImpl<IZRCacheableObjectRefFactory> {
 public:
  SmartPtr<IZRCacheableObjectRef> CreateRef() override;
};

class CQVCONVConvertersCache : public CZRObjectsCache {
 public:
  static constexpr DWORD kIdleTimeout = 3600000;

  CQVCONVConvertersCache();

  // A new reference to the process-wide cache, made on the first call.
  static SmartPtr<CQVCONVConvertersCache> GetInstance();
  // Gives back the process-wide reference (program end; tests start afresh with it).
  static void ReleaseInstance();

  // An entry whose converter has been reset (Reset(false, false)); failures pass out.
  SmartPtr<CQVCONVCacheableConverterRef> GetConverterRef();
};
