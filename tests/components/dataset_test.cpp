// The data-access layer over a tiny dataset that keeps its records in an array.
#include "engine/components/dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/components/data_source.h"
#include "engine/components/database_error.h"

namespace vev {
namespace {

// Record buffer: per data field a null byte and the native value, then a
// 4-byte bookmark (the record's key), the bookmark flag, the calculated area.
class TArrayDataSet : public TDataSet {
 public:
  TArrayDataSet() { SetName("ArrayData"); }
  // In the base destructor the overrides below would no longer be called, so the dataset is closed
  // here while they still exist.
  ~TArrayDataSet() override { CloseForDestruction(); }

  // The stored records: key and the data part of a buffer.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> Rows;
  // InternalPost hands out keys that only increase, so a key stays unique after deletes and serves
  // as the bookmark.
  int32_t NextKey = 1;

 protected:
  // The () value-initialises the buffer, so every null byte starts at 0 and every field starts
  // null.
  uint8_t* AllocRecordBuffer() override { return new uint8_t[static_cast<size_t>(BufferSize())](); }
  void FreeRecordBuffer(uint8_t*& Buffer) override {
    delete[] Buffer;
    Buffer = nullptr;
  }
  // Only the data part counts as the record size; bookmark, flag and calculated area follow it.
  int32_t GetRecordSize() const override { return DataBytes; }
  bool IsCursorOpen() const override { return Opened; }
  void InternalInitFieldDefs() override {}
  // Each field's offset is the sum of 1 + DataSize over the fields before it; the 4-byte key then
  // lies at DataBytes, the flag at DataBytes + 4 and the calculated area from DataBytes + 5.
  void InternalOpen() override {
    CreateFields();
    BindFields(true);
    Offsets.clear();
    DataBytes = 0;
    for (const TFieldDef& Def : FieldDefs()) {
      Offsets.push_back(DataBytes);
      // A throwaway TField gives the native size of the type without touching the dataset's own
      // fields.
      TField Probe(Def.Name, Def.DataType, Def.Size);
      DataBytes += 1 + Probe.DataSize();
    }
    // 5 is 4 key bytes plus the flag byte.
    CalcFieldsOffset = DataBytes + 5;
    // Pos -1 lies before the first row, Rows.size() after the last.
    Pos = -1;
    Opened = true;
  }
  void InternalClose() override {
    BindFields(false);
    DestroyFields();
    Opened = false;
  }
  // gmNext and gmPrior move Pos and, on running off either end, park it one outside and report EOF
  // or BOF; any other mode keeps Pos and fails when it lies outside. With 3 rows and Pos 2, gmNext
  // sets Pos 3 and returns grEOF, and a following gmPrior brings it back to 2.
  TGetResult GetRecord(uint8_t* Buffer, TGetMode Mode, bool) override {
    const int32_t Count = static_cast<int32_t>(Rows.size());
    if (Mode == gmNext) {
      if (Pos >= Count - 1) {
        Pos = Count;
        return grEOF;
      }
      ++Pos;
    } else if (Mode == gmPrior) {
      if (Pos <= 0) {
        Pos = -1;
        return grBOF;
      }
      --Pos;
    } else if (Pos < 0 || Pos >= Count) {
      return grError;
    }
    const auto& Row = Rows[static_cast<size_t>(Pos)];
    std::memcpy(Buffer, Row.second.data(), Row.second.size());
    EncodeI32(Buffer + DataBytes, Row.first);
    Buffer[DataBytes + 4] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
    // The calculated fields are filled after the data and key are in the buffer, so they read this
    // record's values.
    GetCalcFields(Buffer);
    return grOK;
  }
  // First and Last only park Pos outside the rows, and the next gmNext or gmPrior fetch lands on
  // the first or last row.
  void InternalFirst() override { Pos = -1; }
  void InternalLast() override { Pos = static_cast<int32_t>(Rows.size()); }
  void InternalInitRecord(uint8_t* Buffer) override {
    std::memset(Buffer, 0, static_cast<size_t>(DataBytes));
    // Key -1 matches no row, so a record not yet posted has no bookmark that Seek can find.
    EncodeI32(Buffer + DataBytes, -1);
  }
  void InternalPost() override {
    std::vector<uint8_t> Data(ActiveBuffer(), ActiveBuffer() + DataBytes);
    // An edit replaces the data in place and keeps the row's key.
    if (State() == dsEdit) {
      Rows[static_cast<size_t>(Pos)].second = std::move(Data);
      return;
    }
    // A new record goes before the one the insert started on, or at the end.
    const TBookmarkFlag Flag = GetBookmarkFlag(ActiveBuffer());
    // The clamp handles a Pos parked at -1 or past the end, and an append flagged bfEOF goes after
    // the last row; inserting while on the third row (Pos 2) puts the new row at index 2, ahead of
    // it.
    Pos = std::clamp(Pos, 0, static_cast<int32_t>(Rows.size()));
    if (Flag == TBookmarkFlag::bfEOF) Pos = static_cast<int32_t>(Rows.size());
    Rows.insert(Rows.begin() + Pos, {NextKey++, std::move(Data)});
  }
  void InternalDelete() override { Rows.erase(Rows.begin() + Pos); }
  // Both reposition by the key in the bookmark bytes; an unknown key leaves Pos unchanged.
  void InternalSetToRecord(uint8_t* Buffer) override { Seek(DecodeI32(Buffer + DataBytes)); }
  void InternalGotoBookmark(const TBookmark& Bookmark) override { Seek(DecodeI32(Bookmark.data())); }
  TBookmarkFlag GetBookmarkFlag(const uint8_t* Buffer) const override {
    return static_cast<TBookmarkFlag>(Buffer[DataBytes + 4]);
  }
  void SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Flag) override { Buffer[DataBytes + 4] = static_cast<uint8_t>(Flag); }
  TBookmark GetBookmarkData(const uint8_t* Buffer) const override {
    return TBookmark(Buffer + DataBytes, Buffer + DataBytes + 4);
  }
  void SetBookmarkData(uint8_t* Buffer, const TBookmark& Bookmark) override {
    std::memcpy(Buffer + DataBytes, Bookmark.data(), 4);
  }

