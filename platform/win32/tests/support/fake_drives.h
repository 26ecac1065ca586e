// A drive table of the test's own in place of the system's, for the life of a scope.
#pragma once

#include <vector>

#include "win32/drives.h"

namespace zrtest {

class FakeDrives : public win32::DriveProvider {
 public:
  std::vector<win32::Volume> volumes;
  std::vector<win32::Volume> Volumes() override { return volumes; }
};

class DriveScope {
 public:
  explicit DriveScope(FakeDrives* drives) { win32::SetDriveProvider(drives); }
  ~DriveScope() { win32::SetDriveProvider(nullptr); }
  DriveScope(const DriveScope&) = delete;
  DriveScope& operator=(const DriveScope&) = delete;
};

}  // namespace zrtest
