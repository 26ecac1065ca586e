/*
 * Runs the Win32 drive and volume calls against made-up drives and checks types, bits, labels,
 * serials, paths, free space and error codes. The first fixture installs a provider whose volume
 * list the tests edit between calls, with real folders in a temp directory behind most of the
 * roots. The second builds a small mountinfo, sysfs and /dev tree and lets the system provider
 * read it, first directly and then through the API. The last test probes an ISO image built in
 * memory. The installed provider is shared by the whole process, so whoever sets one must set it
 * back to null before that provider dies.
 */
#include "win32/drives.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "win32/errors.h"
#include "zr_test.h"

namespace fs = std::filesystem;

namespace {

// Resolves symbolic links in the temp path, so that the roots built from it match paths the code
// under test may have resolved. A path that cannot be resolved comes back unchanged.
std::string Real(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// Creates the parent folders first, so callers can write deep into a tree that does not exist yet.
// An existing file is replaced.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Splits GetLogicalDriveStrings output into its roots.
std::vector<std::string> Roots() {
  char buf[4096];
  DWORD n = GetLogicalDriveStringsA(sizeof buf, buf);
  EXPECT_LT(n, sizeof buf);
  std::vector<std::string> out;
  // Each step skips one root and its 0. The loop ends at an empty string, which is the second of
  // the two zeros that close the list.
  for (const char* p = buf; *p; p += std::strlen(p) + 1) out.push_back(p);
  return out;
}

// Volumes returns a copy of the public list, so a test changes the drives simply by editing it.
// Identify only counts its calls and leaves the volume alone; labels and UUIDs are therefore those
// given to MakeVolume.
class FakeProvider : public win32::DriveProvider {
 public:
  std::vector<win32::Volume> Volumes() override { return volumes; }
  void Identify(win32::Volume* v) override { ++identified; (void)v; }
  std::vector<win32::Volume> volumes;
  int identified = 0;
};

win32::Volume MakeVolume(const std::string& root, UINT type, const std::string& fs, const std::string& label = "",
                         const std::string& uuid = "") {
  win32::Volume v;
  v.root = root;
  v.driveType = type;
  v.fsType = fs;
  v.label = label;
  v.uuid = uuid;
  v.device = "/dev/zr-test";
  // The major number is in the upper 32 bits and the minor in the lower, so this is device 8:1.
  // Volumes made here share it unless a test changes it.
  v.deviceNumber = (8ull << 32) | 1;
  return v;
}

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = Real(tmp_.path());
    // These folders must really exist: the type of a path below a volume is DRIVE_NO_ROOT_DIR when
    // the path is missing, and the free space and name length are compared with statvfs on them.
    for (const char* d : {"cd/VIDEO_TS", "usb/music", "usb/inner", "net", "ram"}) fs::create_directories(base_ + "/" + d);
    WriteFile(base_ + "/cd/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    // Tests reach into this list by index: 2 is usb, 4 is net and 5 is ram. A volume inserted
    // before them would shift those tests to other drives.
    provider_.volumes = {
        MakeVolume("/", DRIVE_FIXED, "ext4"),
        MakeVolume(base_ + "/cd/", DRIVE_CDROM, "iso9660", "MOVIE_DISC", "2024-01-02-03-04-05-00"),
        MakeVolume(base_ + "/usb", DRIVE_REMOVABLE, "vfat", "STICK", "ABCD-1234"),  // root without '/'
        MakeVolume(base_ + "/usb/inner/", DRIVE_FIXED, "ntfs3", "INNER", "0123456789ABCDEF"),
        MakeVolume(base_ + "/net/", DRIVE_REMOTE, "nfs4"),
        MakeVolume(base_ + "/ram/", DRIVE_RAMDISK, "tmpfs"),
    };
    // An optical drive without a medium: it is listed under its device name, and mounted is false,
    // which the API reports as ERROR_NOT_READY.
    win32::Volume empty = MakeVolume("/dev/zr-test-sr1/", DRIVE_CDROM, "");
    empty.mounted = false;
    provider_.volumes.push_back(empty);
    win32::SetDriveProvider(&provider_);
  }
  // Runs before provider_ is destroyed, so the API is not left with a pointer to a dead object.
  void TearDown() override { win32::SetDriveProvider(nullptr); }

  zrtest::TempDir tmp_;
  std::string base_;
  FakeProvider provider_;
};

TEST_F(DrivesTest, DriveStringsAreDoubleZeroTerminatedRoots) {
  char buf[2048];
  // Filled with 'x' so that a 0 found at buf[n] must have been written by the call.
  std::memset(buf, 'x', sizeof buf);
  DWORD n = GetLogicalDriveStringsA(sizeof buf, buf);
  std::vector<std::string> roots = Roots();
  ASSERT_EQ(7u, roots.size());
  size_t total = 0;
  for (const auto& r : roots) {
    EXPECT_EQ('/', r.back()) << r;
    // Each root counts with its own 0, so "/" adds 2. The sum is the returned length; the closing
    // 0 comes on top only when the needed size is reported.
    total += r.size() + 1;
  }
  EXPECT_EQ(total, n);  // without the final 0
  EXPECT_EQ(0, buf[n]);
  EXPECT_EQ("/", roots[0]);  // bits go in root order the first time
  EXPECT_NE(std::find(roots.begin(), roots.end(), base_ + "/usb/"), roots.end());

  // Too small: the size needed, with the final 0, and nothing written.
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(total + 1, GetLogicalDriveStringsA(sizeof small, small));
  EXPECT_EQ('x', small[0]);
  EXPECT_EQ(total + 1, GetLogicalDriveStringsA(0, nullptr));

  WCHAR wbuf[2048];
  // The wide call takes and returns characters, not bytes, so the length equals that of the narrow
  // call.
  EXPECT_EQ(total, GetLogicalDriveStringsW(2048, wbuf));
  EXPECT_EQ(u'/', wbuf[0]);
  EXPECT_EQ(0, wbuf[1]);
}

TEST_F(DrivesTest, DriveBitsStayWithTheirDrives) {
  DWORD mask = GetLogicalDrives();
  // Seven volumes take the seven lowest bits: 0x7F is 1111111 in binary. The empty optical drive
  // has a bit too.
  EXPECT_EQ(0x7Fu, mask);
  std::vector<std::string> before = Roots();
  // The USB stick goes away: only its bit clears.
  std::string usb = base_ + "/usb";
  // The position in the strings serves as the bit number, which works here because every drive has
  // a bit and none has left yet.
  size_t usbIndex = std::find(before.begin(), before.end(), usb + "/") - before.begin();
  provider_.volumes.erase(provider_.volumes.begin() + 2);
  DWORD after = GetLogicalDrives();
  // The drives behind the removed one keep their bits instead of moving down to close the gap.
  EXPECT_EQ(mask & ~(1u << usbIndex), after);
  // A new drive takes the lowest free bit, which is the one just freed.
  provider_.volumes.push_back(MakeVolume(base_ + "/usb/music/", DRIVE_REMOVABLE, "exfat"));
  EXPECT_EQ(mask, GetLogicalDrives());
  // Sorted by root, usb/music/ would come after usb/inner/. Finding it at the old place of usb/
  // shows that the strings follow the bits.
  EXPECT_EQ(base_ + "/usb/music/", Roots()[usbIndex]);
}

TEST_F(DrivesTest, OnlyTwentySixDrivesGetBits) {
  for (int i = 0; i < 30; ++i) provider_.volumes.push_back(MakeVolume("/zr/extra" + std::to_string(i) + "/", DRIVE_FIXED, "ext4"));
  // 7 + 30 = 37 volumes, but the mask stops at 26 bits, 0x3FFFFFF; the other 11 drives have no
  // bit.
  EXPECT_EQ(0x3FFFFFFu, GetLogicalDrives());
  EXPECT_EQ(37u, Roots().size());  // the strings list every drive
}

// The path may be a root, a root without its last '/', a file inside, or contain backslashes or
// "..". It has to be normalized before the longest matching root is chosen: usb/../net/ belongs to
// net, not to usb.
TEST_F(DrivesTest, DriveTypeOfThePathsVolume) {
  struct Case {
    std::string path;
    UINT type;
  } cases[] = {
      {base_ + "/cd/", DRIVE_CDROM},
      {base_ + "/cd", DRIVE_CDROM},
      {base_ + "\\cd\\", DRIVE_CDROM},
      {base_ + "/cd/VIDEO_TS/VIDEO_TS.IFO", DRIVE_CDROM},
      {base_ + "/usb/music", DRIVE_REMOVABLE},
      {base_ + "/usb/inner/", DRIVE_FIXED},  // the innermost volume wins
      {base_ + "/usb/../net/", DRIVE_REMOTE},
      {base_ + "/ram", DRIVE_RAMDISK},
      {base_, DRIVE_FIXED},
      {"/dev/zr-test-sr1/", DRIVE_CDROM},  // no medium, still a CD drive
      {base_ + "/cd/missing", DRIVE_NO_ROOT_DIR},
      {"/zr-no-such-folder/", DRIVE_NO_ROOT_DIR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, GetDriveTypeA(c.path.c_str())) << c.path;
    // Widening char by char is correct only for ASCII paths, which these cases are expected to be.
    std::u16string w(c.path.begin(), c.path.end());
    EXPECT_EQ(c.type, GetDriveTypeW(w.c_str())) << c.path;
  }
  // Null: the current folder's volume.
  std::string cwd = fs::current_path();
  fs::current_path(base_ + "/net");
  EXPECT_EQ(static_cast<UINT>(DRIVE_REMOTE), GetDriveTypeA(nullptr));
  fs::current_path(cwd);
}

TEST_F(DrivesTest, CdRomDrivesFromTheDriveStrings) {
  // The way the file utility lists CD drives: a 260-character buffer, then the type of each.
  char buf[MAX_PATH];
  DWORD n = GetLogicalDriveStringsA(MAX_PATH, buf);
  ASSERT_GT(n, 0u);
  // A result of MAX_PATH or more would mean that the list did not fit and the buffer holds nothing
  // to walk, so the test must stop here.
  ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
  std::vector<std::string> cds;
  for (const char* p = buf; *p; p += std::strlen(p) + 1)
    if (GetDriveTypeA(p) == DRIVE_CDROM) cds.push_back(p);
  // The mounted disc and the empty drive both count as CD drives.
  ASSERT_EQ(2u, cds.size());
  EXPECT_NE(std::find(cds.begin(), cds.end(), base_ + "/cd/"), cds.end());
  EXPECT_NE(std::find(cds.begin(), cds.end(), "/dev/zr-test-sr1/"), cds.end());
}

TEST_F(DrivesTest, VolumeInformationOfARoot) {
  char label[MAX_PATH], fsName[MAX_PATH];
  DWORD serial = 0, maxComponent = 0, flags = 0;
  std::string cd = base_ + "/cd/";
  ASSERT_TRUE(GetVolumeInformationA(cd.c_str(), label, MAX_PATH, &serial, &maxComponent, &flags, fsName, MAX_PATH));
  EXPECT_STREQ("MOVIE_DISC", label);
  // The Linux type is turned into the Windows name: iso9660 becomes CDFS, and further down vfat
  // becomes FAT32 and ntfs3 becomes NTFS.
  EXPECT_STREQ("CDFS", fsName);
  // The folder behind this volume is writable, so the flag has to come from the volume's
  // description and not from the file system below it.
  EXPECT_NE(0u, flags & FILE_READ_ONLY_VOLUME);
  struct statvfs sv;
  ASSERT_EQ(0, statvfs(cd.c_str(), &sv));
  EXPECT_EQ(static_cast<DWORD>(sv.f_namemax), maxComponent);
  // Identify ran once for this query; the provider is not asked again for each out parameter.
  EXPECT_EQ(1, provider_.identified);

  std::string usb = base_ + "/usb";  // the root written without its final '/'
  ASSERT_TRUE(GetVolumeInformationA(usb.c_str(), label, MAX_PATH, &serial, nullptr, &flags, fsName, MAX_PATH));
  EXPECT_STREQ("STICK", label);
  EXPECT_STREQ("FAT32", fsName);
  // The dash of "ABCD-1234" is dropped and the eight hex digits form the serial.
  EXPECT_EQ(0xABCD1234u, serial);
  EXPECT_EQ(0u, flags & FILE_CASE_SENSITIVE_SEARCH);

  WCHAR wlabel[MAX_PATH], wfs[MAX_PATH];
  std::string inner = base_ + "/usb/inner/";
  std::u16string winner(inner.begin(), inner.end());
  ASSERT_TRUE(GetVolumeInformationW(winner.c_str(), wlabel, MAX_PATH, &serial, nullptr, nullptr, wfs, MAX_PATH));
  EXPECT_EQ(std::u16string(u"INNER"), std::u16string(wlabel));
  EXPECT_EQ(std::u16string(u"NTFS"), std::u16string(wfs));  // what the NTFS check compares with
  // An NTFS UUID has 16 hex digits, and the serial is the low half: 0123456789ABCDEF gives
  // 89ABCDEF.
  EXPECT_EQ(0x89ABCDEFu, serial);

  // Nothing asked but success: all out parameters may be null.
  EXPECT_TRUE(GetVolumeInformationA(cd.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST_F(DrivesTest, VolumeInformationFailures) {
  // "CDFS" needs five characters with its 0, so a buffer of four is one too short.
  char label[MAX_PATH], fsName[4];
  std::string notRoot = base_ + "/cd/VIDEO_TS/";
  // Cleared so that an error left by an earlier call cannot satisfy the first check. The later
  // checks each expect a code that differs from the one before, except the last.
  SetLastError(0);
  EXPECT_FALSE(GetVolumeInformationA(notRoot.c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_ROOT), GetLastError());
  EXPECT_FALSE(GetVolumeInformationA("/zr-no-such-folder/", label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  EXPECT_FALSE(GetVolumeInformationA("/dev/zr-test-sr1/", label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), GetLastError());
  std::string cd = base_ + "/cd/";
  EXPECT_FALSE(GetVolumeInformationA(cd.c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, fsName, sizeof fsName));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_LENGTH), GetLastError());
  EXPECT_FALSE(GetVolumeInformationA(cd.c_str(), label, 10, nullptr, nullptr, nullptr, nullptr, 0));  // "MOVIE_DISC" + 0
  EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_LENGTH), GetLastError());
}

// The eight digits used depend on the file system: all of a vfat UUID, the last eight of an ntfs
// one, the first eight of an ext4 one.
TEST_F(DrivesTest, SerialsFromUuidsOrDeviceNumbers) {
  struct Case {
    const char* fs;
    const char* uuid;
    DWORD serial;
  } cases[] = {
      {"vfat", "1A2B-3C4D", 0x1A2B3C4Du},
      {"ntfs", "00112233AABBCCDD", 0xAABBCCDDu},
      {"ext4", "1b4e28ba-2fa1-11d2-883f-b9a761bde3fb", 0x1b4e28bau},
  };
  for (const Case& c : cases) {
    // The volume is replaced under the same root, so a serial remembered by root from the case
    // before would fail here.
    provider_.volumes[5] = MakeVolume(base_ + "/ram/", DRIVE_RAMDISK, c.fs, "", c.uuid);
    DWORD serial = 0;
    ASSERT_TRUE(GetVolumeInformationA((base_ + "/ram/").c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(c.serial, serial) << c.uuid;
  }
  // Without a UUID the serial comes from the device number, and differs between devices.
  provider_.volumes[5] = MakeVolume(base_ + "/ram/", DRIVE_RAMDISK, "tmpfs");
  provider_.volumes[4] = MakeVolume(base_ + "/net/", DRIVE_REMOTE, "nfs4");
  // Device 0:77, where the ram volume has 8:1 from MakeVolume; with equal numbers the two serials
  // could not be expected to differ.
  provider_.volumes[4].deviceNumber = (0ull << 32) | 77;
  DWORD a = 0, b = 0;
  ASSERT_TRUE(GetVolumeInformationA((base_ + "/ram/").c_str(), nullptr, 0, &a, nullptr, nullptr, nullptr, 0));
  ASSERT_TRUE(GetVolumeInformationA((base_ + "/net/").c_str(), nullptr, 0, &b, nullptr, nullptr, nullptr, 0));
  EXPECT_NE(a, b);
  DWORD again = 0;
  ASSERT_TRUE(GetVolumeInformationA((base_ + "/ram/").c_str(), nullptr, 0, &again, nullptr, nullptr, nullptr, 0));
  // The serial must be the same on each call, since programs use it to recognize a volume.
  EXPECT_EQ(a, again);
}

TEST_F(DrivesTest, VolumePathNameIsTheHoldersRoot) {
  char buf[MAX_PATH];
  ASSERT_TRUE(GetVolumePathNameA((base_ + "/cd/VIDEO_TS/VIDEO_TS.IFO").c_str(), buf, MAX_PATH));
  EXPECT_EQ(base_ + "/cd/", buf);
  ASSERT_TRUE(GetVolumePathNameA((base_ + "/usb/inner/not-yet-made.txt").c_str(), buf, MAX_PATH));
  EXPECT_EQ(base_ + "/usb/inner/", buf);
  // A path outside the other volumes falls back to "/", the root that holds everything.
  ASSERT_TRUE(GetVolumePathNameA((base_ + "/x").c_str(), buf, MAX_PATH));
  EXPECT_STREQ("/", buf);
  WCHAR w[MAX_PATH];
  std::string f = base_ + "/net/file";
  std::u16string wf(f.begin(), f.end());
  ASSERT_TRUE(GetVolumePathNameW(wf.c_str(), w, MAX_PATH));
  std::string want = base_ + "/net/";
  EXPECT_EQ(std::u16string(want.begin(), want.end()), std::u16string(w));
  SetLastError(0);
  // Three characters cannot hold the root and its 0, so the call fails instead of returning a cut
  // path.
  EXPECT_FALSE(GetVolumePathNameA((base_ + "/cd/x").c_str(), buf, 3));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
}

TEST_F(DrivesTest, FreeSpaceOfAReadyDrive) {
  DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
  std::string ram = base_ + "/ram/";
  ASSERT_TRUE(GetDiskFreeSpaceA(ram.c_str(), &spc, &bps, &freeClusters, &total));
  EXPECT_EQ(8u, spc);
  // 8 sectors of 512 bytes make a cluster of 4096 bytes, the divisor used below.
  EXPECT_EQ(512u, bps);
  struct statvfs sv;
  ASSERT_EQ(0, statvfs(ram.c_str(), &sv));
  uint64_t totalBytes = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
  // The count is capped at the largest DWORD, which is reached at 2^32 clusters of 4096 bytes, or
  // 16 TiB. Without the cap a larger disk would wrap to a small number.
  uint64_t expect = totalBytes / 4096 > 0xFFFFFFFFull ? 0xFFFFFFFFull : totalBytes / 4096;
  EXPECT_EQ(expect, total);
  // Only bounded, because free space can change between two calls while the total stays put.
  EXPECT_LE(freeClusters, total);

  std::u16string w(ram.begin(), ram.end());
  EXPECT_TRUE(GetDiskFreeSpaceW(w.c_str(), &spc, &bps, &freeClusters, &total));

  // A drive without a medium is not ready: this is how a drive query avoids an empty CD.
  SetLastError(0);
  EXPECT_FALSE(GetDiskFreeSpaceA("/dev/zr-test-sr1/", &spc, &bps, &freeClusters, &total));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), GetLastError());
}

// ---- the system provider over a fake mountinfo, sysfs and /dev ----

class SystemProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = Real(tmp_.path());
    sys_ = base_ + "/sys";
    dev_ = base_ + "/dev";
    // sysfs: sda1 (fixed disk partition), sdb1 (partition of a removable disk), sr0 and sr1.
    Block("8:1", "devices/pci0/host0/block/sda/sda1", true);
    // The removable file belongs to the whole disk, one folder above the partition, so the
    // provider has to go from sda1 up to sda to find it.
    WriteFile(sys_ + "/devices/pci0/host0/block/sda/removable", "0\n");
    Block("8:17", "devices/pci0/usb1/block/sdb/sdb1", true);
    WriteFile(sys_ + "/devices/pci0/usb1/block/sdb/removable", "1\n");
    Block("11:0", "devices/pci0/ata2/block/sr0", false);
    Block("11:1", "devices/pci0/ata3/block/sr1", false);
    for (const char* sr : {"sr0", "sr1"}) {
      fs::create_directories(sys_ + "/block");
      // The digit in the name picks the folder and the device number: sr0 is ata2 and 11:0, sr1 is
      // ata3 and 11:1.
      std::string target = sys_ + std::string("/devices/pci0/") + (sr[2] == '0' ? "ata2" : "ata3") + "/block/" + sr;
      fs::create_symlink(target, sys_ + "/block/" + sr);
      WriteFile(target + "/dev", std::string(sr[2] == '0' ? "11:0" : "11:1") + "\n");
    }
    // /dev: the optical device as a plain file and udev's label and uuid links to it.
    WriteFile(dev_ + "/sr0", "");
    fs::create_directories(dev_ + "/disk/by-label");
    fs::create_directories(dev_ + "/disk/by-uuid");
    // The link name holds the four characters \x20, udev's way to write a space, and must be
    // decoded to "MY DISC".
    fs::create_symlink("../../sr0", dev_ + "/disk/by-label/MY\\x20DISC");
    fs::create_symlink("../../sr0", dev_ + "/disk/by-uuid/2024-05-06-07-08-09-00");
    for (const char* d : {"mnt/cd disc", "mnt/stick", "mnt/net", "mnt/ram", "etc"}) fs::create_directories(base_ + "/" + d);
    // The mount table has a line for this path. It must exist as a file so that the mount can be
    // told from one on a folder.
    WriteFile(base_ + "/etc/hosts", "127.0.0.1 localhost\n");

    std::string m = base_ + "/mnt";
    mountinfo_ = base_ + "/mountinfo";
    // The lines cover both sides of each rule: tmpfs on /run is left out but tmpfs on mnt/ram is
    // kept, /run is skipped but the stick below /run/media is not, \040 stands for a space in a
    // path, and a line without the " - " separator must be passed over.
    WriteFile(mountinfo_,
              "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/zr-test-sda1 rw\n"
              "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
              "24 22 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
              "25 24 0:26 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
              "26 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=1000k\n"
              "27 22 0:25 / /run rw,nosuid shared:5 - tmpfs tmpfs rw,size=100k\n"
              "28 22 0:40 / " + m + "/ram rw shared:20 - tmpfs tmpfs rw\n"
              "29 22 8:17 / " + m + "/stick rw,nosuid shared:30 - vfat /dev/zr-test-sdb1 rw,fmask=0022\n"
              "30 22 11:0 / " + m + "/cd\\040disc ro,nosuid shared:31 - iso9660 " + dev_ + "/sr0 ro\n"
              "31 22 0:50 / " + m + "/net rw shared:32 - nfs4 server:/export rw,vers=4.2\n"
              "32 22 8:1 /containers/x/hosts " + base_ + "/etc/hosts rw - ext4 /dev/zr-test-sda1 rw\n"
              "33 22 0:60 / /run/media/user/STICK2 rw - vfat /dev/zr-test-sdc1 rw\n"
              "garbage line without separator\n");
  }

