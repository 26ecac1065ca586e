// Compound files on disk: the element tree, names, reading and writing through libgsf, atomic
// replacement of the file and the sharing locks.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-impl.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include "storage_internal.h"
#include "win32/text.h"

namespace zrstg {

namespace {

// DecodeCompoundFile compares these eight bytes before libgsf sees anything, so a file of another
// kind gets a different error from a damaged compound file.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr size_t kDirEntrySize = 128;
// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAs100ns = 116444736000000000LL;

// Null means no hook. WriteAll loads it after each successful write and calls it on the thread
// doing the writing.
std::atomic<WriteHook> g_writeHook{nullptr};

// ---- libgsf ----

// libgsf reports what it finds wrong in a file through GLib's log (and carries on with what it
// can read). While we read or write, those messages are counted instead of printed, and any of
// them makes the file count as damaged.
struct GsfTrouble {
  int count = 0;
};
// Null except while a decode or encode runs on this thread. Being per thread, it must be set by
// the thread that calls libgsf, which may be the helper thread of RunWithStackFor.
thread_local GsfTrouble* t_trouble = nullptr;

// Swallows warnings and worse only while t_trouble is set on the calling thread. Other messages,
// and those from threads doing no compound file work, go on to GLib's default handler.
void OnGsfLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (t_trouble && (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
    ++t_trouble->count;
    return;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

void InitGsf() {
  static std::once_flag once;
  // Decoding and encoding may start on several threads at once; call_once makes the later ones
  // wait until libgsf is initialised and the handlers are in place.
  std::call_once(once, [] {
    gsf_init();
    const auto levels = GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    // libgsf logs under its own domains and, from some of its files, under the default one.
    g_log_set_handler("libgsf:msole", levels, OnGsfLog, nullptr);
    g_log_set_handler("libgsf", levels, OnGsfLog, nullptr);
    g_log_set_handler(nullptr, levels, OnGsfLog, nullptr);
  });
}

// libgsf walks directory trees recursively, and releases nested outputs in a chain, one level of
// the C stack per entry (about 250 bytes). Work on large trees runs on a thread with a stack
// sized for them, up to 1 GiB (address space only: pages are used as the stack grows).
constexpr size_t kStackPerEntry = 1024;
constexpr size_t kInlineEntries = 256;
constexpr size_t kMaxStack = size_t(1) << 30;

// Runs work on the caller's stack for small trees, otherwise on a helper thread that is joined
// before returning, so work may refer to the caller's locals. False means that work never ran;
// callers then report lack of memory.
template <class F>
bool RunWithStackFor(size_t entries, F& work) {
  if (entries <= kInlineEntries) {
    work();
    return true;
  }
  size_t stack = 8u << 20;
  // The division tests the limit before multiplying, so the sum can't overflow. The 1 GiB cap
  // applies above 1,040,384 entries. For 1,001 entries the size is 8,388,608 + 1,025,024 =
  // 9,413,632 bytes.
  stack = entries > (kMaxStack - stack) / kStackPerEntry ? kMaxStack : stack + entries * kStackPerEntry;
  long page = sysconf(_SC_PAGESIZE);
  // Rounds up to whole pages, since pthread_attr_setstacksize may refuse other sizes. With
  // 4096-byte pages, 9,413,632 becomes 9,416,704.
  if (page > 0) stack = (stack + size_t(page) - 1) / size_t(page) * size_t(page);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  int rc = pthread_attr_setstacksize(&attr, stack);
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
          (*static_cast<F*>(p))();
          return nullptr;
        },
        &work);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

// The first three fields are little-endian in the file and the last eight bytes are stored in
// order. Bytes 00 01 02 03 give Data1 = 0x03020100, whatever the byte order of the machine.
CLSID ClsidFromBytes(const guint8* b) {
  CLSID c;
  c.Data1 = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
  c.Data2 = WORD(b[4] | b[5] << 8);
  c.Data3 = WORD(b[6] | b[7] << 8);
  std::memcpy(c.Data4, b + 8, 8);
  return c;
}

void ClsidToBytes(const CLSID& c, guint8* b) {
  for (int i = 0; i < 4; ++i) b[i] = guint8(c.Data1 >> (8 * i));
  b[4] = guint8(c.Data2);
  b[5] = guint8(c.Data2 >> 8);
  b[6] = guint8(c.Data3);
  b[7] = guint8(c.Data3 >> 8);
  std::memcpy(b + 8, c.Data4, 8);
}

FILETIME FileTimeFrom100ns(int64_t t) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(uint64_t(t));
  ft.dwHighDateTime = DWORD(uint64_t(t) >> 32);
  return ft;
}

int64_t FileTimeTo100ns(const FILETIME& ft) {
  return int64_t(uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
}

// A missing time, or one at or before 1601-01-01, becomes the zero FILETIME, which
// GDateTimeFromFileTime turns back into null.
FILETIME FileTimeFromGDateTime(GDateTime* dt) {
  if (!dt) return FILETIME{};
  int64_t t = int64_t(g_date_time_to_unix(dt)) * 10000000 + int64_t(g_date_time_get_microsecond(dt)) * 10 +
              kUnixEpochAs100ns;
  return t > 0 ? FileTimeFrom100ns(t) : FILETIME{};
}

// Null for a zero time (the format's "no time").
GDateTime* GDateTimeFromFileTime(const FILETIME& ft) {
  if (IsZero(ft)) return nullptr;
  int64_t t = FileTimeTo100ns(ft) - kUnixEpochAs100ns;
  int64_t secs = t / 10000000, rest = t % 10000000;
  // Division truncates toward zero, so times before 1970 leave a negative remainder. For t = -1,
  // secs is 0 and rest is -1; the adjustment makes them -1 and 9999999, which is the same instant.
  if (rest < 0) {
    rest += 10000000;
    --secs;
  }
  GDateTime* base = g_date_time_new_from_unix_utc(secs);
  if (!base) return nullptr;
  // GDateTime counts microseconds, so the last 100-ns digit is dropped: a time ending in 7 units
  // comes back ending in 0. The caller owns the returned reference.
  GDateTime* dt = g_date_time_add(base, rest / 10);
  g_date_time_unref(base);
  return dt;
}

void ReadStorageAttributes(GsfInfile* in, Element* e) {
  guint8 clsid[16];
  if (GSF_IS_INFILE_MSOLE(in) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), clsid))
    e->clsid = ClsidFromBytes(clsid);
  e->mtime = FileTimeFromGDateTime(gsf_input_get_modtime(GSF_INPUT(in)));
}

void WriteStorageAttributes(GsfOutput* out, const Element& e) {
  // A null class id or a zero time is left unset in the output instead of being written.
  if (e.clsid != GUID_NULL) {
    guint8 clsid[16];
    ClsidToBytes(e.clsid, clsid);
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), clsid);
  }
  if (GDateTime* dt = GDateTimeFromFileTime(e.mtime)) {
    gsf_output_set_modtime(out, dt);
    g_date_time_unref(dt);
  }
}

