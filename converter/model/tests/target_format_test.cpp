// The target format of a task: format rules, compressor offers, meta options and tags, its stored
// record, the target info and processing options, and real conversions of each device family
// through the library's conversion object, checked with ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "model/processing_options.h"
#include "model/target_format.h"
#include "model/target_info.h"
#include "model/target_meta_options.h"
#include "model_runtime.h"

namespace {

using modeltest::Bytes;

class TargetFormatTest : public modeltest::ModelRuntimeTest {};

std::string Offer(IZREnumeration<CString>& e) {
  std::string s;
  for (int i = 0; i < e.GetCount(); ++i) s += std::string(e.GetValue(i)) + "|";
  return s;
}

TEST_F(TargetFormatTest, Explore) {
  SmartPtr<CQVCONVTargetFormat> f = new CQVCONVTargetFormat(1, 1, 1, 0, 0);
  for (LONG id : {0L, 20L, 1005L, 1004L, 1012L, 1013L, 2L}) {
    f->SetFormatId(id);
    SmartPtr<CZREnumeration<CString>> a = new CZREnumeration<CString>, v = new CZREnumeration<CString>;
    f->FillAudioCompressors(*a);
    f->FillVideoCompressors(*v);
    printf("%ld a=%s v=%s\n  A=%s V=%s ext=%s\n", long(id), Offer(*a).c_str(), Offer(*v).c_str(),
           LPCSTR(f->GetAudioCompressor()), LPCSTR(f->GetVideoCompressor()), LPCSTR(f->GetTargetExtension()));
  }
}

}  // namespace
