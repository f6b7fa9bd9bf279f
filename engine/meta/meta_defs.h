// The named, numbered definition objects that describe a table, and their ordered owning list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/stream.h"
#include "engine/meta/def_stream_codes.h"

namespace vev {

class TVEVStreamFieldReader;
class TVEVStreamFieldWriter;

// Names are stored with a one-byte length.
constexpr size_t MaxDefNameLength = 255;

// True when two definition names are equal once upper-cased with the user's
// locale (names of tables, fields, indexes and constraints ignore case).
bool SameDefName(std::string_view Left, std::string_view Right);

// Writes a name as its one-byte length and its characters, cut to 255.
void WriteShortName(TVEVStreamFieldWriter& Writer, std::string_view Name, TVEVMemberCodes LengthCodes,
                    TVEVMemberCodes NameCodes);
std::string ReadShortName(TVEVStreamFieldReader& Reader, TVEVMemberCodes LengthCodes, TVEVMemberCodes NameCodes);

// A named object with an ID. The ID, not the name, ties definitions to each
// other, so it survives renames; -1 until one is assigned.
//
// Stored head of every definition:
//   offset  size  field
//   0       1     name length L (0..255)
//   1       L     name characters (8-bit, no terminator)
//   1+L     4     ObjectID  int32
class TVEVMetaObjectDef {
 public:
  TVEVMetaObjectDef() = default;
  TVEVMetaObjectDef(const TVEVMetaObjectDef&) = delete;
  TVEVMetaObjectDef& operator=(const TVEVMetaObjectDef&) = delete;
  virtual ~TVEVMetaObjectDef() = default;

  // In slot order. Assign copies every member of Source, which must be of the
  // same class (std::bad_cast otherwise: a programming error).
  virtual void Assign(const TVEVMetaObjectDef& Source);
  virtual void LoadFromStream(TVEVStream& Stream);
  virtual void SaveToStream(TVEVStream& Stream) const;

  // A new definition of the same class, empty.
  virtual std::unique_ptr<TVEVMetaObjectDef> CreateEmpty() const = 0;

  const std::string& Name() const { return DefName; }
  // Names longer than 255 characters are cut to their first 255.
  void SetName(std::string_view NewName);

  int32_t ObjectID = -1;

 private:
  std::string DefName;
};

// An ordered list that owns its definitions. The typed lists decide which class
// their items have; the base list refuses to create items.
class TVEVMetaObjectDefs {
 public:
  TVEVMetaObjectDefs() = default;
  TVEVMetaObjectDefs(const TVEVMetaObjectDefs&) = delete;
  TVEVMetaObjectDefs& operator=(const TVEVMetaObjectDefs&) = delete;
  virtual ~TVEVMetaObjectDefs() = default;

  // In slot order.
  virtual int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Appends Item and returns its index.
  virtual int32_t InternalAdd(std::unique_ptr<TVEVMetaObjectDef> Item);
  // Creates an item of the list's class, appends and returns it. Throws 30339
  // in a list class that does not provide it.
  virtual TVEVMetaObjectDef& InternalAddCreated();
  // Stored list: a 4-byte count N, then N items in their own form. Loading
  // clears the list first; a failure leaves the items read so far.
  virtual void LoadFromStream(TVEVStream& Stream);
  virtual void SaveToStream(TVEVStream& Stream) const;
  // Clears the list, then appends a copy of each item of Source in order.
  // Throws 10424 when a non-empty name comes a second time.
  virtual void AssignDefs(const TVEVMetaObjectDefs& Source);
  virtual void Delete(int32_t Index);
  virtual void Insert(int32_t Index, std::unique_ptr<TVEVMetaObjectDef> Item);
  virtual void Move(int32_t FromIndex, int32_t ToIndex);
  virtual void Clear() { Items.clear(); }

  // Gives every definition, in list order, a fresh ID from NextObjectID (the
  // database's object ID counter) when a table is created.
  void AssignNewObjectIDs(const std::function<int32_t()>& NextObjectID);

  TVEVMetaObjectDef& Item(int32_t Index) const { return *Items.at(Index); }
  // Lookups: names ignore case; -1 or nullptr when absent.
  int32_t IndexOfName(std::string_view Name) const;
  TVEVMetaObjectDef* FindByName(std::string_view Name) const;
  int32_t IndexOfID(int32_t ID) const;
  TVEVMetaObjectDef* FindByID(int32_t ID) const;

 protected:
  virtual std::string_view ClassName() const { return "TVEVMetaObjectDefs"; }
  // The items a list stores; index lists leave out their temporary indexes.
  virtual bool IsStored(const TVEVMetaObjectDef&) const { return true; }
  // Reads one stored item and appends it.
  virtual void LoadItem(TVEVStreamFieldReader& Reader, TVEVStream& Stream);
  virtual void SaveItem(TVEVStreamFieldWriter& Writer, TVEVStream& Stream, const TVEVMetaObjectDef& Item) const;
  // Refuses (std::bad_cast, a programming error) an item of a class the list does not hold.
  virtual void CheckItemClass(const TVEVMetaObjectDef&) const {}
  // A copy of Source as an item of this list.
  virtual std::unique_ptr<TVEVMetaObjectDef> CopyOf(const TVEVMetaObjectDef& Source) const;

  std::vector<std::unique_ptr<TVEVMetaObjectDef>> Items;
};

}  // namespace vev