// Walks the libgsf tree with an explicit stack and builds the matching Element tree. The result
// goes to out only when every entry was read; on failure the partial tree is discarded and out is
// untouched.
HRESULT DecodeWithGsf(const uint8_t* bytes, size_t size, ElementPtr* out) {
  GsfInput* input = gsf_input_memory_new(bytes, gsf_off_t(size), FALSE);
  if (!input) return STG_E_INSUFFICIENTMEMORY;
  GError* error = nullptr;
  GsfInfile* infile = gsf_infile_msole_new(input, &error);
  // The infile holds its own reference to the input, so ours can go whether or not the open
  // succeeded.
  g_object_unref(input);
  if (error) g_error_free(error);
  if (!infile) return STG_E_DOCFILECORRUPT;

  ElementPtr root = NewStorage(u"Root Entry");
  ReadStorageAttributes(infile, root.get());
  struct Frame {
    GsfInfile* in;  // one reference, released when the frame is done
    Element* element;
    int next, count;
  };
  // The root frame takes over the reference to infile, so from here on each open storage is
  // released through its frame.
  std::vector<Frame> stack{{infile, root.get(), 0, gsf_infile_num_children(infile)}};
  HRESULT hr = S_OK;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.count) {
      g_object_unref(f.in);
      stack.pop_back();
      continue;
    }
    // The index and the parent are copied out of the frame here because the push_back further down
    // can move the stack's memory and leave f dangling.
    int index = f.next++;
    Element* parent = f.element;
    const char* name8 = gsf_infile_name_by_index(f.in, index);
    GsfInput* child = gsf_infile_child_by_index(f.in, index);
    bool invalid = false;
    std::u16string name = name8 ? win32::Utf8ToUtf16(name8, &invalid) : std::u16string();
    // Names must be valid, non-empty, within the length limit and unique among their siblings.
    // FindChild ignores case, so "Data" next to "DATA" makes the file corrupt.
    if (!child || !GSF_IS_INFILE(child) || invalid || name.empty() || name.size() > kMaxNameLength ||
        FindChild(*parent, name)) {
      if (child) g_object_unref(child);
      hr = STG_E_DOCFILECORRUPT;
      break;
    }
    int grandchildren = gsf_infile_num_children(GSF_INFILE(child));
    // libgsf reports -1 children for a stream, while an empty storage reports 0 and must still
    // become a storage.
    if (grandchildren >= 0) {
      ElementPtr e = NewStorage(std::move(name));
      ReadStorageAttributes(GSF_INFILE(child), e.get());
      parent->children.push_back(e);
      // The frame takes over the reference to child, so this path doesn't release it.
      stack.push_back({GSF_INFILE(child), e.get(), 0, grandchildren});
      continue;
    }
    gsf_off_t length = gsf_input_size(child);
    ElementPtr e = NewStream(std::move(name));
    // A stream can't be longer than the file that holds it. Checking this before the resize stops
    // a damaged length field from causing a huge allocation.
    if (length < 0 || uint64_t(length) > kMaxStreamSize || uint64_t(length) > size) {
      hr = STG_E_DOCFILECORRUPT;
    } else if (length > 0) {
      e->data->resize(size_t(length));
      if (!gsf_input_read(child, size_t(length), e->data->data())) hr = STG_E_DOCFILECORRUPT;
    }
    g_object_unref(child);
    if (FAILED(hr)) break;
    parent->children.push_back(std::move(e));
  }
  // Releases the storages still open after an early exit. On success the loop has already emptied
  // the stack.
  for (Frame& f : stack) g_object_unref(f.in);
  if (SUCCEEDED(hr)) *out = std::move(root);
  return hr;
}

