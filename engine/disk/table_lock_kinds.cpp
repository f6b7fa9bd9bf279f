// The compatibility matrix of the table lock kinds and the covering rule derived from it.
#include "engine/disk/table_lock_kinds.h"

namespace vev {
namespace {

// Row: held kind; column: requested kind.
constexpr bool Compatible[TableLockKindCount][TableLockKindCount] = {
    {1, 1, 1, 1, 1, 1, 0},  // open
    {1, 1, 1, 1, 0, 1, 0},  // read
    {1, 1, 1, 0, 1, 1, 0},  // edit
    {1, 1, 0, 0, 0, 1, 0},  // transaction edit
    {1, 0, 1, 0, 0, 1, 0},  // write
    {1, 1, 1, 1, 1, 1, 0},  // record
    {0, 0, 0, 0, 0, 0, 0},  // exclusive
};

bool IsKind(uint8_t Kind) { return Kind < TableLockKindCount; }

}  // namespace

bool TableLocksCompatible(uint8_t Held, uint8_t Requested) {
  return IsKind(Held) && IsKind(Requested) && Compatible[Held][Requested];
}

bool TableLockGrantable(uint8_t HeldByOther, uint8_t Requested) {
  if (HeldByOther == tlEdit && Requested == tlTransactionEdit) return true;
  return TableLocksCompatible(HeldByOther, Requested);
}

bool TableLockCovers(uint8_t Held, uint8_t Requested) {
  if (!IsKind(Held) || !IsKind(Requested)) return false;
  for (uint8_t Other = 0; Other < TableLockKindCount; ++Other)
    if (Compatible[Held][Other] && !Compatible[Requested][Other]) return false;
  return true;
}

}  // namespace vev