  // Makes a device folder in the fake sysfs and links it from dev/block under its major:minor
  // number, which is how a mountinfo line leads to its device. The partition file marks a
  // partition as opposed to a whole disk.
  void Block(const std::string& majmin, const std::string& dir, bool partition) {
    fs::create_directories(sys_ + "/" + dir);
    if (partition) WriteFile(sys_ + "/" + dir + "/partition", "1\n");
    fs::create_directories(sys_ + "/dev/block");
    fs::create_symlink(sys_ + "/" + dir, sys_ + "/dev/block/" + majmin);
  }

  // Points all three paths into the temp tree, so the result does not depend on the drives of the
  // machine that runs the test.
  win32::SystemDriveProvider Provider() {
    win32::SystemDriveProvider::Paths p;
    p.mountinfo = mountinfo_;
    p.sys = sys_;
    p.dev = dev_;
    return win32::SystemDriveProvider(p);
  }

  zrtest::TempDir tmp_;
  std::string base_, sys_, dev_, mountinfo_;
};

TEST_F(SystemProviderTest, VolumesFromMountinfo) {
  win32::SystemDriveProvider provider = Provider();
  std::vector<win32::Volume> vols = provider.Volumes();
  std::map<std::string, win32::Volume> byRoot;
  for (const auto& v : vols) byRoot[v.root] = v;
  std::string m = base_ + "/mnt";
  // Six mounts remain (/, ram, stick, cd disc, net and STICK2), and the unmounted sr1 makes seven.
  // The count is taken from the list, because two volumes with the same root would merge in the
  // map.
  ASSERT_EQ(7u, vols.size()) << "pseudo file systems, /run, /proc, /sys, /dev and file mounts are left out";
  EXPECT_EQ(static_cast<UINT>(DRIVE_FIXED), byRoot["/"].driveType);
  EXPECT_EQ("ext4", byRoot["/"].fsType);
  EXPECT_EQ(static_cast<UINT>(DRIVE_RAMDISK), byRoot[m + "/ram/"].driveType);
  EXPECT_EQ(static_cast<UINT>(DRIVE_REMOVABLE), byRoot[m + "/stick/"].driveType);
  EXPECT_EQ(static_cast<UINT>(DRIVE_REMOTE), byRoot[m + "/net/"].driveType);
  EXPECT_EQ("server:/export", byRoot[m + "/net/"].device);
  const win32::Volume& cd = byRoot[m + "/cd disc/"];  // \040 unescaped
  EXPECT_EQ(static_cast<UINT>(DRIVE_CDROM), cd.driveType);
  EXPECT_TRUE(cd.mounted);
  EXPECT_TRUE(cd.readOnly);
  // Device 11:0 of the mountinfo line, with the major number in the upper half.
  EXPECT_EQ((11ull << 32) | 0, cd.deviceNumber);
  // Uses count because operator[] would add the missing root as an empty volume.
  EXPECT_TRUE(byRoot.count("/run/media/user/STICK2/"));
  // sr1 has no medium: a drive that is not mounted, named by its device.
  const win32::Volume& sr1 = byRoot[dev_ + "/sr1/"];
  EXPECT_EQ(static_cast<UINT>(DRIVE_CDROM), sr1.driveType);
  EXPECT_FALSE(sr1.mounted);
  EXPECT_EQ(dev_ + "/sr1", sr1.device);
}