// A GsfOutput into a byte vector. libgsf's memory output grows its buffer by fixed steps once it
// is large, copying all of it each time: encoding a file of megabytes cost more in copying than in
// encoding. The vector grows in proportion to its size.
struct VectorOutput {
  // Must stay the first member: the casts between GsfOutput* and VectorOutput* rely on both having
  // the same address.
  GsfOutput base;
  // Borrowed from the caller of EncodeWithGsf. GObject allocates this struct without running C++
  // constructors, so it holds a plain pointer and not the vector itself.
  std::vector<uint8_t>* bytes;
};

gboolean VectorOutputWrite(GsfOutput* output, size_t n, const guint8* data) {
  std::vector<uint8_t>& bytes = *reinterpret_cast<VectorOutput*>(output)->bytes;
  // The base class moves the position after the write: cur_offset is where these bytes go.
  const size_t at = size_t(output->cur_offset);
  // The callers are C code, which an exception must not pass through, so a failed allocation is
  // reported as a failed write.
  try {
    // The vector only grows. Writing 512 bytes at offset 0 of a 4096-byte vector after a seek back
    // overwrites the start and keeps the length at 4096.
    if (bytes.size() < at + n) bytes.resize(at + n);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  if (n) std::memcpy(bytes.data() + at, data, n);
  return TRUE;
}

// The base class keeps the position; a seek past the end leaves a gap that a write fills with zeros.
gboolean VectorOutputSeek(GsfOutput*, gsf_off_t, GSeekType) { return TRUE; }
gboolean VectorOutputClose(GsfOutput*) { return TRUE; }

GType VectorOutputType() {
  // GObject type names can be registered once per process; the static initialiser ensures that,
  // even with several threads arriving together.
  static const GType type = g_type_register_static_simple(
      GSF_OUTPUT_TYPE, "ZrStgVectorOutput", sizeof(GsfOutputClass),
      [](gpointer klass, gpointer) {
        auto* c = static_cast<GsfOutputClass*>(klass);
        c->Write = VectorOutputWrite;
        c->Seek = VectorOutputSeek;
        c->Close = VectorOutputClose;
      },
      sizeof(VectorOutput), nullptr, GTypeFlags(0));
  return type;
}

// Mirrors DecodeWithGsf: an explicit stack of open storages, each closed once its children are
// written. On any failure out is left empty.
HRESULT EncodeWithGsf(const Element& root, std::vector<uint8_t>* out) {
  out->clear();
  GsfOutput* sink = GSF_OUTPUT(g_object_new(VectorOutputType(), nullptr));
  if (!sink) return STG_E_INSUFFICIENTMEMORY;
  reinterpret_cast<VectorOutput*>(sink)->bytes = out;
  GsfOutfile* rootOut = gsf_outfile_msole_new(sink);
  if (!rootOut) {
    g_object_unref(sink);
    return STG_E_INSUFFICIENTMEMORY;
  }
  WriteStorageAttributes(GSF_OUTPUT(rootOut), root);
  struct Frame {
    const Element* element;
    GsfOutfile* out;
    size_t next;
  };
  std::vector<Frame> stack{{&root, rootOut, 0}};
  HRESULT hr = S_OK;
  while (!stack.empty() && SUCCEEDED(hr)) {
    Frame& f = stack.back();
    if (f.next >= f.element->children.size()) {
      // The root is closed after the loop on every path, so it is skipped here and in the cleanup
      // below.
      if (f.out != rootOut) {
        if (!gsf_output_close(GSF_OUTPUT(f.out))) hr = STG_E_CANTSAVE;
        g_object_unref(f.out);
      }
      stack.pop_back();
      continue;
    }
    // Refers to the child element itself and not to the stack, so it stays valid when push_back
    // moves the frames.
    const Element& child = *f.element->children[f.next++];
    std::string name8 = win32::Utf16ToUtf8(child.name);
    GsfOutput* childOut = gsf_outfile_new_child(f.out, name8.c_str(), child.isStorage);
    if (!childOut) {
      hr = STG_E_CANTSAVE;
      break;
    }
    if (child.isStorage) {
      WriteStorageAttributes(childOut, child);
      stack.push_back({&child, GSF_OUTFILE(childOut), 0});
      continue;
    }
    if (child.Size() > 0 && !gsf_output_write(childOut, child.data->size(), child.data->data())) hr = STG_E_CANTSAVE;
    // The stream is closed and released even after a failed write; the loop condition then ends
    // the walk.
    if (!gsf_output_close(childOut)) hr = STG_E_CANTSAVE;
    g_object_unref(childOut);
  }
  for (Frame& f : stack) {
    if (f.out != rootOut) {
      gsf_output_close(GSF_OUTPUT(f.out));
      g_object_unref(f.out);
    }
  }
  // Closing the root comes after all its children are closed. A failure here is reported only if
  // nothing failed earlier, so the first error is kept.
  if (!gsf_output_close(GSF_OUTPUT(rootOut)) && SUCCEEDED(hr)) hr = STG_E_CANTSAVE;
  g_object_unref(rootOut);
  // Cross-check that libgsf's idea of the length agrees with the bytes collected; a mismatch
  // counts as a failed save.
  if (SUCCEEDED(hr) && gsf_output_size(sink) != gsf_off_t(out->size())) hr = STG_E_CANTSAVE;
  g_object_unref(sink);
  if (FAILED(hr)) out->clear();
  return hr;
}

// ---- files ----

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Yields exactly 16 lower-case hex digits. RemoveStaleCopies recognises leftovers by that length
// and alphabet, so the two must change together.
std::string RandomSuffix() {
  static std::atomic<uint32_t> counter{0};
  static const uint32_t seed = std::random_device{}();
  uint64_t v = (uint64_t(seed) << 32) ^ (uint64_t(getpid()) << 16) ^ counter.fetch_add(1) ^
               uint64_t(std::random_device{}());
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

FileStamp StampFromStat(const struct stat& st) {
  FileStamp s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.valid = true;
  return s;
}

// Writes in pieces of at most 64 KiB so that the hook sees progress: 150,000 bytes go out as
// 65,536, 65,536 and 18,928 if no write falls short. On false, errno still holds the reason.
bool WriteAll(int fd, const uint8_t* p, size_t n, size_t total, size_t* done) {
  constexpr size_t kPiece = 64 * 1024;
  while (n > 0) {
    size_t piece = std::min(n, kPiece);
    ssize_t w = ::write(fd, p, piece);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
    *done += size_t(w);
    if (WriteHook hook = g_writeHook.load()) hook(*done, total);
  }
  return true;
}

// Makes a rename in the folder durable. It is best effort: the file's contents are already in
// place, so errors are ignored.
void SyncFolder(const std::string& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Writes a temporary file beside the target and renames it over the path. Until the rename
// succeeds the old file is untouched, and every failure after creation removes the temporary one.
HRESULT ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, bool sync, FileStamp* stamp) {
  const std::string folder = FolderOf(path), base = BaseOf(path);
  struct stat old;
  const bool hadOld = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Being in the same folder keeps both names on one file system, which rename needs in order to
    // replace the target atomically.
    temp = folder + "/." + base + ".tmp-" + RandomSuffix();
    // O_EXCL refuses a name already in use, and the loop then tries another suffix. When replacing
    // a file, the copy starts as 0600 so that others can't open it before the old permissions are
    // applied.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, hadOld ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return HResultFromErrno(errno, STG_E_WRITEFAULT);
  }
  if (fd < 0) return STG_E_WRITEFAULT;
  if (hadOld) {
    // The new file keeps the old one's owner and permissions where we may set them.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // not the owner: the new file stays ours
    }
    // Comes after fchown because changing the owner can clear the set-user-ID and set-group-ID
    // bits.
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      // keeps the permissions it was made with
    }
  }
  // Takes errno as an argument, so it is read before close and unlink can overwrite it.
  auto fail = [&](int err, HRESULT fallback) {
    ::close(fd);
    ::unlink(temp.c_str());
    return HResultFromErrno(err, fallback);
  };
  size_t done = 0;
  if (!WriteAll(fd, bytes.data(), bytes.size(), bytes.size(), &done)) return fail(errno, STG_E_WRITEFAULT);
  // The data must reach the disk before the rename does; otherwise a crash could leave the final
  // name on an incomplete file.
  if (sync && ::fsync(fd) != 0) return fail(errno, STG_E_WRITEFAULT);
  struct stat st;
  // Taken after the last write. The rename keeps the inode, size and modification time, so the
  // stamp matches what StampOf later reads from path.
  if (::fstat(fd, &st) != 0) return fail(errno, STG_E_WRITEFAULT);
  // The descriptor must not be closed again after a failed close, so this path doesn't use fail.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return HResultFromErrno(err, STG_E_WRITEFAULT);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return HResultFromErrno(err, STG_E_WRITEFAULT);
  }
  if (sync) SyncFolder(folder);
  if (stamp) *stamp = StampFromStat(st);
  return S_OK;
}

