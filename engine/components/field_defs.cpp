/*
 * Keeps the ordered lists of field and index definitions that describe a dataset, and compares
 * their names without regard to ASCII case. Field lists written as ';'-separated text are split
 * into trimmed names, so an index can be found by the leading fields of its key.
 */
#include "engine/components/field_defs.h"

#include <cctype>

namespace vev {

bool SameName(const std::string& Left, const std::string& Right) {
  if (Left.size() != Right.size()) return false;
  // Each byte is cast to unsigned char because toupper is undefined for negative values other than
  // EOF.
  for (size_t i = 0; i < Left.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(Left[i])) != std::toupper(static_cast<unsigned char>(Right[i])))
      return false;
  return true;
}

std::vector<std::string> SplitFieldNames(const std::string& List) {
  std::vector<std::string> Names;
  size_t Start = 0;
  // The loop also runs when Start equals the size, so the name after the last ';' is read: "A; B
  // ;;C" gives A, B, C, and an empty List gives no names.
  while (Start <= List.size()) {
    size_t End = List.find(';', Start);
    if (End == std::string::npos) End = List.size();
    std::string Name = List.substr(Start, End - Start);
    const size_t First = Name.find_first_not_of(" \t");
    const size_t Last = Name.find_last_not_of(" \t");
    if (First != std::string::npos) Names.push_back(Name.substr(First, Last - First + 1));
    Start = End + 1;
  }
  return Names;
}

TFieldDef& TFieldDefs::Add(const std::string& Name, TFieldType DataType, int32_t Size, bool Required) {
  TFieldDef& Def = Items.emplace_back();
  Def.Name = Name;
  Def.DataType = DataType;
  Def.Size = Size;
  Def.Required = Required;
  // Count() is taken after the new item is added, so the first definition gets 1. The returned
  // reference lasts only until a later Add grows the vector.
  Def.FieldNo = Count();
  return Def;
}

int32_t TFieldDefs::IndexOf(const std::string& Name) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (SameName(Items[i].Name, Name)) return static_cast<int32_t>(i);
  return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& Name) const {
  const int32_t Index = IndexOf(Name);
  return Index < 0 ? nullptr : &Items[static_cast<size_t>(Index)];
}

TIndexDef& TIndexDefs::Add(const std::string& Name, const std::string& Fields, uint8_t Options) {
  TIndexDef& Def = Items.emplace_back();
  Def.Name = Name;
  Def.Fields = Fields;
  Def.Options = Options;
  return Def;
}

const TIndexDef* TIndexDefs::Find(const std::string& Name) const {
  for (const TIndexDef& Def : Items)
    if (SameName(Def.Name, Name)) return &Def;
  return nullptr;
}

const TIndexDef* TIndexDefs::FindForFields(const std::string& Fields) const {
  const std::vector<std::string> Wanted = SplitFieldNames(Fields);
  if (Wanted.empty()) return nullptr;
  for (const TIndexDef& Def : Items) {
    const std::vector<std::string> Keys = SplitFieldNames(Def.Fields);
    // This is a prefix match: Wanted "name" matches an index on "NAME;City" but not one on
    // "City;Name".
    if (Keys.size() < Wanted.size()) continue;
    bool Match = true;
    for (size_t i = 0; i < Wanted.size() && Match; ++i) Match = SameName(Keys[i], Wanted[i]);
    if (Match) return &Def;
  }
  return nullptr;
}

}  // namespace vev
