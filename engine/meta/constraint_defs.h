// Constraint definitions: not null, check, unique and primary key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/meta/meta_defs.h"
#include "engine/value/variant.h"

namespace vev {

class TVEVIndexDef;

// Constraint types. Type 1 and types above 4 are not implemented.
constexpr uint8_t ctPrimaryKey = 0;
constexpr uint8_t ctUnique = 2;
constexpr uint8_t ctNotNull = 3;
constexpr uint8_t ctCheck = 4;

// The constraint base: its type and the three name and ID pairs that every
// concrete constraint stores (the reserved pair is carried unchanged; the
// table pair names the table; the target pair names the constrained field, or
// for unique and primary constraints the index that enforces them). It stores
// nothing beyond the common head itself: each concrete class stores the pairs
// in its own form.
class TVEVConstraintDef : public TVEVMetaObjectDef {
 public:
  explicit TVEVConstraintDef(uint8_t Type) : ConstraintType(Type) {}
  void Assign(const TVEVMetaObjectDef& Source) override;

  const uint8_t ConstraintType;
  std::string ReservedName;
  int32_t ReservedID = 0;
  std::string TableName;
  int32_t TableID = -1;
  std::string TargetName;
  int32_t TargetID = -1;

 protected:
  // The three IDs, then each name. Not-null and check constraints store a name
  // as one byte L + 1, one byte L and L characters; unique and primary
  // constraints (LongNames) the same with L + 1 in four bytes.
  void SavePairs(TVEVStream& Stream, bool LongNames) const;
  void LoadPairs(TVEVStream& Stream, bool LongNames);
};

// A field may not be null.
//
// Stored form, after the type byte and the common head:
//   offset  size    field
//   0       4       ReservedID  int32
//   4       4       TableID     int32
//   8       4       TargetID    int32 (the field's ObjectID)
//   12      1       L1 + 1      (L1 = length of ReservedName)
//   13      L1 + 1  L1, then the L1 characters of ReservedName
//   ...             TableName, then TargetName (the field's name), the same way
// Names in this form are cut to 254 characters, so that L + 1 fits its byte.
class TVEVConstraintDefNotNull : public TVEVConstraintDef {
 public:
  TVEVConstraintDefNotNull() : TVEVConstraintDef(ctNotNull) {}
  void Assign(const TVEVMetaObjectDef& Source) override;
  void LoadFromStream(TVEVStream& Stream) override;
  void SaveToStream(TVEVStream& Stream) const override;
  std::unique_ptr<TVEVMetaObjectDef> CreateEmpty() const override {
    return std::make_unique<TVEVConstraintDefNotNull>();
  }
};

// A field's value must lie within bounds.
//
// Stored form: exactly the not-null form, then MinValue and MaxValue, each in
// the variant form (type, null flag, [size, bytes]). A null bound is no bound.
class TVEVConstraintDefCheck : public TVEVConstraintDef {
 public:
  TVEVConstraintDefCheck() : TVEVConstraintDef(ctCheck) {}
  void Assign(const TVEVMetaObjectDef& Source) override;
  void LoadFromStream(TVEVStream& Stream) override;
  void SaveToStream(TVEVStream& Stream) const override;
  std::unique_ptr<TVEVMetaObjectDef> CreateEmpty() const override {
    return std::make_unique<TVEVConstraintDefCheck>();
  }

  TVEVVariant MinValue;
  TVEVVariant MaxValue;
};

// One column of a unique or primary constraint.
struct TVEVUniqueColumn {
  std::string FieldName;
  int32_t FieldID = -1;

  friend bool operator==(const TVEVUniqueColumn&, const TVEVUniqueColumn&) = default;
};

// A column list must be unique, through the index named by the target pair.
//
// Stored form, after the type byte and the common head:
//   offset  size    field
//   0       4       ReservedID  int32
//   4       4       TableID     int32
//   8       4       TargetID    int32 (the index's ObjectID)
//   12      4       L1 + 1      int32 (L1 = length of ReservedName)
//   16      L1 + 1  L1 (one byte), then the L1 characters of ReservedName
//   ...             TableName, then TargetName (the index's name), the same way
//   ...     4       unique column count K  int32
//   ...             K columns: field ID (4), L + 1 (4), L (1), L characters
class TVEVConstraintDefUnique : public TVEVConstraintDef {
 public:
  TVEVConstraintDefUnique() : TVEVConstraintDef(ctUnique) {}
  void Assign(const TVEVMetaObjectDef& Source) override;
  void LoadFromStream(TVEVStream& Stream) override;
  void SaveToStream(TVEVStream& Stream) const override;
  std::unique_ptr<TVEVMetaObjectDef> CreateEmpty() const override {
    return std::make_unique<TVEVConstraintDefUnique>();
  }

  std::vector<TVEVUniqueColumn> UniqueColumns;

 protected:
  explicit TVEVConstraintDefUnique(uint8_t Type) : TVEVConstraintDef(Type) {}
};

// The table's primary key: a unique constraint of its own type, stored alike.
class TVEVConstraintDefPrimary : public TVEVConstraintDefUnique {
 public:
  TVEVConstraintDefPrimary() : TVEVConstraintDefUnique(ctPrimaryKey) {}
  std::unique_ptr<TVEVMetaObjectDef> CreateEmpty() const override {
    return std::make_unique<TVEVConstraintDefPrimary>();
  }
};

// A new, empty constraint of the given type; nullptr for a type without a class.
std::unique_ptr<TVEVConstraintDef> CreateConstraintDef(uint8_t Type);

// The key constraint that a primary or unique index enforces, named after it.
std::unique_ptr<TVEVConstraintDef> KeyConstraintFor(const TVEVIndexDef& Index);

}  // namespace vev
