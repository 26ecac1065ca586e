// What the capture object's test programs share.
#pragma once

#include <gtest/gtest.h>

#include <atlbase.h>

#include <string>

#include "capture/capture.h"

namespace capturetest {

// Selects a device of a collection by its friendly name.
inline void SelectDevice(IzrmmDevices* devices, const char16_t* name) {
  LONG count = 0;
  devices->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IzrmmDevice> device;
    ASSERT_EQ(S_OK, devices->Item(i, &device));
    CComBSTR friendly;
    device->get_FriendlyName(&friendly);
    if (friendly && std::u16string(friendly.m_str) == name) {
      ASSERT_EQ(S_OK, devices->put_Selection(i));
      return;
    }
  }
  FAIL() << "no such device";
}

}  // namespace capturetest
