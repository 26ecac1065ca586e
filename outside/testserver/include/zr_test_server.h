// The automated-test server: an object in the running object table that hands an application
// its test definition (source files, test type, variant, output folder) and collects the
// results of the cases the application runs. Applications call the methods by position, so the
// order of every method below is part of the contract.
//
// This module stands in for the makers' test server: ZRTestServerStart makes a server and
// registers it under an item moniker ("!" + the name), the operator side fills definitions and
// reads results through the methods the applications never call.
#pragma once

#include <ole2.h>

struct IZRTestDefinition;
struct IZRTestResults;

ZR_INTERFACE(IZRTestDefinition, "7A1C5E20-5B43-4D6B-9E0B-3C2F1D4A6B71") : public IUnknown {
  // Operator side.
  STDMETHOD(GetName)(BSTR * name) PURE;
  STDMETHOD(SetName)(BSTR name) PURE;
  STDMETHOD(SetOutputFolder)(BSTR folder) PURE;
  STDMETHOD(ClearFiles)() PURE;
  // Application side, with operator methods between.
  STDMETHOD(GetFileCount)(LONG * count) PURE;
  STDMETHOD(AddFile)(BSTR path) PURE;
  STDMETHOD(GetFile)(LONG index, BSTR * path) PURE;
  STDMETHOD(GetTestType)(LONG * type) PURE;
  STDMETHOD(SetTestType)(LONG type) PURE;
  STDMETHOD(GetTestVariant)(LONG * variant) PURE;
  STDMETHOD(SetTestVariant)(LONG variant) PURE;
  STDMETHOD(GetOutputFolder)(BSTR * folder) PURE;
};

ZR_INTERFACE(IZRTestResults, "7A1C5E21-5B43-4D6B-9E0B-3C2F1D4A6B71") : public IUnknown {
  // Operator side.
  STDMETHOD(Reset)() PURE;
  STDMETHOD(GetCaseCount)(LONG * count) PURE;
  STDMETHOD(GetRunLog)(BSTR * log) PURE;
  STDMETHOD(RequestAbort)(VARIANT_BOOL abort) PURE;
  // Application side, with operator methods between.
  STDMETHOD(SetCaseCount)(LONG count) PURE;
  STDMETHOD(GetCaseState)(LONG index, LONG * state) PURE;  // 0 none, 1 started, 2 succeeded, 3 failed
  STDMETHOD(CaseStarted)(LONG index) PURE;
  STDMETHOD(CaseProgress)(LONG index, LONG percent) PURE;
  STDMETHOD(GetCaseProgress)(LONG index, LONG * percent) PURE;
  STDMETHOD(CaseSucceeded)(LONG index) PURE;
  STDMETHOD(CaseFailed)(LONG index, BSTR text) PURE;
  STDMETHOD(GetCaseError)(LONG index, BSTR * text) PURE;
  STDMETHOD(SetCaseProperty)(LONG index, BSTR name, VARIANT value) PURE;
  STDMETHOD(GetCaseProperty)(LONG index, BSTR name, VARIANT * value) PURE;
  // How often the application asked IsAbortRequested.
  STDMETHOD(GetAbortCheckCount)(LONG * count) PURE;
  STDMETHOD(GetAbortValue)(LONG * value) PURE;
  STDMETHOD(SetProgressFailure)(HRESULT hr) PURE;
  STDMETHOD(SetAbortCheckFailure)(HRESULT hr) PURE;
  STDMETHOD(AbortRun)(LONG value) PURE;
  STDMETHOD(IsAbortRequested)(VARIANT_BOOL * abort) PURE;
};

ZR_INTERFACE(IZRTestServer, "23D70F45-D115-4C00-8C32-B22139C01976") : public IUnknown {
  // Operator side.
  STDMETHOD(GetServerName)(BSTR * name) PURE;
  STDMETHOD(GetApplicationCount)(LONG * count) PURE;
  STDMETHOD(GetApplication)(LONG index, BSTR * path) PURE;
  STDMETHOD(RemoveApplication)(BSTR path) PURE;
  // Makes (or gives) the definition and the results of an application path; an empty path
  // stands for any application.
  STDMETHOD(OpenDefinition)(BSTR path, IZRTestDefinition * *definition) PURE;
  STDMETHOD(OpenResults)(BSTR path, IZRTestResults * *results) PURE;
  // Failures the next application calls get (S_OK: none).
  STDMETHOD(SetDefinitionFailure)(HRESULT hr) PURE;
  STDMETHOD(SetResultsFailure)(HRESULT hr) PURE;
  // Application side.
  STDMETHOD(GetTestDefinition)(BSTR applicationPath, IZRTestDefinition * *definition) PURE;
  STDMETHOD(GetTestResults)(BSTR applicationPath, IZRTestResults * *results) PURE;
};

extern "C" {
// Makes a server, registers it in the running object table under "!" + name and hands out a
// reference and the registration's cookie.
HRESULT ZRTestServerStart(LPCOLESTR name, IZRTestServer** server, DWORD* cookie);
// Revokes the registration.
HRESULT ZRTestServerStop(DWORD cookie);
}
