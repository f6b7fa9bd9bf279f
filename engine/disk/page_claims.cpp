// Page ownership during a database check: claims, and the violations a claim finds.
#include "engine/disk/page_claims.h"

#include "engine/base/format.h"
#include "engine/page/page.h"

namespace vev {

// Every page starts unused, unclaimed and with Type AnyPageType. A later Claim on a page whose
// header SetHeader never recorded therefore reports no type mismatch. Owner names are cleared too,
// so owner indexes start again from 0.
void TVEVPageClaims::Reset(int32_t Total) {
  TPage Unknown;
  Unknown.Type = AnyPageType;
  Pages.assign(static_cast<size_t>(Total), Unknown);
  OwnerNames.clear();
  OwnerIndexes.clear();
}

void TVEVPageClaims::SetHeader(int32_t PageNo, uint16_t Type, int32_t ObjectID) {
  TPage& Page = Pages[static_cast<size_t>(PageNo)];
  Page.Type = Type;
  Page.ObjectID = ObjectID;
}

// try_emplace offers the next free index, the current OwnerNames size, and keeps it only for a new
// phrase. The same phrase always gets the same index: owners "A", "B", "A" map to 0, 1, 0.
int32_t TVEVPageClaims::OwnerIndex(const std::string& Owner) {
  auto [Found, Added] = OwnerIndexes.try_emplace(Owner, static_cast<int32_t>(OwnerNames.size()));
  if (Added) OwnerNames.push_back(Owner);
  return Found->second;
}

bool TVEVPageClaims::Claim(int32_t PageNo, uint16_t Type, const std::string& Owner) {
  if (!Contains(PageNo)) {
    Violation(-1, FormatText("%s links to page %d outside the file", {Owner, PageNo}));
    return false;
  }
  TPage& Page = Pages[static_cast<size_t>(PageNo)];
  // The first owner keeps the page. The violation names the first owner before the second one.
  if (Page.Owner >= 0) {
    Violation(PageNo, FormatText("belongs to the %s and to the %s", {OwnerNames[static_cast<size_t>(Page.Owner)], Owner}));
    return false;
  }
  Page.Owner = OwnerIndex(Owner);
  // A free page is still recorded as owned and the claim returns true.
  if (!Page.Used) Violation(PageNo, FormatText("belongs to the %s but is marked free", {Owner}));
  // A page whose header could not be read is reported with the page headers.
  if (Page.Type != Type && Page.Type != AnyPageType)
    Violation(PageNo, FormatText("belongs to the %s but is not a '%s'", {Owner, PageTypeName(Type)}));
  return true;
}

}  // namespace vev
