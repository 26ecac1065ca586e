// Counted tree nodes: a node owns its children and knows its parent without owning it.
#pragma once

#include <afx.h>

#include "core/refcount.h"

struct IZRTreeNode : IRefCount {
  // Appends the child (one reference) and returns its index; the parent link is the caller's.
  virtual int AddChild(SmartPtr<IZRTreeNode> child) = 0;
  // Before the index; the count appends. Other indexes throw CInvalidArgException.
  virtual void InsertChild(int index, SmartPtr<IZRTreeNode> child) = 0;
  // CInvalidArgException for an index out of range.
  virtual void RemoveChildAt(int index) = 0;
  virtual void RemoveAllChildren() = 0;
  virtual int GetChildCount() = 0;
  // No reference is taken; CInvalidArgException for an index out of range.
  virtual IZRTreeNode* GetChildAt(int index) = 0;
  virtual BOOL HasChildren() = 0;
  // Searched from the last child; -1 when not a child.
  virtual int IndexOfChild(IZRTreeNode* child) = 0;
  virtual int GetIndexInParent() = 0;
  // Computed once and cached: 0 for a node without parent at that time.
  virtual int GetLevel() = 0;
  virtual IZRTreeNode* GetParent() = 0;
  // Clears the parent links of this node and its whole subtree.
  virtual void ResetParents() = 0;
  virtual void SetData(INT32 data) = 0;
  virtual INT32 GetData() = 0;
  virtual ~IZRTreeNode() = default;
};

class CZRTreeNode : public CRefCountImpl<IZRTreeNode> {
 public:
  CZRTreeNode() = default;
  CZRTreeNode(const CZRTreeNode&) = delete;
  CZRTreeNode& operator=(const CZRTreeNode&) = delete;
  ~CZRTreeNode() override;

  int AddChild(SmartPtr<IZRTreeNode> child) override;
  void InsertChild(int index, SmartPtr<IZRTreeNode> child) override;
  void RemoveChildAt(int index) override;
  void RemoveAllChildren() override;
  int GetChildCount() override { return static_cast<int>(m_children.GetSize()); }
  IZRTreeNode* GetChildAt(int index) override;
  BOOL HasChildren() override { return GetChildCount() > 0; }
  int IndexOfChild(IZRTreeNode* child) override;
  int GetIndexInParent() override;
  int GetLevel() override;
  IZRTreeNode* GetParent() override { return m_pParent; }
  void ResetParents() override;
  void SetData(INT32 data) override { m_nData = data; }
  INT32 GetData() override { return m_nData; }

  // Stores the weak link to the parent.
  void SetParent(IZRTreeNode* parent) { m_pParent = parent; }

 protected:
  CArray<SmartPtr<IZRTreeNode>, const SmartPtr<IZRTreeNode>&> m_children;
  IZRTreeNode* m_pParent = nullptr;
  INT32 m_nLevel = -1;
  INT32 m_nData = 0;
};
