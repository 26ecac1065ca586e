/*
 * Checks CZRTreeNode: its child list, levels, positions and who keeps whom alive. A parent holds
 * references to its children, while the pointer back to the parent is weak and is set by a
 * separate SetParent call, so linking a node takes two steps. CountedNode keeps a global tally of
 * live nodes, which the lifetime tests set to zero first and compare after the tree is gone.
 */
#include "core/tree_node.h"

#include <gtest/gtest.h>

#include "archive_util.h"
#include "core/subject.h"

namespace {

// A node that is also a subject-observer, as the DVD structure's nodes are.
typedef CRefCountImpl2<CZRTreeNode, CZRSubjectObserver> ObservableNode;

// Counts the nodes alive.
int g_alive = 0;
// Nodes are released through CZRTreeNode pointers, so the tally falls only because the destructor
// is virtual.
class CountedNode : public CZRTreeNode {
 public:
  CountedNode() { ++g_alive; }
  ~CountedNode() override { --g_alive; }
};

// Adds a new child to the parent and links it.
SmartPtr<CZRTreeNode> AddLinked(CZRTreeNode* parent) {
  SmartPtr<CZRTreeNode> child(new CountedNode);
  // AddChild alone leaves the child's parent pointer unset, so SetParent has to follow. The parent
  // now holds its own reference, and callers may drop the returned one.
  parent->AddChild(child);
  child->SetParent(parent);
  return child;
}

TEST(TreeNodeTest, NewNode) {
  SmartPtr<CZRTreeNode> n(new CZRTreeNode);
  EXPECT_EQ(n->GetChildCount(), 0);
  EXPECT_FALSE(n->HasChildren());
  EXPECT_EQ(n->GetParent(), nullptr);
  EXPECT_EQ(n->GetData(), 0);
  EXPECT_EQ(n->GetIndexInParent(), -1);
  n->SetData(42);
  EXPECT_EQ(n->GetData(), 42);
}

TEST(TreeNodeTest, LevelsAndIndexes) {
  SmartPtr<CZRTreeNode> root(new CountedNode);
  auto a = AddLinked(root);
  auto b = AddLinked(root);
  auto c = AddLinked(root);
  auto grandchild = AddLinked(b);
  EXPECT_EQ(root->GetLevel(), 0);
  EXPECT_EQ(a->GetLevel(), 1);
  EXPECT_EQ(grandchild->GetLevel(), 2);
  EXPECT_EQ(c->GetIndexInParent(), 2);
  EXPECT_EQ(grandchild->GetIndexInParent(), 0);
  EXPECT_EQ(root->GetIndexInParent(), -1);
  EXPECT_EQ(root->GetChildAt(1), b.Get());
  EXPECT_EQ(grandchild->GetParent(), b.Get());
  EXPECT_TRUE(root->HasChildren());
}

TEST(TreeNodeTest, LevelIsCachedAtFirstAsking) {
  SmartPtr<CZRTreeNode> root(new CZRTreeNode);
  SmartPtr<CZRTreeNode> child(new CZRTreeNode);
  root->AddChild(child);
  // Asking this early fixes the level at 0 for good. The position is not cached and is right after
  // the link, so link a node before asking for its level.
  EXPECT_EQ(child->GetLevel(), 0);  // not linked yet
  child->SetParent(root);
  EXPECT_EQ(child->GetLevel(), 0);
  EXPECT_EQ(child->GetIndexInParent(), 0);
}

TEST(TreeNodeTest, IndexOfChildFindsTheLaterPosition) {
  SmartPtr<CZRTreeNode> root(new CZRTreeNode);
  SmartPtr<CZRTreeNode> twice(new CZRTreeNode);
  SmartPtr<CZRTreeNode> other(new CZRTreeNode);
  root->AddChild(twice);
  root->AddChild(other);
  // AddChild returns the new position. The same node now stands at 0 and 2, and IndexOfChild
  // reports the later one.
  EXPECT_EQ(root->AddChild(twice), 2);
  EXPECT_EQ(root->IndexOfChild(twice), 2);
  EXPECT_EQ(root->IndexOfChild(root), -1);
}

TEST(TreeNodeTest, InsertAndRemove) {
  SmartPtr<CZRTreeNode> root(new CZRTreeNode);
  SmartPtr<CZRTreeNode> a(new CZRTreeNode), b(new CZRTreeNode), c(new CZRTreeNode);
  root->InsertChild(0, a);
  root->InsertChild(1, c);  // the count appends
  // Goes in before c: the list turns from a, c into a, b, c.
  root->InsertChild(1, b);
  EXPECT_EQ(root->IndexOfChild(a), 0);
  EXPECT_EQ(root->IndexOfChild(b), 1);
  EXPECT_EQ(root->IndexOfChild(c), 2);
  EXPECT_TRUE(fwtest::ThrowsMfc<CInvalidArgException>([&] { root->InsertChild(5, a); }));
  EXPECT_TRUE(fwtest::ThrowsMfc<CInvalidArgException>([&] { root->InsertChild(-1, a); }));
  // The two refused inserts left the list as it was.
  EXPECT_EQ(root->GetChildCount(), 3);
  root->RemoveChildAt(1);
  EXPECT_EQ(root->IndexOfChild(b), -1);
  // AddRef returns the new count, so 2 shows that RemoveChildAt gave up the tree's reference.
  EXPECT_EQ(b->AddRef(), 2);  // only the test's reference and this one
  b->Release();
  // Two children remain, so 2 is just past the end. InsertChild would take that index, but reading
  // and removing do not.
  for (int bad : {-1, 2, 3}) {
    EXPECT_TRUE(fwtest::ThrowsMfc<CInvalidArgException>([&] { root->RemoveChildAt(bad); })) << bad;
    EXPECT_TRUE(fwtest::ThrowsMfc<CInvalidArgException>([&] { root->GetChildAt(bad); })) << bad;
  }
  root->RemoveAllChildren();
  EXPECT_FALSE(root->HasChildren());
}

TEST(TreeNodeTest, ChildrenAreOwnedAndParentsWeak) {
  g_alive = 0;
  {
    SmartPtr<CZRTreeNode> root(new CountedNode);
    auto a = AddLinked(root);
    AddLinked(a);
    AddLinked(root);
    EXPECT_EQ(g_alive, 4);
  }
  // Had children held counted references to their parents, the nodes would keep each other alive
  // and the tally would stay above 0.
  EXPECT_EQ(g_alive, 0);
}

TEST(TreeNodeTest, ResetParentsClearsTheWholeTree) {
  g_alive = 0;
  SmartPtr<CZRTreeNode> chapter;
  {
    SmartPtr<CZRTreeNode> root(new CountedNode);
    auto title1 = AddLinked(root);
    auto title2 = AddLinked(root);
    chapter = AddLinked(title2);
    AddLinked(title1);
    // Called on the root alone, it has to reach the grandchildren too. The child lists stay, as
    // GetChildAt below shows, yet GetIndexInParent gives -1 because it starts from the parent
    // pointer.
    root->ResetParents();
    for (CZRTreeNode* n : {root.Get(), title1.Get(), title2.Get(), chapter.Get()}) {
      EXPECT_EQ(n->GetParent(), nullptr);
      EXPECT_EQ(n->GetIndexInParent(), -1);
    }
    EXPECT_EQ(title1->GetChildAt(0)->GetParent(), nullptr);
  }
  // The chapter outlives its tree and points at nothing.
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(chapter->GetParent(), nullptr);
  EXPECT_EQ(chapter->GetIndexInParent(), -1);
}

TEST(TreeNodeTest, ObservableNodeHasOneCount) {
  SmartPtr<ObservableNode> node(new ObservableNode);
  SmartPtr<IZRTreeNode> asNode(node.Get());
  ISubject* subject = node.Get();
  // Two smart pointers and this call make 3, so both base classes share one count.
  EXPECT_EQ(subject->AddRef(), 3);
  subject->Release();
  node.Reset();
  // The node lives on through the other interface's reference alone.
  EXPECT_EQ(asNode->GetChildCount(), 0);
}

}  // namespace
