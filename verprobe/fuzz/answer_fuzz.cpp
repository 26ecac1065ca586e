// Fuzz target: the product-information service's answer as the proxy reads it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "productinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ProductInfo> records;
  std::string error;
  const HRESULT hr = CVerprobeT::ParseAnswer("http://qevasolutions.example/ProductInfo/",
                                             reinterpret_cast<const char*>(data), size, &records, &error);
  if (FAILED(hr) && (!records.empty() || error.empty())) __builtin_trap();
  return 0;
}
