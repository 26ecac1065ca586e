// The readers of stored profile records: the three options, the profile info (with its picture),
// a profile entry read up to its info, and the AUXILIARYINFO entry. The first byte picks one.
#include <gdiplus.h>

#include <cstddef>
#include <cstdint>

#include <afx.h>

#include "model/profiles/profiles_storage.h"

namespace {

template <class T>
void Load(const uint8_t* data, size_t size) {
  SmartPtr<T> object(new T);
  CMemFile file;
  if (size) file.Write(data, static_cast<UINT>(size));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  try {
    object->Serialize(ar);
    ar.Close();
  } catch (CException* e) {
    e->Delete();
    ar.Abort();
  } catch (const CZRException&) {
    ar.Abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ULONG_PTR gdiplus = [] {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    return token;
  }();
  (void)gdiplus;
  if (size == 0) return 0;
  switch (data[0] % 6) {
    case 0: Load<CQVProfOptionsDeInterlaceInfo>(data + 1, size - 1); break;
    case 1: Load<CQVProfOptionsFrameRateInfo>(data + 1, size - 1); break;
    case 2: Load<CQVProfOptionsResizeInfo>(data + 1, size - 1); break;
    case 3: Load<CQVProfProfileInfo>(data + 1, size - 1); break;
    case 4: Load<CQVProfProfilePersistenceInfo>(data + 1, size - 1); break;
    default: Load<CQVProfProfilesAuxiliaryInfo>(data + 1, size - 1); break;
  }
  return 0;
}
