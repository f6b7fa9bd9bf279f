// The parameter markers of an SQL text and the parameter collection a query keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/database_error.h"
#include "engine/components/params.h"

namespace vev {
namespace {

using enum TFieldType;

// Each case gives the names ParameterMarkerNames must return in text order, with repeats kept. A
// colon inside quotes, brackets, backquotes or comments is no marker, and a doubled quote stays
// inside its string, so ":no" in 'it''s :no' is skipped. A double colon as in "a::b" marks
// nothing. A colon at the end of the text gives no name, while an unclosed quoted name still gives
// its name.
TEST(QueryParams, MarkersAreFoundOutsideQuotesCommentsAndBrackets) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Names;
  } Cases[] = {
      {"SELECT * FROM t WHERE a = :a AND b=:B", {"a", "B"}},
      {"WHERE x = ':a' OR y = \":\" OR [col:x] = 1 OR `q:z` = 2", {}},
      {"WHERE x = 'it''s :no' AND y = :yes", {"yes"}},
      {"-- :comment\nWHERE a = :a /* :b */ AND c = :c", {"a", "c"}},
      {"WHERE a = :'two words' AND b = :[odd]]name] AND c = :\"q\"", {"two words", "odd]name", "q"}},
      {"WHERE a::b AND c = :c;DELETE FROM t WHERE d=:d", {"c", "d"}},
      {"WHERE a = :a AND b = :a", {"a", "a"}},
      {"WHERE a = :", {}},
      {"WHERE a = :'unterminated", {"unterminated"}},
  };
  // Streaming the text into the failure message shows which case failed.
  for (const TCase& Case : Cases) EXPECT_EQ(ParameterMarkerNames(Case.Text), Case.Names) << Case.Text;
}

TEST(QueryParams, ParseCreatesOneParameterPerNameAndKeepsTheText) {
  TParams Params;
  const std::string Text = "SELECT * FROM t WHERE a = :Naam OR b = :naam OR c = :plaats";
  // ParseSQL returns the text unchanged and, with true, makes one parameter per name, matched
  // ignoring case. ":Naam" and ":naam" share one parameter, and the first spelling is the one
  // kept.
  EXPECT_EQ(Params.ParseSQL(Text, true), Text);
  ASSERT_EQ(Params.Count(), 2);
  EXPECT_EQ(Params[0].Name, "Naam");
  EXPECT_EQ(Params[1].Name, "plaats");
  EXPECT_EQ(&Params.ParamByName("NAAM"), &Params[0]);
  EXPECT_EQ(Params.FindParam("elders"), nullptr);
  EXPECT_THROW(Params.ParamByName("elders"), EDatabaseError);
  // An index past Count() throws EDatabaseError instead of reading outside the list.
  EXPECT_THROW(Params[2], EDatabaseError);
  TParams NotCreated;
  // With false the markers are only scanned, and no parameters are made.
  NotCreated.ParseSQL(Text, false);
  EXPECT_EQ(NotCreated.Count(), 0);
}

// Setting a value also sets DataType. AssignValues matches names ignoring case. "gone" has no
// match in Fresh and is dropped, and "c", which Old lacks, stays null and unbound.
TEST(QueryParams, ValuesSetTheirTypeAndCopyByName) {
  TParams Old;
  Old.CreateParam(ftUnknown, "a").SetAsInteger(7);
  Old.CreateParam(ftUnknown, "gone").SetAsString("x");
  Old.CreateParam(ftUnknown, "b").SetValue(THostVariant::String("tekst"));
  TParams Fresh;
  Fresh.ParseSQL("WHERE b = :B AND a = :A AND c = :c", true);
  Fresh.AssignValues(Old);
  EXPECT_EQ(Fresh[0].Name, "B");  // the new text's spelling stays
  EXPECT_EQ(Fresh[0].DataType, ftString);
  EXPECT_EQ(Fresh[0].Value().Text, "tekst");
  EXPECT_EQ(Fresh[1].DataType, ftInteger);
  EXPECT_EQ(Fresh[1].Value().Int, 7);
  EXPECT_TRUE(Fresh[2].IsNull());
  EXPECT_FALSE(Fresh[2].Bound);
  // Clear empties the value but keeps the data type already set.
  Fresh[1].Clear();
  EXPECT_TRUE(Fresh[1].IsNull());
  EXPECT_EQ(Fresh[1].DataType, ftInteger);
}

}  // namespace
}  // namespace vev
