#include "engine/converters_cache.h"

namespace {

// Never destroyed by the process's exit: its converters must be released (ReleaseInstance) while
// the library and its windows still run.
SmartPtr<CQVCONVConvertersCache>& ConvertersCache() {
  static auto* cache = new SmartPtr<CQVCONVConvertersCache>;
  return *cache;
}

}  // namespace

CQVCONVCacheableConverterRef::CQVCONVCacheableConverterRef() : m_converter(new CQVCONVConverter) {
  m_dwIdleSince = GetTickCount();
}

CQVCONVCacheableConverterRef::~CQVCONVCacheableConverterRef() = default;

SmartPtr<IZRCacheableObjectRef> CQVCONVCacheableConverterRefFactory::CreateRef() {
  return SmartPtr<IZRCacheableObjectRef>(new CQVCONVCacheableConverterRef);
}

CQVCONVConvertersCache::CQVCONVConvertersCache()
    : CZRObjectsCache(SmartPtr<IZRCacheableObjectRefFactory>(new CQVCONVCacheableConverterRefFactory).Get()) {
  SetTimeout(kIdleTimeout);
}

SmartPtr<CQVCONVConvertersCache> CQVCONVConvertersCache::GetInstance() {
  SmartPtr<CQVCONVConvertersCache>& cache = ConvertersCache();
  if (cache.IsNull()) cache = SmartPtr<CQVCONVConvertersCache>(new CQVCONVConvertersCache);
  return cache;
}

void CQVCONVConvertersCache::ReleaseInstance() { ConvertersCache().Reset(); }

SmartPtr<CQVCONVCacheableConverterRef> CQVCONVConvertersCache::GetConverterRef() {
  // The factory makes only converter entries.
  SmartPtr<CQVCONVCacheableConverterRef> entry(static_cast<CQVCONVCacheableConverterRef*>(Acquire().Get()));
  entry->GetConverter()->Reset(false, false);
  return entry;
}