// ---- sharing locks ----
// Bytes of the lock file, each locked shared by the opens it describes: 0 is taken exclusively
// while an open checks and announces itself (and while the last user removes the file).
enum : off_t { kGuard = 0, kPresent = 1, kReading = 2, kWriting = 3, kDenyingRead = 4, kDenyingWrite = 5 };

// These locks belong to the open file description, so two opens within one process conflict just
// as two processes do, and closing the descriptor drops them. The struct is zeroed because such
// locks require l_pid to be 0.
bool SetLock(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// 1 when another open holds any lock in the range, 0 when none does, -1 on error.
int HeldByOthers(int fd, off_t start, off_t len) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  // Asking about an exclusive lock finds shared holders too. Locks held through fd itself don't
  // count as conflicts.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return -1;
  return fl.l_type != F_UNLCK ? 1 : 0;
}

// Compares device and inode, which tells whether the path still leads to the opened file or has
// since been removed or recreated.
bool StillNamed(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void SetWriteHookForTesting(WriteHook hook) { g_writeHook.store(hook); }

// ---- elements ----

Element::~Element() {
  if (children.empty()) return;
  std::vector<ElementPtr> pending = std::move(children);
  while (!pending.empty()) {
    ElementPtr e = std::move(pending.back());
    pending.pop_back();
    // Only an element about to die gives up its children. One still referenced elsewhere keeps its
    // subtree intact.
    if (e.use_count() == 1 && !e->children.empty()) {
      for (ElementPtr& c : e->children) pending.push_back(std::move(c));
      e->children.clear();
    }
  }
}

// Copy on write: clones share their stream bytes until one of them asks to change them. Fetch the
// vector through here before each change, because a clone made in between shares it again.
std::vector<BYTE>& Element::MutableData() {
  if (!data) {
    data = std::make_shared<std::vector<BYTE>>();
  } else if (data.use_count() > 1) {
    data = std::make_shared<std::vector<BYTE>>(*data);
  }
  return *data;
}

ElementPtr NewStorage(std::u16string name) {
  auto e = std::make_shared<Element>();
  e->name = std::move(name);
  e->isStorage = true;
  return e;
}

ElementPtr NewStream(std::u16string name) {
  auto e = std::make_shared<Element>();
  e->name = std::move(name);
  e->data = std::make_shared<std::vector<BYTE>>();
  return e;
}

namespace {
// Leaves out the name and the children, which the callers handle themselves. The data pointer is
// shared, not copied, which is why writers must go through MutableData.
void CopyAttributes(Element& dst, const Element& src) {
  dst.isStorage = src.isStorage;
  dst.clsid = src.clsid;
  dst.stateBits = src.stateBits;
  dst.ctime = src.ctime;
  dst.mtime = src.mtime;
  dst.atime = src.atime;
  dst.data = src.data;
}
}  // namespace

// Copies the structure without recursion and keeps the order of the children. Stream contents are
// shared, so the cost depends on the number of elements and not on their size.
ElementPtr CloneTree(const Element& src) {
  auto root = std::make_shared<Element>();
  root->name = src.name;
  CopyAttributes(*root, src);
  std::vector<std::pair<const Element*, Element*>> stack{{&src, root.get()}};
  while (!stack.empty()) {
    // Copies the pair of pointers, so popping is harmless. The targets stay alive because their
    // parents already own them.
    auto [s, d] = stack.back();
    stack.pop_back();
    d->children.reserve(s->children.size());
    for (const ElementPtr& c : s->children) {
      auto n = std::make_shared<Element>();
      n->name = c->name;
      CopyAttributes(*n, *c);
      d->children.push_back(n);
      stack.push_back({c.get(), n.get()});
    }
  }
  return root;
}

// Replaces the attributes and children of dst but keeps its name. Cloning first makes this work
// even when src lies inside dst and is destroyed by the last assignment.
void AssignTree(Element& dst, const Element& src) {
  ElementPtr copy = CloneTree(src);
  CopyAttributes(dst, *copy);
  dst.children = std::move(copy->children);
}

// Includes the root, so an empty file counts as 1.
size_t CountElements(const Element& root) {
  size_t n = 0;
  std::vector<const Element*> stack{&root};
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    ++n;
    for (const ElementPtr& c : e->children) stack.push_back(c.get());
  }
  return n;
}

