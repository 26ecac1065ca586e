/*
 * Gathers the creator functions of the library's filters into one process-wide table and makes new
 * filters from its entries. The table is handed out by mutable reference, so a replaced entry
 * changes what later readers of the table get.
 */
#include "graph/internal_filters.h"

#include "filters/cdda_reader.h"
#include "filters/convert_filters.h"
#include "filters/dest_filters.h"
#include "filters/dvd_link.h"
#include "filters/dvd_source.h"
#include "filters/live_source.h"
#include "filters/sync_filters.h"
#include "server/utility.h"

namespace {

InternalFilterCreators LibraryCreators() {
  InternalFilterCreators c;
  c.liveSource = CreateLiveSource;
  c.genericSync = CreateGenericSyncFilter;
  c.audioSync = CreateAudioSyncFilter;
  c.videoSync = CreateVideoSyncFilter;
  c.closeCaptionSync = CreateCloseCaptionSyncFilter;
  c.sampleGate = CreateSampleGateFilter;
  c.sampleCorrector = CreateSampleCorrectorFilter;
  c.dvdAudioLink = CDVDAudioLinkFilter::CreateInstance;
  c.dvdVideoLink = CDVDVideoLinkFilter::CreateInstance;
  c.nullDest = CreateNullDestFilter;
  c.cddaReader = CreateCDDAReader;
  c.dvdSource = CzrmmDVDSourceFilter::CreateInstance;
  return c;
}

}  // namespace

InternalFilterCreators& GetInternalFilterCreators() {
  // Built on the first call only, so entries replaced afterwards are not overwritten by later
  // calls.
  static InternalFilterCreators creators = LibraryCreators();
  return creators;
}

HRESULT CreateInternalGraphFilter(LPFNNewCOMObject creator, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  // The output is already null here, so a caller that passed no creator never sees a stale
  // pointer.
  if (!creator) return REGDB_E_CLASSNOTREG;
  return CreateInternalFilter(creator, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
}
