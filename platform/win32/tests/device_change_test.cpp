// WM_DEVICECHANGE from optical drives: device events and mount-table changes, over drives of the
// test's own, become arrivals and removals of the drive's volume.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include "fake_drives.h"
#include "win32/desktop.h"
#include "zr_test.h"

namespace {

// The drive type is left at its default here; only Optical sets DRIVE_CDROM.
win32::Volume Disk(const std::string& root) {
  win32::Volume v;
  v.root = root;
  v.device = "/dev/sda1";
  return v;
}

// An empty mountPoint stands for a drive that is not mounted, and its root is then the device plus
// '/': "/dev/sr0" gives "/dev/sr0/". The mounted flag and the root thus always agree.
win32::Volume Optical(const std::string& device, const std::string& mountPoint) {
  win32::Volume v;
  v.device = device;
  v.driveType = DRIVE_CDROM;
  v.mounted = !mountPoint.empty();
  v.root = v.mounted ? mountPoint : device + "/";
  return v;
}

// Without a medium the ID_CDROM_MEDIA property is absent, not set to "0", so the tracker has to
// decide by its presence.
win32::DeviceEvent Event(const char* action, const char* devnode, bool media) {
  win32::DeviceEvent e;
  e.action = action;
  e.devnode = devnode;
  e.properties = {{"ID_CDROM", "1"}, {"ID_TYPE", "cd"}};
  if (media) e.properties.push_back({"ID_CDROM_MEDIA", "1"});
  return e;
}

// ListDrives runs first for its effect on the drive bits, and its result is dropped. A negative
// bit becomes mask 0, since a shift by a negative count is undefined; for bit 3 the mask is 8.
DWORD BitOf(const std::string& root) {
  win32::ListDrives();
  const int bit = win32::DriveBit(root);
  return bit < 0 ? 0 : 1u << bit;
}

using Changes = std::vector<std::pair<UINT, DWORD>>;

// Turns the changes into pairs that EXPECT_EQ can compare. Order is kept, so the tests also fix
// the order of the changes.
Changes Of(const std::vector<win32::DeviceChange>& list) {
  Changes out;
  for (const auto& c : list) out.emplace_back(c.event, c.unitmask);
  return out;
}

class DeviceChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests change these by index: 1 is sr0 and 2 is sr1, both without a mount at first.
    drives_.volumes = {Disk("/"), Optical("/dev/sr0", ""), Optical("/dev/sr1", "")};
  }
  // Must be declared before scope_, which holds its address and is destroyed first.
  zrtest::FakeDrives drives_;
  zrtest::DriveScope scope_{&drives_};
};

TEST_F(DeviceChangeTest, AMediumInAndMountedArrivesAndOutIsRemoved) {
  win32::DeviceChangeTracker tracker;
  const DWORD sr0 = BitOf("/dev/sr0/");
  ASSERT_NE(sr0, 0u);
  // The disc goes in: udev tells the medium is there.
  EXPECT_EQ(Of(tracker.OnDeviceEvent(Event("change", "/dev/sr0", true))), (Changes{{DBT_DEVICEARRIVAL, sr0}}));
  EXPECT_TRUE(tracker.OnDeviceEvent(Event("change", "/dev/sr0", true)).empty()) << "told once";
  // The desktop mounts it: the mounted volume arrives with the bit it now has.
  drives_.volumes[1] = Optical("/dev/sr0", "/media/user/MOVIE/");
  // Looked up again because the drive's root has changed from its device name to the mount point.
  const DWORD mounted = BitOf("/media/user/MOVIE/");
  EXPECT_EQ(Of(tracker.OnMountsChanged()), (Changes{{DBT_DEVICEARRIVAL, mounted}}));
  EXPECT_TRUE(tracker.OnMountsChanged().empty()) << "nothing changed";
  // Ejected: unmounted, then udev tells the medium is gone; both say the mounted volume left.
  drives_.volumes[1] = Optical("/dev/sr0", "");
  EXPECT_EQ(Of(tracker.OnMountsChanged()), (Changes{{DBT_DEVICEREMOVECOMPLETE, mounted}}));
  EXPECT_EQ(Of(tracker.OnDeviceEvent(Event("change", "/dev/sr0", false))),
            (Changes{{DBT_DEVICEREMOVECOMPLETE, mounted}}));
  EXPECT_TRUE(tracker.OnDeviceEvent(Event("change", "/dev/sr0", false)).empty()) << "told once";
}

