// Tests for the session's list of last sequence values.
#include "engine/table/base_session.h"

#include <gtest/gtest.h>

namespace vev::test {
namespace {

TEST(SessionSequenceValues, ReplaceByIdentifierOrForUnnumberedOnesByName) {
  TVEVBaseSession Session;
  Session.SetSequenceValue({7, "ID", 1});
  Session.SetSequenceValue({3, "NO", 5});
  // The same identifier 7 replaces the value 1 instead of adding a second entry; the entry for 3
  // is left alone.
  Session.SetSequenceValue({7, "ID", 2});
  Session.SetSequenceValue({-1, "Gen", 10});
  // Identifier -1 marks an unnumbered value. Such values are matched by name without regard to
  // case, so GEN replaces Gen and is found as gen.
  Session.SetSequenceValue({-1, "GEN", 11});

  ASSERT_NE(Session.FindSequenceValueById(7), nullptr);
  EXPECT_EQ(Session.FindSequenceValueById(7)->Value, 2);
  EXPECT_EQ(Session.FindSequenceValueById(3)->Value, 5);
  ASSERT_NE(Session.FindSequenceValueByName("gen"), nullptr);
  EXPECT_EQ(Session.FindSequenceValueByName("gen")->Value, 11);
  EXPECT_EQ(Session.FindSequenceValueById(4), nullptr);

  Session.RemoveSequenceValue(7);
  EXPECT_EQ(Session.FindSequenceValueById(7), nullptr);
  // Removing by identifier also takes the entry away from lookups by name.
  EXPECT_EQ(Session.FindSequenceValueByName("ID"), nullptr);
  EXPECT_NE(Session.FindSequenceValueById(3), nullptr);
}

}  // namespace
}  // namespace vev::test