 public:
  // A closed dataset reports 0 rows even when Rows holds entries.
  int64_t RecordCount() override { return Active() ? static_cast<int64_t>(Rows.size()) : 0; }
  // Calculated and lookup fields live in the base's area. A data field with null byte 0 returns
  // false without copying, and a null Buffer only asks whether a value exists.
  bool GetFieldData(const TField& Field, void* Buffer) override {
    if (Field.Calculated()) return TDataSet::GetFieldData(Field, Buffer);
    const uint8_t* Record = GetActiveRecordBuffer();
    if (Record == nullptr) return false;
    // FieldNo counts from 1, Offsets from 0.
    const uint8_t* Slot = Record + Offsets[static_cast<size_t>(Field.FieldNo() - 1)];
    if (Slot[0] == 0) return false;
    if (Buffer) std::memcpy(Buffer, Slot + 1, static_cast<size_t>(Field.DataSize()));
    return true;
  }
  void SetFieldData(TField& Field, const void* Buffer) override {
    if (Field.Calculated()) return TDataSet::SetFieldData(Field, Buffer);
    // The check comes before the buffer is touched, so a refused write leaves the record
    // unchanged.
    if (State() != dsEdit && State() != dsInsert) DatabaseError("Dataset not in edit or insert mode", this);
    uint8_t* Slot = GetActiveRecordBuffer() + Offsets[static_cast<size_t>(Field.FieldNo() - 1)];
    // A null Buffer clears the field; any other marks it set before its bytes are copied in.
    Slot[0] = Buffer != nullptr;
    if (Buffer) std::memcpy(Slot + 1, Buffer, static_cast<size_t>(Field.DataSize()));
    // The change is announced to the base and to any data source; after it Modified is true.
    DataEvent(deFieldChange, &Field);
  }

 private:
  int32_t BufferSize() const { return DataBytes + 5 + CalcFieldsSize; }
  // The scan does not stop early, but keys are unique, so at most one row matches.
  void Seek(int32_t Key) {
    for (size_t i = 0; i < Rows.size(); ++i)
      if (Rows[i].first == Key) Pos = static_cast<int32_t>(i);
  }