// ---- names ----

namespace {
char16_t UpperUnit(char16_t c) {
  // Half of a surrogate pair has no upper case of its own, so it is compared as it stands.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  char32_t u = win32::ToUpperChar(c);
  return u <= 0xFFFF ? char16_t(u) : c;
}
}  // namespace

// Shorter names sort first whatever their letters, then upper-cased units decide: "Z" comes before
// "AA", and "abc" before "ABD". Lengths are counted in UTF-16 units.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool SameName(std::u16string_view a, std::u16string_view b) { return CompareNames(a, b) == 0; }

// Passing a null out only validates. The output is written on success alone.
HRESULT CheckName(const OLECHAR* name, std::u16string* out) {
  if (!name) return STG_E_INVALIDNAME;
  std::u16string s(name);
  if (s.empty() || s.size() > kMaxNameLength) return STG_E_INVALIDNAME;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'\\' || c == u'/' || c == u':' || c == u'!') return STG_E_INVALIDNAME;
    // Surrogates must come in proper pairs, since a lone half has no valid UTF-8 form and names
    // are handed to libgsf as UTF-8.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return STG_E_INVALIDNAME;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return STG_E_INVALIDNAME;
    }
  }
  if (out) *out = std::move(s);
  return S_OK;
}

// Linear search that ignores case. The index is written only when a child is found.
ElementPtr FindChild(const Element& storage, std::u16string_view name, size_t* index) {
  for (size_t i = 0; i < storage.children.size(); ++i) {
    if (SameName(storage.children[i]->name, name)) {
      if (index) *index = i;
      return storage.children[i];
    }
  }
  return nullptr;
}

