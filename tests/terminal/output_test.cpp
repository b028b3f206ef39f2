#include <gtest/gtest.h>

#include "terminal/output.h"
#include "fakes/test_door.h"

namespace {

TEST(LocalHelpers, WriteTabAndLocateOnTheActiveWindow) {
  TestDoor t;
  LocalLocate(t.door, 2.5, 4.4);  // halves to even: row 2, column 4
  LocalWrite(t.door, "ab", 0);
  LocalTab(t.door, 10);
  LocalWrite(t.door, "c", 1);
  LocalTab(t.door, 0);  // behind the cursor: nothing
  LocalWrite(t.door, "d", 0);
  EXPECT_EQ(t.Row(2).substr(0, 12), "   ab    c  ");
  EXPECT_EQ(t.Row(3).substr(0, 2), "d ");
}

}  // namespace