  std::vector<int32_t> Offsets;
  int32_t DataBytes = 0;
  int32_t Pos = -1;
  bool Opened = false;
};

class DataSetTest : public ::testing::Test {
 protected:
  // Field names are looked up later without regard to case, as "ID" and "name" in Fill show.
  DataSetTest() {
    Data.FieldDefs().Add("Id", TFieldType::ftInteger);
    Data.FieldDefs().Add("Name", TFieldType::ftString, 10);
    Data.FieldDefs().Add("Amount", TFieldType::ftFloat);
    Data.FieldDefs().Add("Day", TFieldType::ftDateTime);
    Data.FieldDefs().Add("Paid", TFieldType::ftBoolean);
  }
  // Only Id and Name are set; Amount, Day and Paid stay null.
  void Fill(int32_t Count) {
    for (int32_t i = 1; i <= Count; ++i) {
      Data.Append();
      Data.FieldByName("ID").SetAsInteger(i);
      Data.FieldByName("name").SetAsString("N" + std::to_string(i));
      Data.Post();
    }
  }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> Result;
    // The dataset is left at EOF.
    for (Data.First(); !Data.Eof(); Data.Next()) Result.push_back(Data.FieldByName("Id").AsInteger());
    return Result;
  }
  TArrayDataSet Data;
};

TEST_F(DataSetTest, NavigatesTheRingBothWaysAndKeepsBookmarks) {
  // A ring of one buffer and one of three, so navigation must work with and without neighbouring
  // records cached.
  for (int32_t Ring : {1, 3}) {
    SCOPED_TRACE(Ring);
    Data.Rows.clear();
    Data.SetBufferCount(Ring);
    Data.Open();
    EXPECT_TRUE(Data.Bof());
    EXPECT_TRUE(Data.Eof());
    EXPECT_TRUE(Data.IsEmpty());
    Fill(5);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    Data.Last();
    std::vector<int32_t> Backwards;
    for (; !Data.Bof(); Data.Prior()) Backwards.push_back(Data.FieldByName("Id").AsInteger());
    EXPECT_EQ(Backwards, (std::vector<int32_t>{5, 4, 3, 2, 1}));
    Data.First();
    // MoveBy returns the steps actually taken: from row 1 two steps reach row 3, from there only 2
    // of 10 are possible and EOF is set, and -10 from row 5 moves 4 to row 1 with BOF.
    EXPECT_EQ(Data.MoveBy(2), 2);
    const TBookmark Third = Data.GetBookmark();
    EXPECT_EQ(Data.MoveBy(10), 2);
    EXPECT_TRUE(Data.Eof());
    EXPECT_EQ(Data.FieldByName("Id").AsInteger(), 5);
    EXPECT_EQ(Data.MoveBy(-10), -4);
    EXPECT_TRUE(Data.Bof());
    Data.GotoBookmark(Third);
    EXPECT_EQ(Data.FieldByName("Id").AsInteger(), 3);
    // Insert goes before the active record and stays active after the post.
    Data.Insert();
    Data.FieldByName("Id").SetAsInteger(30);
    Data.Post();
    EXPECT_EQ(Data.FieldByName("Id").AsInteger(), 30);
    Data.Next();
    EXPECT_EQ(Data.FieldByName("Id").AsInteger(), 3);
    // Prior goes back to the inserted 30, so Delete removes it and row 3 becomes active.
    Data.Prior();
    Data.Delete();
    EXPECT_EQ(Data.FieldByName("Id").AsInteger(), 3);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    Data.Close();
  }
}

