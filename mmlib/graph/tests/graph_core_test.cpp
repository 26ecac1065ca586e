// The graph builder's core: the graph's life, control, the event window and the container,
// timers, the wait for the end of playback and the site services.
#include "graph_test_support.h"

#include <evcode.h>
#include <vfwmsgs.h>

using namespace graphtest;

namespace {

class GraphCore : public GraphTest {};

TEST_F(GraphCore, CreateGraphTwiceKeepsTheFirstGraph) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  IGraphBuilder* first = builder_->GetGraph();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(S_OK, builder_->CreateGraph());
  EXPECT_EQ(first, builder_->GetGraph());
  EXPECT_EQ(S_OK, builder_->ReleaseGraph());
  EXPECT_EQ(nullptr, builder_->GetGraph());
}

}  // namespace