// ---- files ----

FileStamp StampOf(const std::string& path) {
  struct stat st;
  // A file that can't be examined gives a default stamp; only StampFromStat marks one as valid.
  if (::stat(path.c_str(), &st) != 0) return FileStamp{};
  return StampFromStat(st);
}

// The fallback lets callers name the operation that failed, such as a read or a write fault, when
// errno has no closer match.
HRESULT HResultFromErrno(int err, HRESULT fallback) {
  switch (err) {
    case ENOENT:
      return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ELOOP:
      return STG_E_PATHNOTFOUND;
    case ENAMETOOLONG:
      return STG_E_INVALIDNAME;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE:
      return STG_E_TOOMANYOPENFILES;
    case ENOMEM:
      return STG_E_INSUFFICIENTMEMORY;
    default:
      return fallback;
  }
}

HRESULT DecodeCompoundFile(const uint8_t* bytes, size_t size, ElementPtr* root) {
  // A wrong signature is reported separately from damage: a 100-byte text file fails here, while
  // 100 bytes starting with the right signature fail the next check as corrupt.
  if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
    return STG_E_FILEALREADYEXISTS;
  if (size < kHeaderSize) return STG_E_DOCFILECORRUPT;
  InitGsf();
  // Every directory entry takes 128 bytes of the file: a bound on how deep libgsf can go.
  const size_t entries = (size - kHeaderSize) / kDirEntrySize + 1;
  HRESULT hr = STG_E_INSUFFICIENTMEMORY;
  auto work = [&] {
    GsfTrouble trouble;
    // Set inside work so that it lands on the thread that runs libgsf. It must be reset before
    // trouble goes out of scope.
    t_trouble = &trouble;
    ElementPtr tree;
    hr = DecodeWithGsf(bytes, size, &tree);
    t_trouble = nullptr;
    // libgsf may return a tree despite problems it logged; such a tree is rejected, not passed on
    // with parts missing.
    if (SUCCEEDED(hr) && trouble.count > 0) hr = STG_E_DOCFILECORRUPT;
    if (SUCCEEDED(hr)) *root = std::move(tree);
  };
  if (!RunWithStackFor(entries, work)) return STG_E_INSUFFICIENTMEMORY;
  return hr;
}

