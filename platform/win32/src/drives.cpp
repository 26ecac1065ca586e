/*
 * Answers the Win32 drive and volume queries from Linux mounts. The system provider turns
 * mountinfo and sysfs into volumes; ListDrives merges them by root, gives up to 26 roots a bit and
 * sorts them by it. The exported functions start from a fresh ListDrives call, then match the
 * caller's path to a drive root or, where that is enough, to the longest mounted root holding it.
 * The provider in force and the root-to-bit map are shared by the whole process under one lock.
 * DriveBit only looks up what the latest ListDrives assigned, so listing has to come first.
 */
#include "win32/drives.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "files_internal.h"
#include "shellplat_utf.h"
#include "win32/errors.h"
#include "win32/files.h"

using win32::shellplat::CopyTruncated;
using win32::shellplat::Utf16ToUtf8;
using win32::shellplat::Utf8ToUtf16;

namespace win32 {

DriveProvider::~DriveProvider() = default;

namespace {

// ---- small helpers ----

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A missing or unreadable file gives an empty string, so callers can compare or parse the result
// without a separate error path.
std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string UnescapeMountField(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: \377 is 3*64 + 7*8 + 7 = 255, and
    // \040 is 4*8 = 32, a space. An incomplete escape is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// udev escapes characters of by-label names as \xHH.
std::string UnescapeUdev(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      // Both digits were checked above, so stoi cannot throw here; \x20 becomes 32, a space.
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Roots are compared as plain strings and by prefix, so they all need this one form with a final
// slash.
std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

// Matches whole components: "/run/media" is under "/run", but "/runner" is not, because the
// character after the prefix is neither the end nor a slash.
bool Under(const std::string& path, const char* folder) {
  size_t n = std::strlen(folder);
  return path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/');
}

// File systems that are never shown as drives. tmpfs and ramfs are not among them, because
// Volumes() lists those as RAM disks.
const std::set<std::string>& PseudoTypes() {
  static const std::set<std::string> types = {
      "proc",     "sysfs",       "devtmpfs",    "devpts",   "cgroup",      "cgroup2",   "securityfs",
      "pstore",   "bpf",         "debugfs",     "tracefs",  "mqueue",      "hugetlbfs", "fusectl",
      "configfs", "binfmt_misc", "autofs",      "efivarfs", "rpc_pipefs",  "nsfs",      "selinuxfs",
      "nfsd",     "fuse.gvfsd-fuse", "fuse.portal", "fuse.xdg-document-portal", "fuse.lxcfs"};
  return types;
}

bool IsRemoteType(const std::string& t) {
  static const std::set<std::string> types = {"nfs",  "nfs4", "cifs",      "smb3", "smbfs", "ncpfs", "afs",
                                               "ceph", "9p",   "glusterfs", "davfs", "coda", "lustre"};
  if (types.count(t)) return true;
  return t == "fuse.sshfs" || t == "fuse.rclone" || t == "fuse.glusterfs" || t == "fuse.davfs";
}

// The sysfs folder of a block device number, or empty.
std::string SysBlockDir(const std::string& sys, unsigned major, unsigned minor) {
  // The entry, such as dev/block/8:1, is a link. Resolving it gives the real device folder, whose
  // last component is the kernel's name and whose parent, for a partition, is the disk.
  std::string link = sys + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  char resolved[PATH_MAX];
  if (!realpath(link.c_str(), resolved)) return std::string();
  return resolved;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Needs at least one digit after "sr" and nothing else, so "sr0" passes while "sr" and "srx" do
// not.
bool IsOpticalName(const std::string& name) {
  return name.size() > 2 && name.compare(0, 2, "sr") == 0 &&
         std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Kind of a block device from sysfs: optical, removable (the disk of a partition decides) or fixed.
UINT BlockDriveType(const std::string& sys, unsigned major, unsigned minor) {
  std::string dir = SysBlockDir(sys, major, minor);
  if (dir.empty()) return DRIVE_FIXED;
  if (IsOpticalName(BaseName(dir)) || ReadFirstLine(dir + "/device/type") == "5") return DRIVE_CDROM;
  std::string disk = dir;
  struct stat st;
  // Only a partition's folder holds a "partition" file. The "removable" flag belongs to the disk,
  // so for .../sdb/sdb1 it is read from .../sdb.
  if (::stat((dir + "/partition").c_str(), &st) == 0) disk = dir.substr(0, dir.find_last_of('/'));
  if (ReadFirstLine(disk + "/removable") == "1") return DRIVE_REMOVABLE;
  return DRIVE_FIXED;
}

struct MountLine {
  unsigned major = 0, minor = 0;
  std::string fsRoot, mountPoint, options, fsType, source;
};

// Splits a line such as "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw". On false, *out may be
// partly filled and must not be used.
bool ParseMountLine(const std::string& line, MountLine* out) {
  std::istringstream in(line);
  std::string id, parent, majmin;
  if (!(in >> id >> parent >> majmin >> out->fsRoot >> out->mountPoint >> out->options)) return false;
  std::string field;
  // The number of optional fields before the lone "-" varies, even down to none, so they are
  // skipped by looking for the dash and not by counting.
  while (in >> field && field != "-") {
  }
  if (field != "-") return false;
  if (!(in >> out->fsType >> out->source)) return false;
  if (std::sscanf(majmin.c_str(), "%u:%u", &out->major, &out->minor) != 2) return false;
  // Unescaping waits until the line has been split; an unescaped space would otherwise break a
  // mount point into two fields.
  out->fsRoot = UnescapeMountField(out->fsRoot);
  out->mountPoint = UnescapeMountField(out->mountPoint);
  out->source = UnescapeMountField(out->source);
  return true;
}

// Compares whole options, so "ro" is not found inside "errors=remount-ro".
bool HasOption(const std::string& options, const char* name) {
  std::istringstream in(options);
  std::string o;
  while (std::getline(in, o, ','))
    if (o == name) return true;
  return false;
}

// Packs both numbers into one comparable value: 8:1 becomes 0x800000001. VolumeSerial takes the
// halves apart again.
uint64_t DeviceNumber(unsigned major, unsigned minor) { return (static_cast<uint64_t>(major) << 32) | minor; }

// Finds the udev by-label / by-uuid link of a device: the link's name, unescaped.
std::string UdevName(const std::string& devRoot, const char* folder, const std::string& device) {
  std::string dir = devRoot + "/disk/" + folder;
  DIR* d = opendir(dir.c_str());
  if (!d) return std::string();
  char want[PATH_MAX];
  std::string result;
  // Both sides are resolved to real paths before comparing, since the entries in the folder are
  // links and the device may be named through a link itself.
  if (realpath(device.c_str(), want)) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      char got[PATH_MAX];
      if (realpath((dir + "/" + e->d_name).c_str(), got) && std::strcmp(got, want) == 0) {
        result = UnescapeUdev(e->d_name);
        break;
      }
    }
  }
  closedir(d);
  return result;
}

}  // namespace

// ---- the system provider ----

SystemDriveProvider::SystemDriveProvider() = default;
// The paths redirect mountinfo, sysfs and the device folder only. Mount points and block devices
// named in mountinfo are still examined exactly as written there.
SystemDriveProvider::SystemDriveProvider(Paths paths) : paths_(std::move(paths)) {}

// Lists the mounts in mountinfo's order, on which ListDrives relies to let a later mount win, and
// then the optical drives that no mount accounts for. If mountinfo can't be read, those optical
// drives are still listed.
std::vector<Volume> SystemDriveProvider::Volumes() {
  std::vector<Volume> out;
  std::ifstream in(paths_.mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    MountLine m;
    if (!ParseMountLine(line, &m)) continue;
    if (PseudoTypes().count(m.fsType)) continue;
    const std::string& mp = m.mountPoint;
    if (mp.empty() || mp[0] != '/') continue;
    if (Under(mp, "/proc") || Under(mp, "/sys") || Under(mp, "/dev")) continue;
    // Runtime mounts are left out, except below /run/media, where desktops mount removable media.
    if (Under(mp, "/run") && !Under(mp, "/run/media")) continue;
    if (m.fsType == "squashfs" && Under(mp, "/snap")) continue;
    // Files bound over single files (container hosts, resolv.conf) are no drives.
    struct stat st;
    if (::stat(mp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) continue;

    Volume v;
    v.root = WithSlash(mp);
    v.device = m.source;
    v.fsType = m.fsType;
    // These are the options of this one mount. QueryVolume also asks statvfs, which may report
    // read-only where the mount options don't.
    v.readOnly = HasOption(m.options, "ro");
    unsigned major = m.major, minor = m.minor;
    // A block device named as source decides the device (btrfs reports an anonymous number).
    if (StartsWith(m.source, "/dev/") && ::stat(m.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
      major = ::major(st.st_rdev);
      minor = ::minor(st.st_rdev);
    }
    v.deviceNumber = DeviceNumber(major, minor);
    // Memory and network file systems are recognised by type first. They usually carry major
    // number 0 and would otherwise end in the last branch as fixed drives.
    if (m.fsType == "tmpfs" || m.fsType == "ramfs") {
      v.driveType = DRIVE_RAMDISK;
    } else if (IsRemoteType(m.fsType) || StartsWith(m.source, "//")) {
      v.driveType = DRIVE_REMOTE;
    } else if (major != 0) {
      v.driveType = BlockDriveType(paths_.sys, major, minor);
    } else if (m.fsType.empty()) {
      v.driveType = DRIVE_UNKNOWN;
    } else {
      v.driveType = DRIVE_FIXED;
    }
    out.push_back(std::move(v));
  }

  // Optical drives without a mounted medium still are drives.
  std::vector<std::string> opticals;
  if (DIR* d = opendir((paths_.sys + "/block").c_str())) {
    while (dirent* e = readdir(d))
      if (IsOpticalName(e->d_name)) opticals.push_back(e->d_name);
    closedir(d);
  }
  // readdir returns names in no particular order; sorting keeps the result the same from call to
  // call.
  std::sort(opticals.begin(), opticals.end());
  for (const std::string& name : opticals) {
    std::string dev = ReadFirstLine(paths_.sys + "/block/" + name + "/dev");
    unsigned major = 0, minor = 0;
    bool haveNumber = std::sscanf(dev.c_str(), "%u:%u", &major, &minor) == 2;
    std::string devPath = paths_.dev + "/" + name;
    // Either the number or the path is enough to recognise a mounted disc, so a drive is not
    // listed once by its mount point and again by its device.
    bool mounted = std::any_of(out.begin(), out.end(), [&](const Volume& v) {
      return (haveNumber && v.deviceNumber == DeviceNumber(major, minor)) || v.device == devPath;
    });
    if (mounted) continue;
    Volume v;
    // With no mount point to use, the device path serves as root, for example "/dev/sr0/". It is a
    // key for matching and for the drive bit, not a folder that can be opened.
    v.root = devPath + "/";
    v.device = devPath;
    v.deviceNumber = haveNumber ? DeviceNumber(major, minor) : 0;
    v.driveType = DRIVE_CDROM;
    v.mounted = false;
    v.readOnly = true;
    out.push_back(std::move(v));
  }
  return out;
}

// Fills gaps only: a label or UUID the provider has already set is kept. Sources that are no
// absolute path, such as "tmpfs" or "host:/share", have no device to probe.
void SystemDriveProvider::Identify(Volume* v) {
  if (!v || !StartsWith(v->device, "/")) return;
  std::string type, label, uuid;
  if (ProbeVolumeIdentity(v->device, &type, &label, &uuid)) {
    if (v->label.empty()) v->label = label;
    if (v->uuid.empty()) v->uuid = uuid;
    // "fuseblk" names the FUSE mechanism and not the format on the disk, so the probed type
    // replaces it; WindowsFsName and FsFlags depend on the real one.
    if (v->fsType.empty() || v->fsType == "fuseblk") v->fsType = type;
  }
  // Without read access to the device, udev's links still name label and UUID.
  if (v->label.empty()) v->label = UdevName(paths_.dev, "by-label", v->device);
  if (v->uuid.empty()) v->uuid = UdevName(paths_.dev, "by-uuid", v->device);
}

// Opens the device itself, so it needs read access to it. Any of the output pointers may be null,
// and on false none of them is written.
bool ProbeVolumeIdentity(const std::string& device, std::string* fsType, std::string* label, std::string* uuid) {
  blkid_probe pr = blkid_new_probe_from_filename(device.c_str());
  if (!pr) return false;
  blkid_probe_enable_superblocks(pr, 1);
  blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
  // Only 0 means one clear result; nothing found and contradictory signatures both count as
  // failure.
  bool ok = blkid_do_safeprobe(pr) == 0;
  if (ok) {
    auto value = [pr](const char* name) {
      const char* data = nullptr;
      size_t len = 0;
      if (blkid_probe_lookup_value(pr, name, &data, &len) != 0 || !data) return std::string();
      // The reported length may include a terminating null, which strnlen cuts off. The text is
      // copied because it belongs to the probe freed below.
      return std::string(data, strnlen(data, len));
    };
    if (fsType) *fsType = value("TYPE");
    if (label) *label = value("LABEL");
    if (uuid) *uuid = value("UUID");
  }
  blkid_free_probe(pr);
  return ok;
}

// ---- the provider in force and the drive bits ----

namespace {

// The lock guards both the provider pointer and the bits. The provider is not owned, and null
// stands for the system's own.
struct DriveState {
  std::mutex lock;
  DriveProvider* provider = nullptr;
  std::map<std::string, int> bits;  // root -> bit of GetLogicalDrives
};

// Never deleted, so the state stays usable while other static objects are being destroyed at exit.
DriveState& Drives() {
  static DriveState* s = new DriveState;
  return *s;
}

DriveProvider& SystemProvider() {
  static SystemDriveProvider* p = new SystemDriveProvider;
  return *p;
}

}  // namespace

// The lock is released on return while the reference lives on, so a provider set from outside must
// outlast every call that may still be using it.
DriveProvider& CurrentDriveProvider() {
  DriveState& s = Drives();
  std::lock_guard<std::mutex> g(s.lock);
  return s.provider ? *s.provider : SystemProvider();
}

void SetDriveProvider(DriveProvider* provider) {
  DriveState& s = Drives();
  std::lock_guard<std::mutex> g(s.lock);
  s.provider = provider;
  // Bits belong to the old provider's roots; without clearing them, the new one's drives would not
  // be numbered from 0 again.
  s.bits.clear();
}

std::vector<Volume> ListDrives() {
  // Runs before the lock below is taken: CurrentDriveProvider locks the same mutex, which is not
  // recursive, and reading the mounts may take a while.
  std::vector<Volume> raw = CurrentDriveProvider().Volumes();
  // A later entry with the same root replaces an earlier one (a mount over a mount).
  std::map<std::string, Volume> byRoot;
  for (Volume& v : raw) {
    if (v.root.empty()) continue;
    v.root = WithSlash(v.root);
    byRoot[v.root] = std::move(v);
  }
  DriveState& s = Drives();
  std::lock_guard<std::mutex> g(s.lock);
  // Bits of vanished roots are freed before new ones are handed out, while surviving roots keep
  // theirs. With "/" at 0, "/a/" at 1 and "/b/" at 2, replacing "/a/" by "/c/" gives "/c/" bit 1
  // and leaves "/b/" at 2.
  for (auto it = s.bits.begin(); it != s.bits.end();) {
    if (!byRoot.count(it->first)) it = s.bits.erase(it);
    else ++it;
  }
  uint32_t used = 0;
  for (const auto& [root, bit] : s.bits) used |= 1u << bit;
  // The map is walked in sorted order, so on a first listing "/" precedes all longer absolute
  // roots and gets bit 0.
  for (const auto& [root, v] : byRoot) {
    if (s.bits.count(root)) continue;
    int bit = 0;
    while (bit < 26 && (used & (1u << bit))) ++bit;
    // All 26 bits are taken. The remaining roots are still listed but have no bit, and DriveBit
    // returns -1 for them.
    if (bit == 26) break;
    s.bits[root] = bit;
    used |= 1u << bit;
  }
  std::vector<Volume> out;
  out.reserve(byRoot.size());
  std::vector<std::pair<int, std::string>> order;
  for (const auto& [root, v] : byRoot) {
    auto b = s.bits.find(root);
    // 26 is one past the last real bit, so roots without a bit sort to the end, by name among
    // themselves.
    order.emplace_back(b == s.bits.end() ? 26 : b->second, root);
  }
  std::sort(order.begin(), order.end());
  for (const auto& [bit, root] : order) out.push_back(std::move(byRoot[root]));
  return out;
}

// The root must be spelled as in Volume::root, with its final slash. Nothing is refreshed here,
// and an unknown root gives -1.
int DriveBit(const std::string& root) {
  DriveState& s = Drives();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.bits.find(root);
  return it == s.bits.end() ? -1 : it->second;
}

}  // namespace win32

// ---- path resolution ----

namespace {

using win32::Volume;
using win32::internal::CurrentFolder;

// The components of a path made absolute, '\' read as '/', "." and ".." folded.
std::vector<std::string> PathParts(const std::string& input) {
  std::string p = input;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty() || p[0] != '/') p = CurrentFolder() + "/" + p;
  std::vector<std::string> parts;
  std::istringstream in(p);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the top has nothing to remove and stays at "/". Folding happens on the text alone,
      // before any symbolic link is followed.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

// Joins the first n components; n = 0 gives "/", which lets ResolvePath shorten a path down to the
// root.
std::string JoinParts(const std::vector<std::string>& parts, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "/" + parts[i];
  return out.empty() ? "/" : out;
}

// The path as written, made absolute and folded; no final '/' except for "/".
std::string LexicalPath(const std::string& input) {
  std::vector<std::string> parts = PathParts(input);
  return JoinParts(parts, parts.size());
}

// LexicalPath with the symbolic links of the part that exists resolved.
std::string ResolvePath(const std::string& input) {
  std::vector<std::string> parts = PathParts(input);
  // Tries the whole path first, then one component less each time. For "/mnt/link/new/x", where
  // link leads to /data and new doesn't exist, the third try resolves "/mnt/link" to "/data", and
  // the rest is appended as "/data/new/x".
  for (size_t n = parts.size() + 1; n-- > 0;) {
    char resolved[PATH_MAX];
    if (realpath(JoinParts(parts, n).c_str(), resolved)) {
      std::string out = resolved;
      // A resolved "/" already ends in a slash, so none is added there.
      for (size_t i = n; i < parts.size(); ++i) out += (out.back() == '/' ? "" : "/") + parts[i];
      return out;
    }
  }
  return JoinParts(parts, parts.size());
}

bool PathExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The drive whose root is exactly the path (written or resolved).
bool FindRoot(const std::vector<Volume>& drives, const std::string& path, Volume* out) {
  // Roots end in a slash, so one is added for the comparison; the path "/" would become "//" and
  // is set back.
  std::string lexical = LexicalPath(path) + "/";
  if (lexical == "//") lexical = "/";
  std::string resolved = ResolvePath(path) + "/";
  if (resolved == "//") resolved = "/";
  for (const Volume& v : drives) {
    // The resolved form counts only for roots that exist as folders. The root of an empty optical
    // drive, such as "/dev/sr0/", can't be examined that way and matches only as written.
    if (v.root == lexical || (PathExists(v.root) && v.root == resolved)) {
      *out = v;
      return true;
    }
  }
  return false;
}

// The mounted drive with the longest root that holds the path.
bool FindHolder(const std::vector<Volume>& drives, const std::string& path, Volume* out) {
  std::string p = ResolvePath(path);
  std::string withSlash = p == "/" ? p : p + "/";
  size_t best = 0;
  bool found = false;
  for (const Volume& v : drives) {
    if (!v.mounted) continue;
    // Both strings end in a slash, so "/mnt/a/" does not claim "/mnt/ab/". Among nested mounts the
    // longest root wins: a file below "/mnt/a/" belongs there and not to "/".
    if (withSlash.compare(0, v.root.size(), v.root) == 0 && v.root.size() >= best) {
      best = v.root.size();
      *out = v;
      found = true;
    }
  }
  return found;
}

UINT DriveTypeOf(const char* path) {
  std::vector<Volume> drives = win32::ListDrives();
  std::string p = path ? std::string(path) : CurrentFolder();
  Volume v;
  // The root test comes before the existence test, because an empty optical drive is a drive
  // although its root can't be opened.
  if (FindRoot(drives, p, &v)) return v.driveType;
  if (!PathExists(ResolvePath(p))) return DRIVE_NO_ROOT_DIR;
  if (FindHolder(drives, p, &v)) return v.driveType;
  return DRIVE_NO_ROOT_DIR;
}

// Types without a Windows counterpart pass through unchanged, so an ext4 volume reports "ext4".
std::string WindowsFsName(const Volume& v) {
  const std::string& t = v.fsType;
  if (t == "ntfs" || t == "ntfs3" || t == "ntfs-3g") return "NTFS";
  if (t == "vfat" || t == "fat32") return "FAT32";
  if (t == "msdos" || t == "fat" || t == "fat16" || t == "fat12") return "FAT";
  if (t == "exfat") return "exFAT";
  if (t == "iso9660") return "CDFS";
  if (t == "udf") return "UDF";
  return t;
}

DWORD FsFlags(const Volume& v, bool readOnly) {
  const std::string& t = v.fsType;
  // The format is looked at before the drive type, so the remote branch only gets file systems not
  // named above it, and the last branch takes the remaining local ones.
  DWORD flags;
  if (t == "vfat" || t == "msdos" || t == "exfat" || t == "fat" || t == "fat32" || t == "fat16" || t == "fat12") {
    flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  } else if (t == "ntfs" || t == "ntfs3" || t == "ntfs-3g") {
    flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | FILE_PERSISTENT_ACLS | FILE_SUPPORTS_SPARSE_FILES |
            FILE_SUPPORTS_REPARSE_POINTS | FILE_NAMED_STREAMS | FILE_SUPPORTS_HARD_LINKS;
  } else if (t == "iso9660" || t == "udf") {
    flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  } else if (v.driveType == DRIVE_REMOTE) {
    flags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  } else {
    flags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | FILE_PERSISTENT_ACLS |
            FILE_SUPPORTS_SPARSE_FILES | FILE_SUPPORTS_REPARSE_POINTS | FILE_SUPPORTS_HARD_LINKS;
  }
  if (readOnly || t == "iso9660") flags |= FILE_READ_ONLY_VOLUME;
  return flags;
}

// 32-bit FNV-1a, with its standard start value and prime. The result is the same in every run,
// which a serial number needs and std::hash does not promise.
uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// The serial as Windows shows it where the file system has one (FAT "ABCD-1234", the low half
// of NTFS's 64-bit number, the first 32 bits of a UUID); otherwise a hash of the UUID text or
// of the device number.
DWORD VolumeSerial(const Volume& v) {
  std::string hex;
  // Stays true only if the UUID consists of hex digits and dashes; the dashes are dropped, so
  // "ABCD-1234" becomes the eight digits ABCD1234.
  bool onlyHex = !v.uuid.empty();
  for (char c : v.uuid) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex.push_back(c);
    else if (c != '-') onlyHex = false;
  }
  const std::string& t = v.fsType;
  bool fat = t == "vfat" || t == "msdos" || t == "exfat" || t == "fat" || t == "fat32";
  bool ntfs = t == "ntfs" || t == "ntfs3" || t == "ntfs-3g";
  if (onlyHex) {
    // The lengths tell the forms apart and keep stoul within 32 bits. A date-like ISO 9660 UUID
    // also has 16 digits, but it is not NTFS and so goes on to the hash.
    if (fat && hex.size() == 8) return static_cast<DWORD>(std::stoul(hex, nullptr, 16));
    if (ntfs && hex.size() == 16) return static_cast<DWORD>(std::stoul(hex.substr(8), nullptr, 16));
    if (hex.size() == 32) return static_cast<DWORD>(std::stoul(hex.substr(0, 8), nullptr, 16));
  }
  if (!v.uuid.empty()) return Fnv1a(v.uuid);
  // Without a UUID the device number has to do: 8:1 gives (8 << 20) ^ 1 = 0x00800001.
  return static_cast<DWORD>((v.deviceNumber >> 32) << 20) ^ static_cast<DWORD>(v.deviceNumber & 0xFFFFFFFFu);
}

struct VolumeInfo {
  std::string label, fsName;
  DWORD serial = 0, maxComponent = 255, flags = 0;
};

// Succeeds only for the root of a mounted drive; a null path means the current folder. On failure
// the last error is set and *info is left alone.
bool QueryVolume(const char* rootPath, VolumeInfo* info) {
  std::vector<Volume> drives = win32::ListDrives();
  std::string p = rootPath ? std::string(rootPath) : CurrentFolder();
  Volume v;
  if (!FindRoot(drives, p, &v)) {
    // Tells a folder inside a drive, which exists but is no root, from a path that isn't there at
    // all.
    SetLastError(PathExists(ResolvePath(p)) ? ERROR_DIR_NOT_ROOT : ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (!v.mounted) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  struct statvfs sv;
  if (::statvfs(v.root.c_str(), &sv) != 0) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  // Left until the checks have passed, because it may open and probe the device. It completes this
  // call's copy of the volume, so the identity is looked up again on each query.
  win32::CurrentDriveProvider().Identify(&v);
  info->label = v.label;
  info->fsName = WindowsFsName(v);
  info->serial = VolumeSerial(v);
  info->maxComponent = sv.f_namemax ? static_cast<DWORD>(sv.f_namemax) : 255;
  info->flags = FsFlags(v, v.readOnly || (sv.f_flag & ST_RDONLY));
  return true;
}

template <class Ch, class Str>
bool PutText(const Str& text, Ch* buffer, DWORD size) {
  // A null buffer means the caller doesn't want this text, which is no error.
  if (!buffer) return true;
  // The size counts characters and includes the terminator, so "NTFS" needs 5. A text that doesn't
  // fit is not cut; nothing is written.
  if (text.size() + 1 > size) {
    SetLastError(ERROR_BAD_LENGTH);
    return false;
  }
  std::memcpy(buffer, text.data(), text.size() * sizeof(Ch));
  buffer[text.size()] = 0;
  return true;
}

void PutOut(LPDWORD p, DWORD v) {
  if (p) *p = v;
}

bool VolumePath(const char* file, std::string* out) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<Volume> drives = win32::ListDrives();
  Volume v;
  // Trying the roots first lets an empty optical drive answer with its own root, since FindHolder
  // passes over unmounted drives. The file needn't exist, as ResolvePath keeps the missing part.
  if (FindRoot(drives, file, &v) || FindHolder(drives, file, &v)) {
    *out = v.root;
    return true;
  }
  SetLastError(ERROR_PATH_NOT_FOUND);
  return false;
}

BOOL FreeSpace(const char* root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
               LPDWORD totalClusters) {
  std::vector<Volume> drives = win32::ListDrives();
  std::string p = root ? std::string(root) : CurrentFolder();
  Volume v;
  std::string target;
  if (FindRoot(drives, p, &v)) {
    if (!v.mounted) {
      SetLastError(ERROR_NOT_READY);
      return FALSE;
    }
    target = v.root;
  } else {
    // A path that is no root is accepted as well, and the space is measured at the path itself.
    target = ResolvePath(p);
  }
  ULARGE_INTEGER available, total, totalFree;
  if (!GetDiskFreeSpaceExA(target.c_str(), &available, &total, &totalFree)) return FALSE;
  // The geometry is fixed: 8 sectors of 512 bytes make up this cluster, so multiplying the results
  // gives bytes again. 10,000,000 bytes count as 2441 clusters, the remainder being dropped.
  const uint64_t cluster = 4096;
  auto clusters = [](uint64_t bytes) {
    uint64_t n = bytes / cluster;
    // From 16 TiB on, the count would no longer fit a DWORD; it stops at the largest value and
    // does not wrap round to a small one.
    return static_cast<DWORD>(n > 0xFFFFFFFFull ? 0xFFFFFFFFull : n);
  };
  PutOut(sectorsPerCluster, 8);
  PutOut(bytesPerSector, 512);
  // Reports the space available to the caller, which can be less than all free space.
  PutOut(freeClusters, clusters(available.QuadPart));
  PutOut(totalClusters, clusters(total.QuadPart));
  return TRUE;
}

std::string Narrow(LPCWSTR s) { return Utf16ToUtf8(win32::shellplat::WideView(s)); }

}  // namespace

DWORD GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer) {
  std::string all;
  for (const Volume& v : win32::ListDrives()) {
    all += v.root;
    all.push_back('\0');
  }
  // Each root ends in a null and one more closes the list: "/" and "/mnt/a/" take 2 + 8
  // characters, so 11 are needed, and success returns 10.
  DWORD need = static_cast<DWORD>(all.size() + 1);
  // Nothing is written when the buffer is too small. The returned size is then larger than the one
  // passed in, which is how the caller notices.
  if (!lpBuffer || nBufferLength < need) return need;
  std::memcpy(lpBuffer, all.data(), all.size());
  lpBuffer[all.size()] = 0;
  return static_cast<DWORD>(all.size());
}

DWORD GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::u16string all;
  for (const Volume& v : win32::ListDrives()) {
    all += Utf8ToUtf16(v.root);
    all.push_back(0);
  }
  // Counted in UTF-16 units, so the size can differ from the A function's when a root holds
  // non-ASCII characters.
  DWORD need = static_cast<DWORD>(all.size() + 1);
  if (!lpBuffer || nBufferLength < need) return need;
  std::memcpy(lpBuffer, all.data(), all.size() * sizeof(WCHAR));
  lpBuffer[all.size()] = 0;
  return static_cast<DWORD>(all.size());
}

DWORD GetLogicalDrives() {
  // Refreshes the bits, and must finish before the lock is taken here because it takes the same
  // one. Bits 0 and 2 in use give the mask 5.
  win32::ListDrives();
  win32::DriveState& s = win32::Drives();
  std::lock_guard<std::mutex> g(s.lock);
  DWORD mask = 0;
  for (const auto& [root, bit] : s.bits) mask |= 1u << bit;
  return mask;
}

UINT GetDriveTypeA(LPCSTR lpRootPathName) { return DriveTypeOf(lpRootPathName); }

UINT GetDriveTypeW(LPCWSTR lpRootPathName) {
  if (!lpRootPathName) return DriveTypeOf(nullptr);
  // The converted temporary lives until the whole call has returned, so its c_str() may be passed
  // on.
  return DriveTypeOf(Narrow(lpRootPathName).c_str());
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR nameBuf, DWORD nameSize, LPDWORD serial, LPDWORD maxComponent,
                           LPDWORD flags, LPSTR fsBuf, DWORD fsSize) {
  VolumeInfo info;
  if (!QueryVolume(root, &info)) return FALSE;
  // The numbers are stored only after both texts have fitted, so a FALSE leaves them untouched.
  if (!PutText(info.label, nameBuf, nameSize) || !PutText(info.fsName, fsBuf, fsSize)) return FALSE;
  PutOut(serial, info.serial);
  PutOut(maxComponent, info.maxComponent);
  PutOut(flags, info.flags);
  return TRUE;
}

BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR nameBuf, DWORD nameSize, LPDWORD serial, LPDWORD maxComponent,
                           LPDWORD flags, LPWSTR fsBuf, DWORD fsSize) {
  VolumeInfo info;
  // Kept in a named variable because QueryVolume gets a pointer into it; a null root is passed on
  // as null.
  std::string r = root ? Narrow(root) : std::string();
  if (!QueryVolume(root ? r.c_str() : nullptr, &info)) return FALSE;
  if (!PutText(Utf8ToUtf16(info.label), nameBuf, nameSize) || !PutText(Utf8ToUtf16(info.fsName), fsBuf, fsSize))
    return FALSE;
  PutOut(serial, info.serial);
  PutOut(maxComponent, info.maxComponent);
  PutOut(flags, info.flags);
  return TRUE;
}

BOOL GetVolumePathNameA(LPCSTR file, LPSTR out, DWORD size) {
  std::string root;
  if (!VolumePath(file, &root)) return FALSE;
  // The size is checked beforehand, so the copy below never has to shorten the root into a
  // different path. Unlike in GetVolumeInformationA, a null buffer is an error here.
  if (!out || root.size() + 1 > size) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  CopyTruncated(std::string_view(root), out, size);
  return TRUE;
}

BOOL GetVolumePathNameW(LPCWSTR file, LPWSTR out, DWORD size) {
  std::string root;
  std::string f = file ? Narrow(file) : std::string();
  if (!VolumePath(file ? f.c_str() : nullptr, &root)) return FALSE;
  std::u16string w = Utf8ToUtf16(root);
  // Measures the converted text, since size counts UTF-16 units and not the bytes of the UTF-8
  // root.
  if (!out || w.size() + 1 > size) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  CopyTruncated(std::u16string_view(w), out, size);
  return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD spc, LPDWORD bps, LPDWORD freeClusters, LPDWORD totalClusters) {
  return FreeSpace(root, spc, bps, freeClusters, totalClusters);
}

BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD spc, LPDWORD bps, LPDWORD freeClusters, LPDWORD totalClusters) {
  std::string r = root ? Narrow(root) : std::string();
  // Null stays null, so that FreeSpace picks the current folder itself.
  return FreeSpace(root ? r.c_str() : nullptr, spc, bps, freeClusters, totalClusters);
}
