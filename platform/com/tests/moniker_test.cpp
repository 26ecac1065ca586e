/*
 * Checks item and file monikers, bind contexts and the running object table, which connects a
 * moniker to a live object. Monikers are created, registered with an object, and then used to
 * find, bind and enumerate it until the registration is revoked. A stack object with a readable
 * reference count shows who holds references at each step. The table belongs to the whole process,
 * so each test must revoke what it registers, or the exact name lists expected elsewhere would no
 * longer match.
 */
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// An object whose reference count the tests can read.
class Counted final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Only counts and never deletes, because the tests keep these objects on the stack.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  // Starts at 1 for the test's own reference, so a reading of 2 means that one other party holds
  // the object.
  std::atomic<ULONG> refs{1};
};

// Owns one COM reference and releases it at the end of the scope, which also covers the early
// return of a failed ASSERT.
template <class T>
struct Ptr {
  T* p = nullptr;
  ~Ptr() {
    if (p) p->Release();
  }
  // Gives the address for an output parameter. It does not release a pointer already held, so call
  // it on an empty Ptr.
  T** put() { return &p; }
  T* operator->() const { return p; }
  // Lets a Ptr be passed where an interface pointer is expected; no reference is added.
  operator T*() const { return p; }
};

// Uses a bind context of its own, so callers need only the moniker. A null name becomes an empty
// string, and the returned text is copied before it is freed.
std::u16string DisplayName(IMoniker* mk) {
  Ptr<IBindCtx> bc;
  EXPECT_EQ(S_OK, CreateBindCtx(0, bc.put()));
  LPOLESTR name = nullptr;
  EXPECT_EQ(S_OK, mk->GetDisplayName(bc, nullptr, &name));
  std::u16string s = name ? name : u"";
  CoTaskMemFree(name);
  return s;
}

// Lists the display names in the order the table enumerates them.
std::vector<std::u16string> RunningNames() {
  Ptr<IRunningObjectTable> rot;
  EXPECT_EQ(S_OK, GetRunningObjectTable(0, rot.put()));
  Ptr<IEnumMoniker> en;
  EXPECT_EQ(S_OK, rot->EnumRunning(en.put()));
  std::vector<std::u16string> names;
  IMoniker* mk = nullptr;
  // The fetched count may be null because just one element is requested. Any result other than
  // S_OK ends the loop.
  while (en->Next(1, &mk, nullptr) == S_OK) {
    names.push_back(DisplayName(mk));
    // The enumerator hands over a reference with each moniker.
    mk->Release();
  }
  return names;
}

TEST(MonikerTest, DisplayNamesEqualityAndHash) {
  struct Case {
    bool file;
    const char16_t* delim;
    const char16_t* name;
    const char16_t* display;
    DWORD mksys;
  };
  // The delimiter of an item moniker is put before its name: "!" and "Item" would display as
  // "!Item", while a null delimiter adds nothing.
  const Case cases[] = {
      {false, u"!", u"FilterGraph 0000abcd pid 00000042", u"!FilterGraph 0000abcd pid 00000042", MKSYS_ITEMMONIKER},
      {false, nullptr, u"Item", u"Item", MKSYS_ITEMMONIKER},
      {true, nullptr, u"/tmp/clip one.avi", u"/tmp/clip one.avi", MKSYS_FILEMONIKER},
  };
  for (const Case& c : cases) {
    Ptr<IMoniker> mk;
    ASSERT_EQ(S_OK, c.file ? CreateFileMoniker(c.name, mk.put()) : CreateItemMoniker(c.delim, c.name, mk.put()));
    EXPECT_EQ(std::u16string(c.display), DisplayName(mk));
    DWORD sys = 0;
    EXPECT_EQ(S_OK, mk->IsSystemMoniker(&sys));
    EXPECT_EQ(c.mksys, sys);
  }

  // Items compare and hash without regard to case; paths exactly; kinds never match.
  Ptr<IMoniker> a, b, c, f1, f2, f3;
  ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"Graph", a.put()));
  ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"GRAPH", b.put()));
  ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"Other", c.put()));
  ASSERT_EQ(S_OK, CreateFileMoniker(u"/x/Graph", f1.put()));
  ASSERT_EQ(S_OK, CreateFileMoniker(u"/x/Graph", f2.put()));
  ASSERT_EQ(S_OK, CreateFileMoniker(u"/x/graph", f3.put()));
  EXPECT_EQ(S_OK, a->IsEqual(b));
  EXPECT_EQ(S_FALSE, a->IsEqual(c));
  EXPECT_EQ(S_OK, f1->IsEqual(f2));
  EXPECT_EQ(S_FALSE, f1->IsEqual(f3));
  Ptr<IMoniker> itemGraph;
  // This item displays the same text as f1, so only the kind of moniker can make the comparison
  // fail.
  ASSERT_EQ(S_OK, CreateItemMoniker(nullptr, u"/x/Graph", itemGraph.put()));
  EXPECT_EQ(S_FALSE, f1->IsEqual(itemGraph));
  DWORD ha = 0, hb = 0, hc = 0;
  a->Hash(&ha);
  b->Hash(&hb);
  c->Hash(&hc);
  // Equal monikers must have equal hashes, or a table that compares hashes first would miss them.
  // Different names may collide in general; these two do not.
  EXPECT_EQ(ha, hb);
  EXPECT_NE(ha, hc);

  IMoniker* none = nullptr;
  EXPECT_EQ(E_INVALIDARG, CreateItemMoniker(u"!", nullptr, &none));
  // The pointer must remain null after a failure.
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_POINTER, CreateFileMoniker(u"/x", nullptr));
}