HRESULT EncodeCompoundFile(const Element& root, std::vector<uint8_t>* out) {
  InitGsf();
  HRESULT hr = STG_E_INSUFFICIENTMEMORY;
  auto work = [&] {
    GsfTrouble trouble;
    t_trouble = &trouble;
    // An exception must not leave the helper thread's start function, so running out of memory is
    // turned into an error code here.
    try {
      hr = EncodeWithGsf(root, out);
    } catch (const std::bad_alloc&) {
      hr = STG_E_INSUFFICIENTMEMORY;
    }
    t_trouble = nullptr;
    if (SUCCEEDED(hr) && trouble.count > 0) hr = STG_E_CANTSAVE;
  };
  if (!RunWithStackFor(CountElements(root), work)) return STG_E_INSUFFICIENTMEMORY;
  return hr;
}

HRESULT ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return HResultFromErrno(errno, STG_E_READFAULT);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return STG_E_ACCESSDENIED;
  }
  out->clear();
  try {
    // The size is only a hint for the reservation. Reading continues until end of file, so a file
    // that grows meanwhile is still read to its end.
    out->reserve(size_t(st.st_size));
    uint8_t buf[64 * 1024];
    for (;;) {
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        return HResultFromErrno(err, STG_E_READFAULT);
      }
      if (r == 0) break;
      out->insert(out->end(), buf, buf + r);
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return STG_E_INSUFFICIENTMEMORY;
  }
  ::close(fd);
  return S_OK;
}

HRESULT SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return HResultFromErrno(errno, STG_E_WRITEFAULT);
  // EINVAL means that the file doesn't support syncing, which isn't treated as a failure.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int err = errno;
  ::close(fd);
  if (!ok) return HResultFromErrno(err, STG_E_WRITEFAULT);
  SyncFolder(FolderOf(path));
  return S_OK;
}

// The whole file is encoded in memory first, so an encoding error never touches the disk.
HRESULT SaveCompoundFile(const std::string& path, const Element& root, bool sync, FileStamp* stamp) {
  std::vector<uint8_t> bytes;
  HRESULT hr = EncodeCompoundFile(root, &bytes);
  if (FAILED(hr)) return hr;
  return ReplaceFile(path, bytes, sync, stamp);
}

// Deletes temporary files left by interrupted saves of this path. A copy still being written
// matches the pattern too, so call it only when no save of the path can be running.
void RemoveStaleCopies(const std::string& path) {
  const std::string folder = FolderOf(path), prefix = "." + BaseOf(path) + ".tmp-";
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() == prefix.size() + 16 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos)
      ::unlinkat(dirfd(d), name.c_str(), 0);
  }
  ::closedir(d);
}

// Gives an absolute path with symbolic links followed. The file itself may be missing but its
// folder must exist: if "docs" resolves to "/srv/docs", "docs/new.doc" gives "/srv/docs/new.doc"
// with exists false.
HRESULT ResolvePath(const std::string& path, std::string* out, bool* exists) {
  if (path.empty()) return STG_E_INVALIDNAME;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    *out = real;
    std::free(real);
    *exists = true;
    return S_OK;
  }
  // ENOENT may mean a missing file or a missing folder; resolving the folder alone below tells
  // them apart.
  if (errno != ENOENT) return HResultFromErrno(errno, STG_E_PATHNOTFOUND);
  const std::string base = BaseOf(path);
  if (base.empty() || base == "." || base == "..") return STG_E_PATHNOTFOUND;
  char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
  // Here ENOENT concerns the folder, so it is reported as a missing path and not as a missing
  // file, which HResultFromErrno would give.
  if (!folder) return errno == ENOENT ? STG_E_PATHNOTFOUND : HResultFromErrno(errno, STG_E_PATHNOTFOUND);
  std::string dir = folder;
  std::free(folder);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return STG_E_PATHNOTFOUND;
  *out = (dir == "/" ? std::string() : dir) + "/" + base;
  *exists = false;
  return S_OK;
}