TEST_F(SystemProviderTest, LabelsFromUdevLinksWhenTheDeviceCannotBeProbed) {
  win32::SystemDriveProvider provider = Provider();
  // Each volume is taken by value, since Identify fills in the label and UUID through the pointer.
  for (win32::Volume v : provider.Volumes()) {
    if (v.driveType != DRIVE_CDROM || !v.mounted) continue;
    provider.Identify(&v);
    EXPECT_EQ("MY DISC", v.label);
    EXPECT_EQ("2024-05-06-07-08-09-00", v.uuid);
    EXPECT_EQ("iso9660", v.fsType);
    return;
  }
  FAIL() << "no mounted CD";
}

TEST_F(SystemProviderTest, DrivesThroughTheApi) {
  win32::SystemDriveProvider provider = Provider();
  win32::SetDriveProvider(&provider);
  std::string cd = base_ + "/mnt/cd disc/";
  EXPECT_EQ(static_cast<UINT>(DRIVE_CDROM), GetDriveTypeA(cd.c_str()));
  EXPECT_EQ(static_cast<UINT>(DRIVE_CDROM), GetDriveTypeA((dev_ + "/sr1/").c_str()));
  char label[MAX_PATH], fsName[MAX_PATH];
  ASSERT_TRUE(GetVolumeInformationA(cd.c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, fsName, MAX_PATH));
  EXPECT_STREQ("MY DISC", label);
  EXPECT_STREQ("CDFS", fsName);
  win32::SetDriveProvider(nullptr);
}