TEST(BindCtxTest, OptionsAndParameters) {
  Ptr<IBindCtx> bc;
  ASSERT_EQ(S_OK, CreateBindCtx(0, bc.put()));
  IBindCtx* none = nullptr;
  // The argument is reserved and must be zero.
  EXPECT_EQ(E_INVALIDARG, CreateBindCtx(1, &none));
  EXPECT_EQ(nullptr, none);
  BIND_OPTS2 opts{};
  // The caller states the size of its structure, which tells the context how many fields it may
  // fill. Here the larger BIND_OPTS2 is passed through the base type.
  opts.cbStruct = sizeof(opts);
  ASSERT_EQ(S_OK, bc->GetBindOptions(reinterpret_cast<BIND_OPTS*>(&opts)));
  EXPECT_EQ(DWORD(BIND_MAYBOTHERUSER), opts.grfFlags);
  EXPECT_EQ(DWORD(STGM_READWRITE), opts.grfMode);
  // The fields are size, flags, access mode and deadline, in that order.
  BIND_OPTS set{sizeof(BIND_OPTS), BIND_JUSTTESTEXISTENCE, STGM_READ, 1234};
  ASSERT_EQ(S_OK, bc->SetBindOptions(&set));
  BIND_OPTS got{sizeof(BIND_OPTS), 0, 0, 0};
  ASSERT_EQ(S_OK, bc->GetBindOptions(&got));
  EXPECT_EQ(DWORD(BIND_JUSTTESTEXISTENCE), got.grfFlags);
  EXPECT_EQ(1234u, got.dwTickCountDeadline);

  Counted obj;
  // An array is used because the parameter is a pointer to non-const characters, to which a
  // literal does not convert.
  OLECHAR key[] = u"Key";
  ASSERT_EQ(S_OK, bc->RegisterObjectParam(key, &obj));
  // One reference belongs to the test and one to the context.
  EXPECT_EQ(2u, obj.refs.load());
  IUnknown* back = nullptr;
  ASSERT_EQ(S_OK, bc->GetObjectParam(key, &back));
  EXPECT_EQ(&obj, back);
  back->Release();
  EXPECT_EQ(S_OK, bc->RevokeObjectParam(key));
  // back->Release() returned the reference from GetObjectParam, and revoking the key dropped the
  // context's own.
  EXPECT_EQ(1u, obj.refs.load());
  EXPECT_EQ(E_FAIL, bc->GetObjectParam(key, &back));

  // The bind context's table is the process's.
  Ptr<IRunningObjectTable> r1, r2;
  ASSERT_EQ(S_OK, bc->GetRunningObjectTable(r1.put()));
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, r2.put()));
  // Compares the raw interface pointers: both calls must return the very same table object.
  EXPECT_EQ(r1.p, r2.p);
}