// ---- sharing ----

HRESULT ShareLock::Acquire(const std::string& path, DWORD mode) {
  Release();
  const DWORD access = mode & 3, share = mode & 0x70;
  const bool reading = access != STGM_WRITE, writing = access != STGM_READ;
  // Exclusive sharing denies both kinds of access. STGM_READWRITE with STGM_SHARE_DENY_WRITE sets
  // reading, writing and denyWrite.
  const bool denyRead = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
  const bool denyWrite = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
  const std::string lockPath = FolderOf(path) + "/." + BaseOf(path) + ".lock";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      int err = errno;
      // Nobody can replace a file in a folder we may not write to: reading needs no lock there.
      if (!writing && (err == EACCES || err == EPERM || err == EROFS)) return S_OK;
      return HResultFromErrno(err, STG_E_LOCKVIOLATION);
    }
    if (!SetLock(fd, F_WRLCK, kGuard, 1, true)) {
      ::close(fd);
      return STG_E_LOCKVIOLATION;
    }
    // The last user of the lock file may have removed it meanwhile: start over with a new one.
    if (!StillNamed(fd, lockPath)) {
      ::close(fd);
      continue;
    }
    // Checks both directions: what we want against what others deny, and what we deny against what
    // others do. A reader that denies writing blocks a writer through kDenyingWrite, yet two such
    // readers can coexist.
    int conflicts[4] = {reading ? HeldByOthers(fd, kDenyingRead, 1) : 0,
                        writing ? HeldByOthers(fd, kDenyingWrite, 1) : 0,
                        denyRead ? HeldByOthers(fd, kReading, 1) : 0,
                        denyWrite ? HeldByOthers(fd, kWriting, 1) : 0};
    HRESULT hr = S_OK;
    for (int c : conflicts) {
      // A failed query takes precedence over a sharing violation, whatever the order in which they
      // turn up.
      if (c < 0) hr = STG_E_LOCKVIOLATION;
      if (c > 0 && SUCCEEDED(hr)) hr = STG_E_SHAREVIOLATION;
    }
    if (SUCCEEDED(hr)) {
      // The announcements are shared locks, so many opens can hold the same byte. No waiting is
      // needed, as only the guard byte is ever locked exclusively.
      bool ok = SetLock(fd, F_RDLCK, kPresent, 1, false) && (!reading || SetLock(fd, F_RDLCK, kReading, 1, false)) &&
                (!writing || SetLock(fd, F_RDLCK, kWriting, 1, false)) &&
                (!denyRead || SetLock(fd, F_RDLCK, kDenyingRead, 1, false)) &&
                (!denyWrite || SetLock(fd, F_RDLCK, kDenyingWrite, 1, false));
      if (!ok) hr = STG_E_LOCKVIOLATION;
    }
    if (FAILED(hr)) {
      ::close(fd);  // drops the guard and anything announced
      return hr;
    }
    // Releases only the guard. The announcements last until Release or until the descriptor is
    // closed, so fd_ must stay open as long as the storage is in use.
    SetLock(fd, F_UNLCK, kGuard, 1, false);
    fd_ = fd;
    lockPath_ = lockPath;
    return S_OK;
  }
  return STG_E_LOCKVIOLATION;
}

void ShareLock::Release() {
  // Nothing to undo when fd_ is negative, which includes a reader that Acquire let through without
  // a lock file.
  if (fd_ < 0) return;
  // Holding the guard keeps new opens from announcing themselves between the check and the unlink.
  // One already waiting for it finds out through StillNamed and starts over.
  if (SetLock(fd_, F_WRLCK, kGuard, 1, true)) {
    // Covers bytes 1 to 5. Our own announcements go first, then any lock left in the range belongs
    // to another user and the file stays.
    SetLock(fd_, F_UNLCK, kPresent, kDenyingWrite - kPresent + 1, false);
    if (HeldByOthers(fd_, kPresent, kDenyingWrite - kPresent + 1) == 0 && StillNamed(fd_, lockPath_))
      ::unlink(lockPath_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
  lockPath_.clear();
}

}  // namespace zrstg
