// Notification messages: a message number and, for some kinds, a payload. Message numbers are
// global int variables that take a fresh number from NextMessageId while the program starts:
//
//   int ZRMSG_MY_EVENT = NextMessageId();
//
// Numbers are unique within one run only; they are never stored.
#pragma once

#include <afx.h>

#include "core/refcount.h"

// Hands out the process-wide message numbers: the counter starts at 0.
int NextMessageId();

struct IMessage : IQueryGuid, IRefCount {
  virtual bool QueryGuid(REFGUID guid, void** ppv) override = 0;
  virtual int GetId() = 0;
  // Carried by every message and done by none.
  virtual void Reserved(void* p) = 0;
  virtual ~IMessage() = default;
  virtual void SetId(int id) = 0;
};

// A plain message. Senders normally build it on the stack for one Notify.
class CZRMessage : public CRefCountImpl<IMessage> {
 public:
  explicit CZRMessage(int id) : m_nId(id) {}

  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }
  int GetId() override { return m_nId; }
  void Reserved(void*) override {}
  void SetId(int id) override { m_nId = id; }

 protected:
  INT32 m_nId;
};

// Collection and model notifications; the message number defines what the parameters mean.
class CZRGeneralMessage : public CZRMessage {
 public:
  CZRGeneralMessage(int id, INT32 param1, LONG_PTR param2, INT32 param3)
      : CZRMessage(id), Param1(param1), Param2(param2), Param3(param3) {}

  INT32 Param1;
  LONG_PTR Param2;  // an object pointer, an index, a state code or a text pointer
  INT32 Param3;
};

class CZRProgressMessage : public CZRMessage {
 public:
  CZRProgressMessage(int id, INT32 progress) : CZRMessage(id), Progress(progress) {}

  INT32 Progress;
};

class CZRErrorMessage : public CZRMessage {
 public:
  // A null text gives an empty one.
  CZRErrorMessage(int id, INT32 code, LPCSTR text) : CZRMessage(id), Code(code), Text(text ? text : "") {}

  INT32 Code;
  CString Text;
};

class CZRJobModelProgressMessage : public CZRMessage {
 public:
  CZRJobModelProgressMessage(int id, INT32 progress) : CZRMessage(id), Progress(progress) {}

  INT32 Progress;
};

class CZRJobModelNoteMessage : public CZRMessage {
 public:
  CZRJobModelNoteMessage(int id, LPCSTR note) : CZRMessage(id), Note(note ? note : "") {}

  CString Note;
};
