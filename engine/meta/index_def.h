// Index definitions: the key columns of one index and how the index is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/meta/meta_defs.h"

namespace vev {

// Indexes built from column lists index at most this many characters of a
// text column (key building decides how the limit applies).
constexpr int32_t ColumnListMaxIndexedSize = 20;

// One key column. Stored as: name length (1), name characters, Descending (1),
// CaseInsensitive (1), MaxIndexedSize (4, int32).
class TVEVIndexColumn {
 public:
  std::string FieldName;
  uint8_t Descending = 0;
  uint8_t CaseInsensitive = 0;
  int32_t MaxIndexedSize = 0;
};

// One index.
//
// Stored form, after the common head (TVEVMetaObjectDef):
//   offset  size  field
//   0       1     IndexKind
//   1       1     Unique
//   2       1     Primary
//   3       4     column count C  int32
//   7       4     RootPageNo      int32
//   11      ...   C columns (TVEVIndexColumn)
// Temporary, OwnerSessionID and IndexChangeCount live only in memory; loading
// clears Temporary.
class TVEVIndexDef : public TVEVMetaObjectDef {
 public:
  void Assign(const TVEVMetaObjectDef& Source) override;
  void LoadFromStream(TVEVStream& Stream) override;
  void SaveToStream(TVEVStream& Stream) const override;
  std::unique_ptr<TVEVMetaObjectDef> CreateEmpty() const override { return std::make_unique<TVEVIndexDef>(); }

  int32_t ColumnCount() const { return static_cast<int32_t>(Columns.size()); }
  // Adds empty columns at the end or frees the surplus ones.
  void SetColumnCount(int32_t Count);

  // Every index the engine creates has kind 0; the kind is kept as it was found.
  uint8_t IndexKind = 0;
  // Most significant column first.
  std::vector<TVEVIndexColumn> Columns;
  uint8_t Unique = 0;
  uint8_t Primary = 0;
  // The index tree's root reference, kept in step with the tree.
  int32_t RootPageNo = -1;
  // A temporary index made for one session's search or sort; never stored.
  uint8_t Temporary = 0;
  int32_t OwnerSessionID = -1;
  // The record manager's change count the index is in step with.
  int32_t IndexChangeCount = 0;
  // Carried along when copied; never stored or used.
  int32_t Reserved = 0;
};

}  // namespace vev