// A minimal ISO 9660 image: 16 empty sectors, the primary volume descriptor, the terminator.
std::string MakeIsoImage(const std::string& volumeId) {
  std::string img(16 * 2048, '\0');
  std::string pvd(2048, '\0');
  const unsigned char head[] = {0x01, 'C', 'D', '0', '0', '1', 0x01};  // type 1, "CD001", version 1
  pvd.replace(0, sizeof head, reinterpret_cast<const char*>(head), sizeof head);
  std::string id = volumeId;
  // The field is exactly 32 bytes, padded with spaces. A longer name is cut, which keeps the
  // offsets after it in place.
  id.resize(32, ' ');
  pvd.replace(40, 32, id);
  pvd.replace(8, 32, std::string(32, ' '));
  // Volume space size (both-endian 32-bit) 18, set size 1, sequence 1, block size 2048.
  const unsigned char sizes[] = {18, 0, 0, 0, 0, 0, 0, 18};
  pvd.replace(80, 8, reinterpret_cast<const char*>(sizes), 8);
  // Three 16-bit numbers, each in both byte orders; 2048 is 0x0800, hence 00 08 08 00.
  const unsigned char set[] = {1, 0, 0, 1, 1, 0, 0, 1, 0x00, 0x08, 0x08, 0x00};
  pvd.replace(120, 12, reinterpret_cast<const char*>(set), 12);
  // Sixteen digits and a zone byte of 0 fill the 17 bytes: 2025-01-02 03:04:05.00. The probe's
  // UUID is this date with dashes, and as both dates are equal it does not matter which one is
  // read.
  pvd.replace(813, 17, std::string("2025010203040500") + '\0');  // creation date
  pvd.replace(830, 17, std::string("2025010203040500") + '\0');  // modification date
  pvd[881] = 1;  // file structure version
  std::string term(2048, '\0');
  const unsigned char end[] = {0xFF, 'C', 'D', '0', '0', '1', 0x01};
  term.replace(0, sizeof end, reinterpret_cast<const char*>(end), sizeof end);
  return img + pvd + term;
}

TEST(ProbeVolumeIdentityTest, ReadsTypeAndLabelOfAnImage) {
  zrtest::TempDir tmp;
  std::string image = tmp.file("disc.iso");
  WriteFile(image, MakeIsoImage("HOLIDAY_2025"));
  std::string type, label, uuid;
  ASSERT_TRUE(win32::ProbeVolumeIdentity(image, &type, &label, &uuid));
  EXPECT_EQ("iso9660", type);
  EXPECT_EQ("HOLIDAY_2025", label);
  EXPECT_EQ("2025-01-02-03-04-05-00", uuid);

  // 40000 bytes is longer than the valid image, so the probe fails for want of a descriptor and
  // not because the file is short.
  WriteFile(tmp.file("empty.img"), std::string(40000, '\0'));
  EXPECT_FALSE(win32::ProbeVolumeIdentity(tmp.file("empty.img"), &type, &label, &uuid));
  EXPECT_FALSE(win32::ProbeVolumeIdentity(tmp.file("missing.img"), &type, &label, &uuid));
}

}  // namespace
