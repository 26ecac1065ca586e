/*
 * Keeps named values as VARIANTs, groups them in bags and stores both in archives. The typed
 * setters replace the value together with its type; the getters convert when the type differs and
 * throw when that fails. Whatever enters a bag, from a caller, a typed helper or an archive, goes
 * through Add, which replaces a property of the same name and then calls NotifyChanged; enumerated
 * items pass that on to their callback. Text folding and a hash for string map keys follow at the
 * end.
 */
#include "core/property.h"

#include <atomic>

#include "core/com_error.h"
#include "core/exception.h"
#include "core/variant_stream.h"
#include "storage/stream_block.h"
#include "text/message_catalogue.h"
#include "win32/text.h"

namespace {

// Releases the stream when the scope ends.
struct StreamRef {
  IStream* p = nullptr;
  ~StreamRef() {
    if (p) p->Release();
  }
};

std::atomic<unsigned> g_bagRenames{0};

}  // namespace

// ---- CZRProperty ----

CZRProperty::CZRProperty() { VariantInit(&m_value); }

CZRProperty::CZRProperty(LPCSTR name) {
  VariantInit(&m_value);
  SetName(name);
}

CZRProperty::~CZRProperty() { VariantClear(&m_value); }

void CZRProperty::SetName(LPCSTR name) {
  m_strName = name;
  m_strName.MakeLower();
  NameChanged();
}

unsigned CZRProperty::GetBagRenames() { return g_bagRenames.load(std::memory_order_relaxed); }

void CZRProperty::NameChanged() {
  // One counter serves the whole process and rises only for a property flagged as being in a bag.
  // Relaxed order suffices for the count itself but publishes no other data between threads.
  if (m_bInBag) g_bagRenames.fetch_add(1, std::memory_order_relaxed);
}

void CZRProperty::SetDouble(double value) {
  VariantClear(&m_value);
  m_value.vt = VT_R8;
  m_value.dblVal = value;
}

void CZRProperty::SetInt(INT32 value) {
  VariantClear(&m_value);
  m_value.vt = VT_INT;
  m_value.intVal = value;
}

void CZRProperty::SetString(LPCSTR value) {
  // Allocated before the old value is cleared: if AllocSysString throws, the property keeps what
  // it had.
  BSTR text = CString(value).AllocSysString();
  VariantClear(&m_value);
  m_value.vt = VT_BSTR;
  m_value.bstrVal = text;
}

void CZRProperty::ConvertedValue(VARTYPE vt, VARIANT& out) {
  // VariantChangeType needs an initialised target. On failure the exception leaves before the
  // getter assigns, so the caller's variable is unchanged; on success the getter owns the result
  // and has to clear it if it holds a string.
  VariantInit(&out);
  HRESULT hr = VariantChangeType(&out, &m_value, 0, vt);
  if (FAILED(hr)) _com_issue_error(hr);
}

void CZRProperty::GetDouble(double& value) {
  if (m_value.vt == VT_R8) {
    value = m_value.dblVal;
    return;
  }
  VARIANT v;
  ConvertedValue(VT_R8, v);
  value = v.dblVal;
}

void CZRProperty::GetInt(INT32& value) {
  if (m_value.vt == VT_INT) {
    value = m_value.intVal;
    return;
  }
  VARIANT v;
  ConvertedValue(VT_INT, v);
  value = v.intVal;
}

void CZRProperty::GetString(CString& value) {
  VARIANT v;
  ConvertedValue(VT_BSTR, v);
  CString text;
  // The explicit length keeps embedded null characters; a null BSTR counts as an empty string.
  if (v.bstrVal) text = CString(CStringW(v.bstrVal, static_cast<int>(SysStringLen(v.bstrVal))));
  VariantClear(&v);
  value = text;
}

void CZRProperty::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strName;
    StreamRef stream;
    stream.p = CreateMemoryStream();
    HRESULT hr = ZRWriteVariantToStream(stream.p, m_value);
    if (FAILED(hr)) throw CZRHRFailedException(hr);
    WriteStreamToArchive(ar, stream.p);
  } else {
    ar >> m_strName;
    // The archive fills m_strName directly, past SetName, so the rename has to be counted here.
    NameChanged();
    StreamRef stream;
    stream.p = ReadStreamFromArchive(ar);
    if (!stream.p) throw CZRException();
    if (FAILED(ZRReadVariantFromStream(stream.p, &m_value))) throw CZRException();
  }
}

// ---- CZRPropertyBag ----

CZRPropertyBag::~CZRPropertyBag() = default;

void CZRPropertyBag::RemoveAll() { m_properties.RemoveAll(); }

int CZRPropertyBag::GetCount() { return m_properties.GetCount(); }

SmartPtr<IZRProperty> CZRPropertyBag::GetAt(int index) {
  if (index < 0 || index >= GetCount()) throw CZRException(GetMessageText(124));
  return m_properties.At(index);
}

void CZRPropertyBag::Add(SmartPtr<IZRProperty> property) {
  if (property.IsNull()) throw CZRInvalidArgumentException();
  int existing = Find(property->GetName());
  // The replacement goes to the end, not to the old place: adding a new b to a, b, c gives a, c,
  // b. The by-value parameter keeps the property alive even when it is the very one being removed.
  if (existing >= 0) m_properties.RemoveAt(existing);
  m_properties.Append(property);
  NotifyChanged(property);
}