TEST_F(DataSetTest, EditingRules) {
  std::vector<std::string> Log;
  Data.BeforeInsert = [&](TDataSet&) { Log.push_back("BeforeInsert"); };
  Data.BeforeCancel = [&](TDataSet&) { Log.push_back("BeforeCancel"); };
  Data.BeforePost = [&](TDataSet&) { Log.push_back("BeforePost"); };
  Data.AfterPost = [&](TDataSet&) { Log.push_back("AfterPost"); };
  Data.Open();
  // Edit on an empty dataset starts an insert; an insert that follows
  // discards it, so only the record posted afterwards is stored.
  Data.Edit();
  EXPECT_EQ(Data.State(), dsInsert);
  Data.Insert();
  Data.FieldByName("Id").SetAsInteger(7);
  Data.Post();
  EXPECT_EQ(Data.Rows.size(), 1u);
  // Insert cancels the pending insert, hence BeforeCancel between the two BeforeInsert events.
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeInsert", "BeforeCancel", "BeforeInsert", "BeforePost", "AfterPost"}));

  // A post outside edit or insert fails.
  EXPECT_THROW(Data.Post(), EDatabaseError);
  // A write outside an editing state fails.
  EXPECT_THROW(Data.FieldByName("Id").SetAsInteger(1), EDatabaseError);

  // Cancel of an edit brings the stored value back.
  Data.Edit();
  Data.FieldByName("Name").SetAsString("changed");
  EXPECT_TRUE(Data.Modified());
  Data.Cancel();
  // Name was never set for record 7, so the cancel restores null.
  EXPECT_TRUE(Data.FieldByName("Name").IsNull());

  // Closing in insert or edit state stores nothing.
  Data.Append();
  Data.FieldByName("Id").SetAsInteger(8);
  // Close discards the pending append here and the pending edit below, so Rows still holds only
  // record 7.
  Data.Close();
  Data.Open();
  Data.Edit();
  Data.FieldByName("Id").SetAsInteger(9);
  Data.Close();
  EXPECT_EQ(Data.Rows.size(), 1u);
  Data.Open();
  EXPECT_EQ(Data.FieldByName("Id").AsInteger(), 7);

  // Moving away posts a modified record.
  Data.Edit();
  Data.FieldByName("Amount").SetAsFloat(2.5);
  // Moving posts the pending edit, so the state is browse again and 2.5 is stored.
  Data.First();
  EXPECT_EQ(Data.State(), dsBrowse);
  EXPECT_DOUBLE_EQ(Data.FieldByName("Amount").AsFloat(), 2.5);

  // A required field without a value stops the post.
  Data.FieldByName("Name").Required = true;
  Data.Append();
  EXPECT_THROW(Data.Post(), EDatabaseError);
  // The failed post keeps the insert open so the field can still be filled.
  EXPECT_EQ(Data.State(), dsInsert);
}

TEST_F(DataSetTest, TypedFieldAccess) {
  Data.Open();
  Data.Append();
  TField& Name = Data.FieldByName("NAME");
  TField& Amount = Data.FieldByName("amount");
  TField& Day = Data.FieldByName("Day");
  TField& Paid = Data.FieldByName("Paid");
  EXPECT_TRUE(Amount.IsNull());
  // A null field reads as 0, "" and false instead of raising.
  EXPECT_EQ(Amount.AsFloat(), 0.0);
  EXPECT_EQ(Name.AsString(), "");
  EXPECT_FALSE(Paid.AsBoolean());
  Name.SetAsString("longer than ten");
  // The string is cut to the field's size of 10.
  EXPECT_EQ(Name.AsString(), "longer tha");
  Amount.SetAsInteger(12);
  EXPECT_DOUBLE_EQ(Amount.AsFloat(), 12.0);
  Paid.SetAsBoolean(true);
  EXPECT_TRUE(Paid.AsBoolean());
  // Zero, fractional, negative and large values all come back unchanged.
  for (double Value : {0.0, 1.5, -1.25, 45000.75}) {
    Day.SetAsDateTime(Value);
    EXPECT_DOUBLE_EQ(Day.AsDateTime(), Value);
  }
  Amount.Clear();
  EXPECT_TRUE(Amount.IsNull());
  EXPECT_EQ(Data.FindField("missing"), nullptr);
  EXPECT_THROW(Data.FieldByName("missing"), EDatabaseError);
}

