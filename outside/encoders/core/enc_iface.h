// One-line bodies of the configuration interfaces' operations over a Settings table.
#pragma once

// The class that expands these macros needs a settings_ pointer in scope and base interfaces
// declaring matching virtuals, as override demands. A value the table refuses comes back as
// E_INVALIDARG.
#define ZM_PUT(name, type, index) \
  STDMETHODIMP put_##name(type v) override { return settings_->Put(index, double(v)); }
#define ZM_PUT_BOOL(name, index) \
  STDMETHODIMP put_##name(VARIANT_BOOL v) override { return settings_->PutBool(index, v); }
// The stored double is cut toward zero, so 2.9 would read as 2.
#define ZM_GET_LONG(name, index) \
  STDMETHODIMP get_##name(LONG* v) override { return settings_->GetLong(index, v); }
#define ZM_GET_FLOAT(name, index) \
  STDMETHODIMP get_##name(float* v) override { return settings_->GetFloat(index, v); }
#define ZM_GET_DOUBLE(name, index) \
  STDMETHODIMP get_##name(double* v) override { return settings_->GetDouble(index, v); }
// A stored value other than 0 reads as VARIANT_TRUE.
#define ZM_GET_BOOL(name, index) \
  STDMETHODIMP get_##name(VARIANT_BOOL* v) override { return settings_->GetBool(index, v); }
// put_ and get_ of a LONG setting.
#define ZM_LONG(name, index) ZM_PUT(name, LONG, index) ZM_GET_LONG(name, index)
#define ZM_BOOL(name, index) ZM_PUT_BOOL(name, index) ZM_GET_BOOL(name, index)