TEST_F(DeviceChangeTest, ADriveThatGoesAwayIsRemovedByItsLastBit) {
  drives_.volumes[2] = Optical("/dev/sr1", "/media/user/DISC/");
  const DWORD bit = BitOf("/media/user/DISC/");
  // The tracker has to learn the mounted disc when it is constructed, because no event or mount
  // change tells it later.
  win32::DeviceChangeTracker tracker;  // the disc was mounted before the start
  // The volume is gone before the event is handled, so the expected bit can only come from what
  // the tracker remembered.
  drives_.volumes.pop_back();
  Changes seen = Of(tracker.OnDeviceEvent(Event("remove", "/dev/sr1", false)));
  EXPECT_EQ(seen, (Changes{{DBT_DEVICEREMOVECOMPLETE, bit}}));
}

TEST_F(DeviceChangeTest, OtherDevicesSayNothing) {
  win32::DeviceChangeTracker tracker;
  win32::DeviceEvent disk;
  disk.action = "add";
  disk.devnode = "/dev/sdb";
  disk.properties = {{"ID_TYPE", "disk"}};
  EXPECT_TRUE(tracker.OnDeviceEvent(disk).empty());
  drives_.volumes.push_back(Disk("/media/user/STICK/"));
  EXPECT_TRUE(tracker.OnMountsChanged().empty()) << "not an optical drive";
}

// The broadcast reaches this thread's top-level windows with a volume record.
struct Seen {
  int count = 0;
  WPARAM event = 0;
  DEV_BROADCAST_VOLUME volume{};
};
Seen g_seen;

LRESULT CALLBACK Recorder(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DEVICECHANGE) {
    ++g_seen.count;
    g_seen.event = w;
    // Copied by value, so the checks after the broadcast do not depend on how long the sender's
    // record lives.
    g_seen.volume = *reinterpret_cast<const DEV_BROADCAST_VOLUME*>(l);
    return TRUE;
  }
  return DefWindowProcA(h, m, w, l);
}

TEST(DeviceBroadcastTest, TopLevelWindowsGetAVolumeRecord) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &Recorder;
  wc.lpszClassName = "ZrDeviceChangeTest";
  RegisterClassA(&wc);
  HWND top = CreateWindowExA(0, "ZrDeviceChangeTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
  // The child shares the class and so the same Recorder; a broadcast that reached it too would
  // make the count 2.
  HWND child = CreateWindowExA(0, "ZrDeviceChangeTest", "", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  win32::BroadcastDeviceChange({DBT_DEVICEARRIVAL, 1u << 4});
  EXPECT_EQ(g_seen.count, 1) << "the top-level window only";
  EXPECT_EQ(g_seen.event, WPARAM(DBT_DEVICEARRIVAL));
  EXPECT_EQ(g_seen.volume.dbcv_size, DWORD(sizeof(DEV_BROADCAST_VOLUME)));
  EXPECT_EQ(g_seen.volume.dbcv_devicetype, DWORD(DBT_DEVTYP_VOLUME));
  EXPECT_EQ(g_seen.volume.dbcv_unitmask, 1u << 4);
  EXPECT_EQ(g_seen.volume.dbcv_flags, WORD(DBTF_MEDIA));
  // Destroying the parent destroys the child with it.
  DestroyWindow(top);
}

}  // namespace
