// The data-access layer's field and index definitions: what a dataset's fields and indexes look like, independent of storage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/value/field_type.h"

namespace vev {

class TFieldDef {
 public:
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  // Characters of a text field, bytes of a byte field; 0 otherwise.
  int32_t Size = 0;
  bool Required = false;
  // 1-based position in the dataset's record; 0 before it is known.
  int32_t FieldNo = 0;
};

class TFieldDefs {
 public:
  TFieldDef& Add(const std::string& Name, TFieldType DataType, int32_t Size = 0, bool Required = false);
  void Clear() { Items.clear(); }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  bool Empty() const { return Items.empty(); }
  TFieldDef& operator[](int32_t Index) { return Items.at(static_cast<size_t>(Index)); }
  const TFieldDef& operator[](int32_t Index) const { return Items.at(static_cast<size_t>(Index)); }
  // By name, ignoring case; -1 when none.
  int32_t IndexOf(const std::string& Name) const;
  const TFieldDef* Find(const std::string& Name) const;
  std::vector<TFieldDef>::const_iterator begin() const { return Items.begin(); }
  std::vector<TFieldDef>::const_iterator end() const { return Items.end(); }

 private:
  std::vector<TFieldDef> Items;
};

// Index options: bits of a set.
constexpr uint8_t ixPrimary = 1;
constexpr uint8_t ixUnique = 2;
constexpr uint8_t ixDescending = 4;
constexpr uint8_t ixCaseInsensitive = 8;

class TIndexDef {
 public:
  std::string Name;
  // The key fields, separated by ';'.
  std::string Fields;
  uint8_t Options = 0;
};

class TIndexDefs {
 public:
  TIndexDef& Add(const std::string& Name, const std::string& Fields, uint8_t Options = 0);
  void Clear() { Items.clear(); }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  bool Empty() const { return Items.empty(); }
  TIndexDef& operator[](int32_t Index) { return Items.at(static_cast<size_t>(Index)); }
  const TIndexDef& operator[](int32_t Index) const { return Items.at(static_cast<size_t>(Index)); }
  // By name, ignoring case; nullptr when none.
  const TIndexDef* Find(const std::string& Name) const;
  // The first index whose leading key fields are Fields (';'-separated, case
  // ignored); nullptr when none.
  const TIndexDef* FindForFields(const std::string& Fields) const;
  std::vector<TIndexDef>::const_iterator begin() const { return Items.begin(); }
  std::vector<TIndexDef>::const_iterator end() const { return Items.end(); }

 private:
  std::vector<TIndexDef> Items;
};

// The names of a ';'-separated field list, trimmed; empty names dropped.
std::vector<std::string> SplitFieldNames(const std::string& List);
// Names compare without regard to case (ASCII).
bool SameName(const std::string& Left, const std::string& Right);

}  // namespace vev
