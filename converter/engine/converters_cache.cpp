#include "engine/converters_cache.h"

namespace {

SmartPtr<CQVCONVConvertersCache> g_convertersCache;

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
  if (g_convertersCache.IsNull()) g_convertersCache = SmartPtr<CQVCONVConvertersCache>(new CQVCONVConvertersCache);
  return g_convertersCache;
}

void CQVCONVConvertersCache::ReleaseInstance() { g_convertersCache.Reset(); }

SmartPtr<CQVCONVCacheableConverterRef> CQVCONVConvertersCache::GetConverterRef() {
  // The factory makes only converter entries.
  SmartPtr<CQVCONVCacheableConverterRef> entry(static_cast<CQVCONVCacheableConverterRef*>(Acquire().Get()));
  entry->GetConverter()->Reset(false, false);
  return entry;
}
