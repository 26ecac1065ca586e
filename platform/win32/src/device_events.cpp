// WM_DEVICECHANGE from the system's optical drives: udev's events and the mount table.
#include <libudev.h>

#include "dbt.h"
#include "win32/desktop.h"
#include "win32/drives.h"
#include "win32/window.h"

namespace win32 {

namespace {

bool IsOpticalNode(const std::string& devnode) { return devnode.rfind("/dev/sr", 0) == 0; }

// The pointer leads into the event's own list, so it holds only while the event is unchanged. A
// missing property gives null, and of two entries with the same name the first one wins.
const std::string* Property(const DeviceEvent& e, const char* name) {
  for (const auto& [key, value] : e.properties)
    if (key == name) return &value;
  return nullptr;
}

bool Flag(const DeviceEvent& e, const char* name) {
  const std::string* v = Property(e, name);
  return v && *v == "1";
}

// Owns one reference each to the udev context and the monitor, given back by the destructor.
// Next() takes a single event per call and returns false when the monitor has none to give.
class UdevSource final : public DeviceEventSource {
 public:
  UdevSource(udev* u, udev_monitor* m) : udev_(u), monitor_(m) {}
  ~UdevSource() override {
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
  }
  int Fd() const override { return udev_monitor_get_fd(monitor_); }
  bool Next(DeviceEvent* event) override {
    udev_device* d = udev_monitor_receive_device(monitor_);
    if (!d) return false;
    // udev may return null for the action or the node, and a std::string can't be built from null,
    // so both fall back to empty text. All texts are copied because they belong to the device
    // released below.
    event->action = udev_device_get_action(d) ? udev_device_get_action(d) : "";
    event->devnode = udev_device_get_devnode(d) ? udev_device_get_devnode(d) : "";
    event->properties.clear();
    for (udev_list_entry* p = udev_device_get_properties_list_entry(d); p; p = udev_list_entry_get_next(p)) {
      const char* value = udev_list_entry_get_value(p);
      event->properties.emplace_back(udev_list_entry_get_name(p), value ? value : "");
    }
    udev_device_unref(d);
    return true;
  }

 private:
  udev* udev_;
  udev_monitor* monitor_;
};

BOOL CALLBACK SendToWindow(HWND hwnd, LPARAM lParam) {
  const auto* change = reinterpret_cast<const DeviceChange*>(lParam);
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = change->unitmask;
  volume.dbcv_flags = DBTF_MEDIA;
  // SendMessageW returns only after the window has handled the message, so a structure on this
  // stack frame lives long enough for lParam.
  SendMessageW(hwnd, WM_DEVICECHANGE, change->event, reinterpret_cast<LPARAM>(&volume));
  return TRUE;
}

}  // namespace

// Records the discs mounted at the start and drops the resulting changes, so that they are not
// announced later as arrivals.
DeviceChangeTracker::DeviceChangeTracker() { OnMountsChanged(); }

DeviceChangeTracker::Drive& DeviceChangeTracker::DriveOf(const std::string& devnode) {
  for (auto& [node, drive] : drives_)
    if (node == devnode) return drive;
  drives_.emplace_back(devnode, Drive{});
  return drives_.back().second;
}

int DeviceChangeTracker::CurrentBit(const std::string& devnode, bool* mounted) {
  *mounted = false;
  // ListDrives also brings the drive bits up to date, so the DriveBit call below sees the current
  // roots.
  for (const Volume& v : ListDrives()) {
    if (v.driveType != DRIVE_CDROM || v.device != devnode) continue;
    *mounted = v.mounted;
    return DriveBit(v.root);
  }
  return -1;
}

std::vector<DeviceChange> DeviceChangeTracker::OnDeviceEvent(const DeviceEvent& event) {
  std::vector<DeviceChange> out;
  if (!IsOpticalNode(event.devnode) && !Flag(event, "ID_CDROM")) return out;
  Drive& drive = DriveOf(event.devnode);
  bool mounted = false;
  const int bit = CurrentBit(event.devnode, &mounted);
  // A drive that is itself removed counts as empty, whatever its last properties say.
  const bool media = event.action != "remove" && Flag(event, "ID_CDROM_MEDIA");
  if (media && drive.media != 1) {
    if (bit >= 0) out.push_back({DBT_DEVICEARRIVAL, 1u << bit});
  } else if (!media && drive.media != 0) {
    // The remembered bit comes first: once the disc's mount is gone, the drive is listed under its
    // device path, which may have another bit than the one announced.
    const int gone = drive.bit >= 0 ? drive.bit : bit;
    if (gone >= 0) out.push_back({DBT_DEVICEREMOVECOMPLETE, 1u << gone});
  }
  drive.media = media ? 1 : 0;
  drive.mounted = mounted && media;
  if (bit >= 0) drive.bit = bit;
  return out;
}

std::vector<DeviceChange> DeviceChangeTracker::OnMountsChanged() {
  std::vector<DeviceChange> out;
  std::vector<std::pair<std::string, int>> mountedNow;  // device, bit
  for (const Volume& v : ListDrives())
    if (v.driveType == DRIVE_CDROM && v.mounted && !v.device.empty()) mountedNow.emplace_back(v.device, DriveBit(v.root));
  // Departures are collected before arrivals, so a bit freed by one disc and taken by another is
  // reported in that order. A disc last seen at bit 3 gives the mask 1u << 3 = 8.
  for (auto& [node, drive] : drives_) {
    bool still = false;
    for (const auto& m : mountedNow) still = still || m.first == node;
    if (drive.mounted && !still) {
      if (drive.bit >= 0) out.push_back({DBT_DEVICEREMOVECOMPLETE, 1u << drive.bit});
      drive.mounted = false;
    }
  }
  for (const auto& [node, bit] : mountedNow) {
    Drive& drive = DriveOf(node);
    if (!drive.mounted && bit >= 0) out.push_back({DBT_DEVICEARRIVAL, 1u << bit});
    drive.mounted = true;
    drive.media = 1;
    if (bit >= 0) drive.bit = bit;
  }
  return out;
}

std::unique_ptr<DeviceEventSource> OpenDeviceEventSource() {
  udev* u = udev_new();
  if (!u) return nullptr;
  udev_monitor* m = udev_monitor_new_from_netlink(u, "udev");
  // The filter is set before receiving is enabled, so that no event of another subsystem gets
  // queued in between.
  if (!m || udev_monitor_filter_add_match_subsystem_devtype(m, "block", "disk") < 0 ||
      udev_monitor_enable_receiving(m) < 0) {
    if (m) udev_monitor_unref(m);
    udev_unref(u);
    return nullptr;
  }
  return std::make_unique<UdevSource>(u, m);
}

void BroadcastDeviceChange(const DeviceChange& change) {
  // Only windows of the calling thread are reached, so this has to run on the thread that owns
  // them. The enumeration is synchronous, which keeps the pointer to the change valid.
  EnumThreadWindows(GetCurrentThreadId(), &SendToWindow, reinterpret_cast<LPARAM>(&change));
}

}  // namespace win32
