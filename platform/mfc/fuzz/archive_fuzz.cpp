// libFuzzer target of CArchive loading: objects of every serialisable class of the library
// (collections of objects, strings, numbers and pointers), counted strings of both widths,
// numbers and counts, read in an order the input gives. What was read is stored again; those
// bytes must load without error, and after a second round trip come back the same (a map's
// entries sharing a bucket change their order on each load, so the first round trip may differ).
// Every object the archive creates is counted, so that the target frees exactly what it made.
#include <afx.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {

std::unordered_set<CObject*> g_live;

template <class T>
class Tracked : public T {
 public:
  Tracked() { g_live.insert(this); }
  ~Tracked() override { g_live.erase(this); }
};

template <class T>
CObject* CreateTracked() {
  return new Tracked<T>;
}

#define TRACK(T) (RUNTIME_CLASS(T)->m_pfnCreateObject = &CreateTracked<T>)

void TrackEveryClass() {
  TRACK(CStringArray);
  TRACK(CPtrArray);
  TRACK(CObArray);
  TRACK(CByteArray);
  TRACK(CWordArray);
  TRACK(CDWordArray);
  TRACK(CUIntArray);
  TRACK(CStringList);
  TRACK(CPtrList);
  TRACK(CObList);
  TRACK(CMapStringToPtr);
  TRACK(CMapStringToString);
  TRACK(CMapStringToOb);
  TRACK(CMapPtrToPtr);
  TRACK(CMapWordToPtr);
}

enum Op { kObject, kTypedArray, kStringA, kStringW, kDword, kCount, kStrings, kStringMap, kObjectList, kOpCount };

struct Item {
  Op op = kObject;
  CObject* object = nullptr;  // kObject, kTypedArray, and the containers serialised in place
  CStringA a;
  CStringW w;
  DWORD number = 0;
};

CObject* NewContainer(Op op) {
  switch (op) {
    case kStrings: return new Tracked<CStringArray>;
    case kStringMap: return new Tracked<CMapStringToString>;
    case kObjectList: return new Tracked<CObList>;
    default: return nullptr;
  }
}

// Reads items in the order of `ops` until the data ends or is refused; false when refused
// (the item being read is not kept).
bool LoadItems(const std::vector<BYTE>& bytes, const std::vector<Op>& ops, std::vector<Item>* items) {
  CMemFile file(const_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
  CArchive ar(&file, CArchive::load);
  for (Op op : ops) {
    Item item;
    item.op = op;
    try {
      switch (op) {
        case kObject: ar >> item.object; break;
        case kTypedArray: {
          CObArray* array = nullptr;
          ar >> array;
          item.object = array;
          break;
        }
        case kStringA: ar >> item.a; break;
        case kStringW: ar >> item.w; break;
        case kDword: ar >> item.number; break;
        case kCount: item.number = DWORD(ar.ReadCount() & 0xFFFFFFFFu); break;
        default:
          item.object = NewContainer(op);
          item.object->Serialize(ar);
          break;
      }
    } catch (CException* e) {
      e->Delete();
      return false;
    }
    items->push_back(item);
  }
  return true;
}

std::vector<BYTE> StoreItems(const std::vector<Item>& items) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    for (const Item& item : items) {
      switch (item.op) {
        case kObject:
        case kTypedArray: ar << item.object; break;
        case kStringA: ar << item.a; break;
        case kStringW: ar << item.w; break;
        case kDword: ar << item.number; break;
        case kCount: ar.WriteCount(item.number); break;
        default: item.object->Serialize(ar); break;
      }
    }
    ar.Close();
  }
  ULONGLONG n = file.GetLength();
  BYTE* block = file.Detach();
  std::vector<BYTE> r(block, block + n);
  std::free(block);
  return r;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool tracked = (TrackEveryClass(), true);
  (void)tracked;
  // The first byte tells how many of the next bytes choose the items (at most 15); the archive's
  // data follow.
  size_t nOps = size ? data[0] % 16 : 0;
  if (size < 1 + nOps) return 0;
  std::vector<Op> ops;
  for (size_t i = 0; i < nOps; ++i) ops.push_back(Op(data[1 + i] % kOpCount));
  if (ops.empty()) ops.push_back(kObject);
  std::vector<BYTE> input(data + 1 + nOps, data + size);

  std::vector<Item> first, second, third;
  LoadItems(input, ops, &first);
  std::vector<Op> kept;
  for (const Item& item : first) kept.push_back(item.op);
  try {
    const std::vector<BYTE> once = StoreItems(first);
    if (!LoadItems(once, kept, &second)) Fail("stored items do not load");
    const std::vector<BYTE> twice = StoreItems(second);
    if (!LoadItems(twice, kept, &third)) Fail("stored items do not load the second time");
    if (StoreItems(third) != once) Fail("stored items come back different");
  } catch (CException* e) {
    e->Delete();
    Fail("storing what was loaded failed");
  }
  std::vector<CObject*> all(g_live.begin(), g_live.end());
  for (CObject* o : all) delete o;
  if (!g_live.empty()) Fail("objects left over");
  return 0;
}
