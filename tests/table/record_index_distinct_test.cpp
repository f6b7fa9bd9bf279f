// Distinct rows through a record index: duplicates among the marked records of a real table are cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/index/btree_record_index.h"
#include "engine/page/memory_page_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_layout.h"
#include "table/table_test_support.h"

namespace vev {
namespace {

// Builds an index definition named BY_COLUMNS over Columns in the given order. The column order
// and count decide which rows have equal keys.
std::unique_ptr<TVEVIndexDef> MakeIndex(const std::vector<std::string>& Columns) {
  auto Def = std::make_unique<TVEVIndexDef>();
  Def->SetName("BY_COLUMNS");
  Def->ObjectID = 77;
  for (const std::string& Name : Columns) {
    TVEVIndexColumn Column;
    Column.FieldName = Name;
    Column.MaxIndexedSize = ColumnListMaxIndexedSize;
    Def->Columns.push_back(Column);
  }
  return Def;
}

TEST(RecordIndexDistinctTest, RemoveDuplicateKeysKeepsTheFirstOfEachRunAmongMarkedRecords) {
  test::TTableFixture Fixture("T", [](TVEVFieldDefs& Defs, TVEVIndexDefs&, TVEVConstraintDefs&) {
    test::AddField(Defs, "CITY", dtString, 20);
    test::AddField(Defs, "AGE", dtInteger);
  });
  Fixture.Session.SessionID = 2;
  const TVEVFieldDefs& Defs = Fixture.Table->FieldManager->FieldDefs;
  TVEVMemoryPageManager Pages;
  TVEVBTreeRecordIndex Index(nullptr, Pages, Defs, *Fixture.Table->RecordManager);
  std::unique_ptr<TVEVIndexDef> Def = MakeIndex({"CITY", "AGE"});
  Index.CreateIndex(&Fixture.Session, *Def, false);
  TVEVRecordBitmap Bitmap(Fixture.Table);
  struct TRow {
    const char* City;
    int32_t Age;
    bool Marked;
  };
  const TRow Rows[] = {{"Delft", 30, true}, {"Alkmaar", 40, true}, {"Delft", 20, true},
                       {"Alkmaar", 41, false}, {"Alkmaar", 40, true}, {"Delft", 30, true}};
  for (const TRow& Row : Rows) {
    uint8_t* Record = Fixture.NewRecord();
    SetFieldNull(Record, 0, false);
    SetFieldNull(Record, 1, false);
    std::strcpy(reinterpret_cast<char*>(Record + Defs.Item(0).MemoryOffset), Row.City);
    EncodeI32(Record + Defs.Item(1).MemoryOffset, Row.Age);
    TVEVRecordID RecordID;
    ASSERT_TRUE(Fixture.Table->RecordManager->InsertRecord(&Fixture.Session, Record, RecordID));
    Index.InsertRecordKey(&Fixture.Session, Record, RecordID);
    // The bit checks below address the six rows as record IDs {Slot, 0} in insertion order, slots
    // 0 to 5.
    Bitmap.SetRecordBit(RecordID, Row.Marked);
  }
  // On both columns: one Alkmaar 40 and one Delft 30 go; on the city alone,
  // only the first marked Alkmaar and the first marked Delft stay.
  Index.RemoveDuplicateKeys(&Fixture.Session, Bitmap, 2);
  std::vector<bool> Bits;
  for (int32_t Slot = 0; Slot < 6; ++Slot) Bits.push_back(Bitmap.RecordBit({Slot, 0}));
  // In key order the rows run Alkmaar 40 (slots 1 and 4), Alkmaar 41 (slot 3, unmarked), Delft 20
  // (slot 2) and Delft 30 (slots 0 and 5). The first marked row of each equal run stays, so slots
  // 4 and 5 are cleared.
  EXPECT_EQ(Bits, (std::vector<bool>{true, true, true, false, false, false}));
  Index.RemoveDuplicateKeys(&Fixture.Session, Bitmap, 1);
  Bits.clear();
  for (int32_t Slot = 0; Slot < 6; ++Slot) Bits.push_back(Bitmap.RecordBit({Slot, 0}));
  // On CITY alone, Delft 20 in slot 2 sorts before Delft 30 in slot 0, so slot 2 is the first of
  // the Delft run and slot 0 loses its bit. Slot 4 was already clear, so Alkmaar keeps only slot
  // 1.
  EXPECT_EQ(Bits, (std::vector<bool>{false, true, true, false, false, false}));
}

}  // namespace
}  // namespace vev