void CZRPropertyBag::RemoveAt(int index) { m_properties.RemoveAt(index); }

int CZRPropertyBag::Find(LPCSTR name) { return m_properties.Find(name); }

void CZRPropertyBag::NotifyChanged(SmartPtr<IZRProperty>) {}

void CZRPropertyBag::AddString(LPCSTR name, LPCSTR value) {
  SmartPtr<IZRProperty> property(new CZRProperty(name));
  property->SetString(value);
  Add(property);
}

void CZRPropertyBag::AddInt(LPCSTR name, INT32 value) {
  SmartPtr<IZRProperty> property(new CZRProperty(name));
  property->SetInt(value);
  Add(property);
}

void CZRPropertyBag::AddDouble(LPCSTR name, double value) {
  SmartPtr<IZRProperty> property(new CZRProperty(name));
  property->SetDouble(value);
  Add(property);
}

CString CZRPropertyBag::GetValueText(LPCSTR name) {
  CString text;
  int index = Find(name);
  if (index < 0) return text;
  SmartPtr<IZRProperty> property = m_properties.At(index);
  switch (property->GetType()) {
    case VT_BSTR:
      property->GetString(text);
      break;
    case VT_INT: {
      INT32 n = 0;
      property->GetInt(n);
      text.Format("%d", n);
      break;
    }
    case VT_R8: {
      double x = 0;
      property->GetDouble(x);
      text.Format("%.1f", x);
      break;
    }
    // An empty value, or a type the setters do not produce such as VT_I4, gives the same empty
    // text as an unknown name.
    default:
      break;
  }
  return text;
}

void CZRPropertyBag::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    INT32 count = GetCount();
    ar << count;
    m_properties.ForEach([&](const SmartPtr<IZRProperty>& property) {
      // The properties of a bag are CZRProperty objects or derive from them.
      IZRSerializable* stored = dynamic_cast<IZRSerializable*>(property.Get());
      if (!stored) throw CZRInternalException();
      stored->Serialize(ar);
    });
  } else {
    RemoveAll();
    INT32 count = 0;
    ar >> count;
    for (INT32 i = 0; i < count; ++i) {
      SmartPtr<CZRProperty> property(new CZRProperty);
      property->Serialize(ar);
      // Because of Add, a name repeated in the archive leaves just its last property, and
      // NotifyChanged runs for each one loaded. If a later property fails to load, the earlier
      // ones stay in the bag.
      Add(SmartPtr<IZRProperty>(property));
    }
  }
}

// ---- CZREnumeratedItemPropertiesFormats ----

CZREnumeratedItemPropertiesFormats::~CZREnumeratedItemPropertiesFormats() = default;

INT32 CZREnumeratedItemPropertiesFormats::GetFormat(LPCSTR name) {
  int index = Find(name);
  if (index < 0) return 0;
  INT32 format = 0;
  m_properties.At(index)->GetInt(format);
  return format;
}

// ---- CZRCustomListItem ----

void CZRCustomListItem::NotifyOwner() {
  if (m_pOwner) m_pOwner->OnCustomItemChanged(SmartPtr<IZRCustomListItem>(this));
}

// ---- CZREnumeratedItem ----

CZREnumeratedItem::CZREnumeratedItem() : m_formats(new CZREnumeratedItemPropertiesFormats) {}

CZREnumeratedItem::~CZREnumeratedItem() {
  m_formats.Reset();
  RemoveAll();
}

void CZREnumeratedItem::NotifyChanged(SmartPtr<IZRProperty>) {
  if (m_pCallback) m_pCallback->OnItemChanged(SmartPtr<IZREnumeratedItem>(this));
}

void CZREnumeratedItem::SetSelected(BOOL selected) {
  INT32 flag = selected ? 1 : 0;
  // Both sides are reduced to 0 or 1, so passing 5 for an item already selected is no change and
  // makes no callback.
  if (flag == (m_bSelected ? 1 : 0)) return;
  m_bSelected = flag;
  if (m_pCallback) m_pCallback->OnItemSelectionChanged(SmartPtr<IZREnumeratedItem>(this));
}

SmartPtr<CZREnumeratedItemPropertiesFormats> CZREnumeratedItem::GetPropertiesFormats() {
  if (m_formats.IsNull()) throw CZRNoInterfaceException("Enumerated item - properties format");
  return m_formats;
}

// ---- CZRStringMapKey ----

std::u32string ZRFoldText(LPCSTR text) {
  std::u32string folded;
  if (!text) return folded;
  // Decoded as the comparison decodes (an invalid byte is U+FFFD), then folded per code point.
  std::u16string wide = win32::Utf8ToUtf16(text);
  folded.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    // Joins a surrogate pair: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    folded.push_back(win32::ToLowerChar(win32::ToUpperChar(c)));
  }
  return folded;
}

UINT ZRStringMapKeyHash(const CZRStringMapKey& key) {
  CString lower(key.m_strKey);
  lower.MakeLower();
  // Only the lower-cased length counts, divided by 16: lengths 0 to 15 hash to 0, a length of 20
  // to 1. Telling such keys apart is left to the key comparison.
  return static_cast<UINT>(lower.GetLength()) >> 4;
}