TEST_F(DataSetTest, DefaultFieldsComeAndGoPersistentFieldsStay) {
  // A field added before Open is persistent: Open creates default fields only for the other four
  // definitions, and Close destroys only those, leaving 1.
  TField& Name = Data.AddField(std::make_unique<TField>("Name", TFieldType::ftString, 10));
  Data.Open();
  EXPECT_EQ(Data.FieldCount(), 5);
  EXPECT_EQ(&Data.FieldByName("name"), &Name);
  EXPECT_FALSE(Name.DefaultField());
  EXPECT_TRUE(Data.FieldByName("Id").DefaultField());
  Data.Close();
  EXPECT_EQ(Data.FieldCount(), 1);
  EXPECT_EQ(Data.FindField("Id"), nullptr);
  EXPECT_EQ(Data.FindField("Name"), &Name);
  // A second field with a name already in use is refused.
  EXPECT_THROW(Data.AddField(std::make_unique<TField>("Name", TFieldType::ftString, 10)), EDatabaseError);
}

TEST_F(DataSetTest, CalculatedAndLookupFields) {
  TArrayDataSet Accounts;
  Accounts.FieldDefs().Add("Nummer", TFieldType::ftFloat);
  Accounts.FieldDefs().Add("Naam", TFieldType::ftString, 20);
  Accounts.Open();
  for (auto [Number, Name] : {std::pair{101.0, "Kas"}, std::pair{102.0, "Bank"}}) {
    Accounts.Append();
    Accounts.FieldByName("Nummer").SetAsFloat(Number);
    Accounts.FieldByName("Naam").SetAsString(Name);
    Accounts.Post();
  }
  Accounts.First();

  // Calculated and lookup fields take no data slot; their values go to the calculated area after
  // the key and flag.
  TField& Twice = Data.AddField(std::make_unique<TField>("Twice", TFieldType::ftFloat, 0, fkCalculated));
  TField& Account = Data.AddField(std::make_unique<TField>("Account", TFieldType::ftString, 20, fkLookup));
  Account.LookupDataSet = &Accounts;
  Account.KeyFields = "Amount";
  // Key and result field names are matched without regard to case.
  Account.LookupKeyFields = "NUMMER";
  Account.LookupResultField = "naam";
  Data.OnCalcFields = [](TDataSet& DataSet) {
    DataSet.FieldByName("Twice").SetAsFloat(2 * DataSet.FieldByName("Amount").AsFloat());
  };
  Data.Open();
  for (double Amount : {102.0, 5.0}) {
    Data.Append();
    Data.FieldByName("Amount").SetAsFloat(Amount);
    Data.Post();
  }
  Data.First();
  // The first row has Amount 102, so Twice is 204 and the lookup finds Nummer 102, "Bank"; the
  // second row's 5 matches no account, so the lookup is null.
  EXPECT_DOUBLE_EQ(Twice.AsFloat(), 204.0);
  EXPECT_EQ(Account.AsString(), "Bank");
  Data.Next();
  EXPECT_TRUE(Account.IsNull());
  // The lookup dataset did not move.
  EXPECT_EQ(Accounts.FieldByName("Naam").AsString(), "Kas");
  // A closed lookup dataset gives null.
  Accounts.Close();
  Data.First();
  EXPECT_TRUE(Account.IsNull());
  // The calculated field is still computed while the lookup dataset is closed.
  EXPECT_DOUBLE_EQ(Twice.AsFloat(), 204.0);
}

TEST_F(DataSetTest, DataSourceHearsChanges) {
  TDataSource Source;
  int32_t DataChanges = 0;
  std::vector<TDataSetState> States;
  Source.OnDataChange = [&](TDataSource&, TField*) { ++DataChanges; };
  Source.OnStateChange = [&](TDataSource& S) { States.push_back(S.State()); };
  Source.SetDataSet(&Data);
  Data.Open();
  Fill(2);
  Data.First();
  Data.Next();
  // Opening, filling and moving send more than four data-change notifications; the exact count is
  // not fixed.
  EXPECT_GT(DataChanges, 4);
  EXPECT_EQ(States.front(), dsBrowse);
  EXPECT_NE(std::find(States.begin(), States.end(), dsInsert), States.end());
  Data.Close();
  // Closing ends in dsInactive.
  EXPECT_EQ(States.back(), dsInactive);
  {
    TArrayDataSet Other;
    // Destroying Other detaches it from the source, which then holds no dataset instead of a
    // dangling pointer.
    Source.SetDataSet(&Other);
  }
  EXPECT_EQ(Source.DataSet(), nullptr);
}

}  // namespace
}  // namespace vev