TEST(RunningObjectTableTest, RegisterLookUpEnumerateRevoke) {
  Ptr<IRunningObjectTable> rot;
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, rot.put()));
  Counted graph, doc;
  Ptr<IMoniker> item, file, lookup, absent;
  ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"FilterGraph 1 pid 2", item.put()));
  ASSERT_EQ(S_OK, CreateFileMoniker(u"/data/doc.bin", file.put()));
  // A separate moniker that differs from item in case alone, so finding it proves that the table
  // compares monikers by equality and not by address.
  ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"filtergraph 1 PID 2", lookup.put()));
  ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"Nothing", absent.put()));

  DWORD c1 = 0, c2 = 0;
  // graph is registered with a strong reference and doc, on the next line, with a weak one.
  ASSERT_EQ(S_OK, rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, &graph, item, &c1));
  ASSERT_EQ(S_OK, rot->Register(0, &doc, file, &c2));
  EXPECT_NE(0u, c1);
  EXPECT_NE(c1, c2);

  EXPECT_EQ(S_OK, rot->IsRunning(lookup));
  EXPECT_EQ(S_FALSE, rot->IsRunning(absent));
  IUnknown* got = nullptr;
  ASSERT_EQ(S_OK, rot->GetObject(lookup, &got));
  EXPECT_EQ(&graph, got);
  got->Release();
  EXPECT_EQ(MK_E_UNAVAILABLE, rot->GetObject(absent, &got));
  // got still held the address of graph from the lookup before, so this shows that a failed lookup
  // clears it.
  EXPECT_EQ(nullptr, got);

  std::vector<std::u16string> names = RunningNames();
  // The order is that of registration, and nothing else may be registered in the process at this
  // point.
  EXPECT_EQ((std::vector<std::u16string>{u"!FilterGraph 1 pid 2", u"/data/doc.bin"}), names);

  // Binding a moniker reaches the registered object through the table.
  Ptr<IBindCtx> bc;
  ASSERT_EQ(S_OK, CreateBindCtx(0, bc.put()));
  IUnknown* bound = nullptr;
  ASSERT_EQ(S_OK, file->BindToObject(bc, nullptr, IID_IUnknown, reinterpret_cast<void**>(&bound)));
  EXPECT_EQ(&doc, bound);
  bound->Release();
  EXPECT_EQ(S_OK, bc->ReleaseBoundObjects());
  EXPECT_EQ(MK_E_UNAVAILABLE, absent->BindToObject(bc, nullptr, IID_IUnknown, reinterpret_cast<void**>(&bound)));
  EXPECT_EQ(S_OK, item->IsRunning(bc, nullptr, nullptr));
  EXPECT_EQ(S_FALSE, absent->IsRunning(bc, nullptr, nullptr));

  // Times of change: none until noted.
  FILETIME t{};
  EXPECT_EQ(MK_E_UNAVAILABLE, rot->GetTimeOfLastChange(item, &t));
  FILETIME noted{0x89ABCDEF, 0x01234567};
  EXPECT_EQ(S_OK, rot->NoteChangeTime(c1, &noted));
  // The time was noted by cookie but is read through the equal moniker, so both lead to the same
  // entry.
  EXPECT_EQ(S_OK, rot->GetTimeOfLastChange(lookup, &t));
  EXPECT_EQ(noted.dwLowDateTime, t.dwLowDateTime);
  EXPECT_EQ(noted.dwHighDateTime, t.dwHighDateTime);
  // A cookie that was not handed out is refused.
  EXPECT_EQ(E_INVALIDARG, rot->NoteChangeTime(0xFFFFFFF0u, &noted));

  // A second registration under an equal name is kept and reported.
  DWORD c3 = 0;
  // This is a success code other than S_OK: the entry exists, has its own cookie c3 and must be
  // revoked too.
  EXPECT_EQ(MK_S_MONIKERALREADYREGISTERED, rot->Register(0, &doc, lookup, &c3));

  EXPECT_EQ(S_OK, rot->Revoke(c1));
  // A cookie is good for one revocation.
  EXPECT_EQ(E_INVALIDARG, rot->Revoke(c1));
  ASSERT_EQ(S_OK, rot->GetObject(item, &got));  // still there under the second registration
  // With the first entry gone, the same name now leads to doc, the object of the second
  // registration, instead of graph.
  EXPECT_EQ(&doc, got);
  got->Release();
  EXPECT_EQ(S_OK, rot->Revoke(c3));
  EXPECT_EQ(S_OK, rot->Revoke(c2));
  EXPECT_EQ(S_FALSE, rot->IsRunning(item));
  EXPECT_TRUE(RunningNames().empty());
  // The strong reference on graph was dropped by Revoke, and every lookup of either object was
  // paired with a Release.
  EXPECT_EQ(1u, graph.refs.load());
  EXPECT_EQ(1u, doc.refs.load());

  EXPECT_EQ(E_INVALIDARG, rot->Register(0, nullptr, item, &c1));
  // Flag bits that the table does not know are rejected, not ignored.
  EXPECT_EQ(E_INVALIDARG, rot->Register(0x100, &doc, item, &c1));
}

