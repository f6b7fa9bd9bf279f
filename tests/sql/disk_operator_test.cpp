// Operators over a disk table: a pushed-down condition on an indexed column, memo values carried through a sorted result table, a join of two disk tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/sql/ao_join.h"
#include "engine/sql/ao_table.h"
#include "engine/sql/ao_table_expr.h"
#include "engine/sql/ao_union.h"
#include "session/session_test_support.h"

namespace vev::test {
namespace {

// Each test gets its own new disk database, created through TSessionOn in a folder of its own,
// holding MEMBERS with IDs 1 to 4 named cor, Bram, anna and Berend.
class DiskOperators : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateMembers(On.Session);
    TMembersCursor M(On.Session);
    M.Open();
    TVEVIndexDef ByName;
    ByName.SetName("BY_NAME");
    ByName.Columns.emplace_back();
    ByName.Columns.back().FieldName = "NAME";
    // The index goes on before any row is inserted, so the condition in the first test works on an
    // indexed NAME column.
    M.Cursor.AddIndex(ByName);
    const char* Names[] = {"cor", "Bram", "anna", "Berend"};
    for (int32_t i = 0; i < 4; ++i) {
      M.Cursor.ClearRecord(M.Buffer, true);
      M.Cursor.BeginInsert();
      const int32_t ID = i + 1;
      M.Cursor.WriteField(M.Buffer, 0, &ID, 4);
      M.Cursor.WriteField(M.Buffer, 1, Names[i], static_cast<int32_t>(std::strlen(Names[i])) + 1);
      // anna has no note: a null memo between two others.
      if (std::strcmp(Names[i], "anna") != 0) {
        const std::string Note = std::string("note of ") + Names[i];
        // The memo is written through the blob stream of field 2, and the field is closed again
        // before PostRecord stores the record.
        TVEVLocalBLOBStream& Stream = M.Cursor.OpenBlobStream(2, bmWrite);
        Stream.Write(Note.data(), static_cast<int64_t>(Note.size()));
        M.Cursor.CloseBlobField(2);
      }
      M.Cursor.PostRecord(true);
      ASSERT_EQ(M.Cursor.LastErrorCode, 0) << M.Cursor.LastErrorText;
    }
  }

  // Opens the operator, walks it with First and Next and returns one column as text, with null
  // written as "-".
  static std::vector<std::string> Column(TVEVAO& Operator, int32_t Column) {
    std::vector<std::string> Values;
    Operator.Open();
    TVEVVariant Value;
    for (bool Found = Operator.First(); Found; Found = Operator.Next()) {
      Operator.GetFieldValue(Column, Value);
      Values.push_back(Value.IsNull() ? "-" : Value.AsString());
    }
    return Values;
  }

  // On is declared before Context, so the session exists when Context takes its address.
  TSessionOn On{TDatabaseKind{"Disk", ""}};
  TVEVAOContext Context{&On.Session};
};

TEST_F(DiskOperators, ConditionOnAnIndexedColumnAndSortedMemos) {
  auto Table = std::make_unique<TVEVAOTable>(Context, "MEMBERS", "M");
  // Bram drops on ID 2; anna drops though 'a' follows 'B' in byte order, so the expected rows rest
  // on the engine's own text comparison putting anna below 'B'.
  Table->SetCondition(ParseExpressionText("M.NAME >= 'B' AND ID <> 2", true));
  TVEVAOTableExpr Sorted(Context, std::move(Table));
  // A sort item here is NAME, descending, without regard to case: cor, then Berend.
  Sorted.SortItems = {{0, "NAME", true, true}};
  EXPECT_EQ(Column(Sorted, 1), (std::vector<std::string>{"cor", "Berend"}));
  // The memos travel with their rows through the sorted result.
  EXPECT_EQ(Column(Sorted, 2), (std::vector<std::string>{"note of cor", "note of Berend"}));
}

TEST_F(DiskOperators, DistinctKeepsRowsThatDifferOnlyInCaseUnderANoCaseSort) {
  auto Initial = [&](const char* Text) {
    auto Projection = std::make_unique<TVEVAOTableExpr>(Context, std::make_unique<TVEVAOTable>(Context, "MEMBERS"));
    Projection->AddColumn(ParseExpressionText(Text, false), "L");
    return Projection;
  };
  // UNION ALL of the first letters c, B, a, B and their lower cases c, b, a, b; DISTINCT leaves a,
  // B, b, c, since B and b differ.
  TVEVAOTableExpr Distinct(Context, std::make_unique<TVEVAOUnion>(Context, Initial("SUBSTRING(NAME FROM 1 FOR 1)"),
                                                                  Initial("LOWER(SUBSTRING(NAME FROM 1 FOR 1))"),
                                                                  utUnion, true));
  Distinct.Distinct = true;
  Distinct.SortItems = {{1, "", false, true}};
  std::vector<std::string> Letters = Column(Distinct, 0);
  ASSERT_EQ(Letters.size(), 4u);
  std::sort(Letters.begin() + 1, Letters.begin() + 3);  // b and B tie without regard to case
  EXPECT_EQ(Letters, (std::vector<std::string>{"a", "B", "b", "c"}));
}

TEST_F(DiskOperators, SortOnAMemoColumnComparesValues) {
  TVEVAOTableExpr Sorted(Context, std::make_unique<TVEVAOTable>(Context, "MEMBERS"));
  // Descending on the memo values: "note of cor" > "note of Bram" > "note of Berend" in byte
  // order, and anna's null note comes last.
  Sorted.SortItems = {{0, "NOTE", true, false}};
  EXPECT_EQ(Column(Sorted, 1), (std::vector<std::string>{"cor", "Bram", "Berend", "anna"}));
}

TEST_F(DiskOperators, JoinOfTwoDiskTables) {
  TVEVAOJoin Join(Context, std::make_unique<TVEVAOTable>(Context, "MEMBERS", "A"),
                  std::make_unique<TVEVAOTable>(Context, "MEMBERS", "B"), TVEVJoinKind::Inner);
  Join.SetJoinFields({"A.ID"}, {"B.ID"});
  Join.SetOnCondition(ParseExpressionText("A.ID > 2", true));
  // Columns 0 to 2 are A's and 3 to 5 are B's; A.ID > 2 leaves IDs 3 and 4, and anna's null note
  // shows as "-".
  EXPECT_EQ(Column(Join, 4), (std::vector<std::string>{"anna", "Berend"}));
  EXPECT_EQ(Column(Join, 5), (std::vector<std::string>{"-", "note of Berend"}));
}

TEST_F(DiskOperators, JoinColumnsThatCannotBeComparedAreNamed) {
  TVEVAOJoin Join(Context, std::make_unique<TVEVAOTable>(Context, "MEMBERS", "A"),
                  std::make_unique<TVEVAOTable>(Context, "MEMBERS", "B"), TVEVJoinKind::Inner);
  // An INTEGER column against a MEMO column: the error names both fields.
  Join.SetJoinFields({"A.ID"}, {"B.NOTE"});
  try {
    Column(Join, 0);
    FAIL();
  } catch (const EVEVException& Error) {
    EXPECT_EQ(Error.NativeError(), 10308);
    EXPECT_NE(std::string(Error.what()).find("Cannot compare values for fields: ID, NOTE. Error: Cannot compare "
                                             "Incompatible DataTypes"),
              std::string::npos)
        << Error.what();
  }
}

}  // namespace
}  // namespace vev::test
