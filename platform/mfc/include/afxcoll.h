// The non-template collections of MFC, as instances of the collection templates. Lists and
// maps of plain pointers cannot be serialised (CNotSupportedException).
#pragma once

#include <afxtempl.h>

// Names concrete array, list and map types built from the CArray, CList and CMap templates, adding
// only the DECLARE_SERIAL runtime class data. The second template argument is the type in which
// elements are passed: strings are stored as CString but handed over as LPCSTR.
class CStringArray : public CArray<CString, LPCSTR> {
  DECLARE_SERIAL(CStringArray)
};
class CPtrArray : public CArray<void*, void*> {
  DECLARE_SERIAL(CPtrArray)
};
// Holds pointers to CObject, where CPtrArray holds untyped ones.
class CObArray : public CArray<CObject*, CObject*> {
  DECLARE_SERIAL(CObArray)
};
class CByteArray : public CArray<BYTE, BYTE> {
  DECLARE_SERIAL(CByteArray)
};
class CWordArray : public CArray<WORD, WORD> {
  DECLARE_SERIAL(CWordArray)
};
class CDWordArray : public CArray<DWORD, DWORD> {
  DECLARE_SERIAL(CDWordArray)
};
class CUIntArray : public CArray<UINT, UINT> {
  DECLARE_SERIAL(CUIntArray)
};
class CStringList : public CList<CString, LPCSTR> {
  DECLARE_SERIAL(CStringList)
};
class CPtrList : public CList<void*, void*> {
  DECLARE_SERIAL(CPtrList)
};
class CObList : public CList<CObject*, CObject*> {
  DECLARE_SERIAL(CObList)
};
// The arguments are key, key as passed, value and value as passed.
class CMapStringToPtr : public CMap<CString, LPCSTR, void*, void*> {
  DECLARE_SERIAL(CMapStringToPtr)
};
class CMapStringToString : public CMap<CString, LPCSTR, CString, LPCSTR> {
  DECLARE_SERIAL(CMapStringToString)
};
class CMapStringToOb : public CMap<CString, LPCSTR, CObject*, CObject*> {
  DECLARE_SERIAL(CMapStringToOb)
};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
  DECLARE_SERIAL(CMapPtrToPtr)
};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
  DECLARE_SERIAL(CMapWordToPtr)
};
