/*
 * Holds children by counted references in an array, while the parent link is a plain pointer that
 * adding or inserting a child does not set. Questions about index and level go up through that
 * pointer; ResetParents goes down through the array.
 */
#include "core/tree_node.h"

CZRTreeNode::~CZRTreeNode() { RemoveAllChildren(); }

int CZRTreeNode::AddChild(SmartPtr<IZRTreeNode> child) {
  if (child.IsNull()) AfxThrowInvalidArgException();
  return static_cast<int>(m_children.Add(child));
}

void CZRTreeNode::InsertChild(int index, SmartPtr<IZRTreeNode> child) {
  // Beyond the end the array would be padded with empty children.
  if (child.IsNull() || index < 0 || index > GetChildCount()) AfxThrowInvalidArgException();
  m_children.InsertAt(index, child);
}

void CZRTreeNode::RemoveChildAt(int index) { m_children.RemoveAt(index); }

void CZRTreeNode::RemoveAllChildren() { m_children.RemoveAll(); }

IZRTreeNode* CZRTreeNode::GetChildAt(int index) { return m_children.GetAt(index).Get(); }

int CZRTreeNode::IndexOfChild(IZRTreeNode* child) {
  for (int i = GetChildCount(); i-- > 0;)
    if (m_children[i].Get() == child) return i;
  return -1;
}

int CZRTreeNode::GetIndexInParent() { return m_pParent ? m_pParent->IndexOfChild(this) : -1; }

int CZRTreeNode::GetLevel() {
  // The recursion also fills the cache of the ancestors it passes. Parents have to be linked
  // before the first call, since a later SetParent leaves the cached level unchanged.
  if (m_nLevel == -1) m_nLevel = m_pParent ? m_pParent->GetLevel() + 1 : 0;
  return m_nLevel;
}

void CZRTreeNode::ResetParents() {
  m_pParent = nullptr;
  for (int i = GetChildCount(); i-- > 0;) m_children[i]->ResetParents();
}
