// The named, numbered definition objects that describe a table, and their ordered owning list.
#include "engine/meta/meta_defs.h"

#include <algorithm>

#include "engine/base/text_tables.h"
#include "engine/base/vev_exception.h"
#include "engine/meta/stream_fields.h"

namespace vev {

// Names of different length never match; characters are cast to uint8_t so 8-bit characters reach
// AnsiUpperChar as values 128 to 255 rather than as negative numbers.
bool SameDefName(std::string_view Left, std::string_view Right) {
  return Left.size() == Right.size() && std::equal(Left.begin(), Left.end(), Right.begin(), [](char A, char B) {
           return AnsiUpperChar(static_cast<uint8_t>(A)) == AnsiUpperChar(static_cast<uint8_t>(B));
         });
}

void WriteShortName(TVEVStreamFieldWriter& Writer, std::string_view Name, TVEVMemberCodes LengthCodes,
                    TVEVMemberCodes NameCodes) {
  // Cutting to 255 keeps the length within its one byte; a longer name is stored as its first 255
  // characters.
  std::string_view Stored = Name.substr(0, MaxDefNameLength);
  Writer.U8(static_cast<uint8_t>(Stored.size()), LengthCodes.Write);
  Writer.Chars(Stored, NameCodes.Write);
}

std::string ReadShortName(TVEVStreamFieldReader& Reader, TVEVMemberCodes LengthCodes, TVEVMemberCodes NameCodes) {
  uint8_t Length = Reader.U8(LengthCodes.Read);
  // A stored length of 0 gives an empty name.
  return Reader.Chars(Length, NameCodes.Read);
}

void TVEVMetaObjectDef::SetName(std::string_view NewName) { DefName = NewName.substr(0, MaxDefNameLength); }

void TVEVMetaObjectDef::Assign(const TVEVMetaObjectDef& Source) {
  DefName = Source.DefName;
  ObjectID = Source.ObjectID;
}

void TVEVMetaObjectDef::LoadFromStream(TVEVStream& Stream) {
  TVEVStreamFieldReader Reader(Stream);
  DefName = ReadShortName(Reader, DefCodes::NameLength, DefCodes::Name);
  ObjectID = Reader.I32(DefCodes::ObjectID.Read);
}

void TVEVMetaObjectDef::SaveToStream(TVEVStream& Stream) const {
  TVEVStreamFieldWriter Writer(Stream);
  WriteShortName(Writer, DefName, DefCodes::NameLength, DefCodes::Name);
  Writer.I32(ObjectID, DefCodes::ObjectID.Write);
}

int32_t TVEVMetaObjectDefs::InternalAdd(std::unique_ptr<TVEVMetaObjectDef> Item) {
  // The class is checked before the push, so a refused item never enters the list.
  CheckItemClass(*Item);
  Items.push_back(std::move(Item));
  return Count() - 1;
}

TVEVMetaObjectDef& TVEVMetaObjectDefs::InternalAddCreated() {
  throw EVEVException(30339, "The method '%s' not overrided in class '%s'",
                      {"InternalAddCreated", std::string(ClassName())});
}

void TVEVMetaObjectDefs::LoadItem(TVEVStreamFieldReader&, TVEVStream& Stream) {
  TVEVMetaObjectDef& Item = InternalAddCreated();
  try {
    Item.LoadFromStream(Stream);
  } catch (...) {
    // Only whole items stay in the list.
    Items.pop_back();
    throw;
  }
}

void TVEVMetaObjectDefs::SaveItem(TVEVStreamFieldWriter&, TVEVStream& Stream, const TVEVMetaObjectDef& Item) const {
  Item.SaveToStream(Stream);
}

void TVEVMetaObjectDefs::LoadFromStream(TVEVStream& Stream) {
  // The old items are dropped first; a negative count is refused, and a count of 0 leaves the list
  // empty.
  Clear();
  TVEVStreamFieldReader Reader(Stream);
  int32_t Stored = Reader.I32(DefCodes::ListCount.Read);
  if (Stored < 0)
    throw EVEVException(DefCodes::ListCount.Read, "Invalid definition count = %d", {Stored});
  for (int32_t I = 0; I < Stored; ++I) LoadItem(Reader, Stream);
}

void TVEVMetaObjectDefs::SaveToStream(TVEVStream& Stream) const {
  TVEVStreamFieldWriter Writer(Stream);
  // Counting with IsStored first makes the stored count match the items written: three indexes,
  // one of them temporary, write a count of 2 and two items.
  int32_t Stored = static_cast<int32_t>(
      std::count_if(Items.begin(), Items.end(), [this](const auto& Item) { return IsStored(*Item); }));
  Writer.I32(Stored, DefCodes::ListCount.Write);
  for (const auto& Item : Items)
    if (IsStored(*Item)) SaveItem(Writer, Stream, *Item);
}

std::unique_ptr<TVEVMetaObjectDef> TVEVMetaObjectDefs::CopyOf(const TVEVMetaObjectDef& Source) const {
  // CreateEmpty gives an item of Source's own class, so Assign's dynamic_cast succeeds.
  std::unique_ptr<TVEVMetaObjectDef> Copy = Source.CreateEmpty();
  Copy->Assign(Source);
  return Copy;
}

void TVEVMetaObjectDefs::AssignDefs(const TVEVMetaObjectDefs& Source) {
  // Without this guard, Clear would destroy Source's items before they were copied.
  if (&Source == this) return;
  Clear();
  for (const auto& Item : Source.Items) {
    // Unnamed definitions (constraints are named only after they are copied)
    // cannot clash.
    if (!Item->Name().empty() && IndexOfName(Item->Name()) != -1)
      throw EVEVException(10424, "Duplicate field name %s", {Item->Name()});
    InternalAdd(CopyOf(*Item));
  }
}

void TVEVMetaObjectDefs::Delete(int32_t Index) {
  // at throws std::out_of_range for a bad index before anything is erased.
  Items.at(Index);  // range check
  Items.erase(Items.begin() + Index);
}

void TVEVMetaObjectDefs::Insert(int32_t Index, std::unique_ptr<TVEVMetaObjectDef> Item) {
  // Index may equal Count, which appends.
  if (Index < 0 || Index > Count()) throw std::out_of_range("TVEVMetaObjectDefs::Insert");
  CheckItemClass(*Item);
  Items.insert(Items.begin() + Index, std::move(Item));
}

void TVEVMetaObjectDefs::Move(int32_t FromIndex, int32_t ToIndex) {
  // Both indexes must name existing items; ToIndex is the position in the final list: [A, B, C]
  // with Move(0, 2) erases A to give [B, C], then inserts it at 2, giving [B, C, A].
  Items.at(FromIndex);
  Items.at(ToIndex);
  std::unique_ptr<TVEVMetaObjectDef> Moving = std::move(Items[FromIndex]);
  Items.erase(Items.begin() + FromIndex);
  Items.insert(Items.begin() + ToIndex, std::move(Moving));
}

void TVEVMetaObjectDefs::AssignNewObjectIDs(const std::function<int32_t()>& NextObjectID) {
  // NextObjectID is called once per item, in list order.
  for (const auto& Item : Items) Item->ObjectID = NextObjectID();
}

int32_t TVEVMetaObjectDefs::IndexOfName(std::string_view Name) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (SameDefName(Items[I]->Name(), Name)) return I;
  return -1;
}

TVEVMetaObjectDef* TVEVMetaObjectDefs::FindByName(std::string_view Name) const {
  int32_t Index = IndexOfName(Name);
  return Index == -1 ? nullptr : Items[Index].get();
}

int32_t TVEVMetaObjectDefs::IndexOfID(int32_t ID) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items[I]->ObjectID == ID) return I;
  return -1;
}

TVEVMetaObjectDef* TVEVMetaObjectDefs::FindByID(int32_t ID) const {
  int32_t Index = IndexOfID(ID);
  return Index == -1 ? nullptr : Items[Index].get();
}

}  // namespace vev
