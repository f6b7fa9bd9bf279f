// The engine session as the table layer uses it: its identifier, its transaction state and its last sequence values.
#include "engine/table/base_session.h"

#include <algorithm>

#include "engine/meta/meta_defs.h"

namespace vev {

namespace {

// Comparator for lower_bound over SequenceValues, which is kept sorted by ID.
bool IDBelow(const TVEVSessionNamedObjectSequenceValue& Item, int32_t ID) { return Item.ID < ID; }

}  // namespace

void TVEVBaseSession::SetSequenceValue(const TVEVSessionNamedObjectSequenceValue& Value) {
  TVEVSessionNamedObjectSequenceValue Stored = Value;
  // The name is cut to MaxDefNameLength before both the lookup and the store, so a longer name
  // matches its cut form.
  if (Stored.Name.size() > MaxDefNameLength) Stored.Name.resize(MaxDefNameLength);
  // Entries with ID -1 are matched by name, case ignored, among other -1 entries only; any other
  // ID is found by binary search.
  if (Stored.ID == -1) {
    auto Same = std::find_if(SequenceValues.begin(), SequenceValues.end(),
                             [&](const auto& Item) { return Item.ID == -1 && SameDefName(Item.Name, Stored.Name); });
    if (Same != SequenceValues.end()) {
      *Same = std::move(Stored);
      return;
    }
  } else {
    auto At = std::lower_bound(SequenceValues.begin(), SequenceValues.end(), Stored.ID, IDBelow);
    if (At != SequenceValues.end() && At->ID == Stored.ID) {
      *At = std::move(Stored);
      return;
    }
  }
  // With no match the entry goes in at its ID's lower bound, which keeps the order; a new -1 entry
  // lands before the -1 entries already there.
  auto At = std::lower_bound(SequenceValues.begin(), SequenceValues.end(), Stored.ID, IDBelow);
  SequenceValues.insert(At, std::move(Stored));
}

const TVEVSessionNamedObjectSequenceValue* TVEVBaseSession::FindSequenceValueByName(std::string_view Name) const {
  // Linear scan: the first entry with the name is returned, whatever its ID.
  auto Found = std::find_if(SequenceValues.begin(), SequenceValues.end(),
                            [&](const auto& Item) { return SameDefName(Item.Name, Name); });
  return Found == SequenceValues.end() ? nullptr : &*Found;
}

const TVEVSessionNamedObjectSequenceValue* TVEVBaseSession::FindSequenceValueById(int32_t ID) const {
  auto At = std::lower_bound(SequenceValues.begin(), SequenceValues.end(), ID, IDBelow);
  return At != SequenceValues.end() && At->ID == ID ? &*At : nullptr;
}

void TVEVBaseSession::RemoveSequenceValue(int32_t ID) {
  auto At = std::lower_bound(SequenceValues.begin(), SequenceValues.end(), ID, IDBelow);
  // Only the first entry with the ID is erased; an absent ID changes nothing.
  if (At != SequenceValues.end() && At->ID == ID) SequenceValues.erase(At);
}

}  // namespace vev