TEST(RunningObjectTableTest, KeepAliveHoldsAReferenceWeakDoesNot) {
  Ptr<IRunningObjectTable> rot;
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, rot.put()));
  struct Case {
    DWORD flags;
    ULONG refsWhileRegistered;
  };
  const Case cases[] = {{ROTFLAGS_REGISTRATIONKEEPSALIVE, 2}, {ROTFLAGS_REGISTRATIONKEEPSALIVE | ROTFLAGS_ALLOWANYCLIENT, 2},
                        {0, 1}, {ROTFLAGS_ALLOWANYCLIENT, 1}};
  // Only the keep-alive flag changes the count: 2 with it and 1 without it, whether or not any
  // client is allowed.
  for (const Case& c : cases) {
    Counted obj;
    Ptr<IMoniker> mk;
    ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"Held", mk.put()));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, rot->Register(c.flags, &obj, mk, &cookie));
    EXPECT_EQ(c.refsWhileRegistered, obj.refs.load()) << c.flags;
    EXPECT_EQ(S_OK, rot->Revoke(cookie));
    // Revoking gives back just what registering took, so a weak entry must not lower the count to
    // 0.
    EXPECT_EQ(1u, obj.refs.load()) << c.flags;
  }
}

TEST(RunningObjectTableTest, EnumeratorIsASnapshot) {
  Ptr<IRunningObjectTable> rot;
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, rot.put()));
  Counted obj;
  Ptr<IMoniker> a, b;
  ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"A", a.put()));
  ASSERT_EQ(S_OK, CreateItemMoniker(u"!", u"B", b.put()));
  DWORD ca = 0, cb = 0;
  ASSERT_EQ(S_OK, rot->Register(0, &obj, a, &ca));
  Ptr<IEnumMoniker> en;
  ASSERT_EQ(S_OK, rot->EnumRunning(en.put()));
  ASSERT_EQ(S_OK, rot->Register(0, &obj, b, &cb));
  // By now the live table holds only B, while the enumerator was created when it held only A.
  ASSERT_EQ(S_OK, rot->Revoke(ca));

  IMoniker* got[2] = {};
  ULONG n = 0;
  // Two were requested and one exists, so the result is S_FALSE and n gives the number of valid
  // entries in got.
  EXPECT_EQ(S_FALSE, en->Next(2, got, &n));
  ASSERT_EQ(1u, n);
  EXPECT_EQ(u"!A", DisplayName(got[0]));
  got[0]->Release();
  Ptr<IEnumMoniker> clone;
  // The enumerator is rewound before cloning, because a clone takes over the current position.
  // Skip(1) then passes the only element, and the following Next finds nothing.
  EXPECT_EQ(S_OK, en->Reset());
  ASSERT_EQ(S_OK, en->Clone(clone.put()));
  EXPECT_EQ(S_OK, clone->Skip(1));
  EXPECT_EQ(S_FALSE, clone->Next(1, got, &n));
  EXPECT_EQ(0u, n);
  // The entry for A was revoked earlier, so this leaves the shared table without entries from this
  // test.
  EXPECT_EQ(S_OK, rot->Revoke(cb));
}

}  // namespace
