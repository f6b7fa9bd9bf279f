// Which structure of a database file owns each page, as a check finds out, and the violations it reports.
//
// The database checker fills in what every page header and the free space maps
// say (used or free, page type, object id); then each structure it walks (an
// internal file chain, a table's record pages, index trees, BLOB pages) claims
// the pages it reaches. A claim reports a page outside the file, a page marked
// free, a page of another type than the structure keeps, and a page that
// another structure claimed already. Every used page that nothing claimed is a
// page no structure owns.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vev {

struct TVEVCheckViolation {
  // -1 for the file's header records.
  int32_t PageNo;
  std::string Text;
};

class TVEVPageClaims {
 public:
  explicit TVEVPageClaims(std::vector<TVEVCheckViolation>& Violations) : Violations(Violations) {}

  // Pages 0 .. Total - 1, all free and unclaimed.
  void Reset(int32_t Total);
  int32_t Total() const { return static_cast<int32_t>(Pages.size()); }
  bool Contains(int64_t PageNo) const { return PageNo >= 0 && PageNo < Total(); }

  // What the free space maps and the page header say. Requires Contains(PageNo).
  void SetUsed(int32_t PageNo, bool Used) { Pages[static_cast<size_t>(PageNo)].Used = Used; }
  void SetHeader(int32_t PageNo, uint16_t Type, int32_t ObjectID);
  bool IsUsed(int32_t PageNo) const { return Pages[static_cast<size_t>(PageNo)].Used; }
  // AnyPageType when the header could not be read.
  uint16_t Type(int32_t PageNo) const { return Pages[static_cast<size_t>(PageNo)].Type; }
  int32_t ObjectID(int32_t PageNo) const { return Pages[static_cast<size_t>(PageNo)].ObjectID; }
  bool IsClaimed(int32_t PageNo) const { return Pages[static_cast<size_t>(PageNo)].Owner >= 0; }

  // Owner (a phrase such as "table 'leden' record pages") uses PageNo as a
  // page of Type. False, with a violation, when the page is outside the file
  // or claimed already; true otherwise, also when the page is free or of
  // another type (reported too).
  bool Claim(int32_t PageNo, uint16_t Type, const std::string& Owner);

  void Violation(int32_t PageNo, std::string Text) { Violations.push_back({PageNo, std::move(Text)}); }
  size_t ViolationCount() const { return Violations.size(); }

 private:
  struct TPage {
    bool Used = false;
    uint16_t Type;
    int32_t ObjectID = 0;
    // Index into OwnerNames; -1 while unclaimed.
    int32_t Owner = -1;
  };

  int32_t OwnerIndex(const std::string& Owner);

  std::vector<TVEVCheckViolation>& Violations;
  std::vector<TPage> Pages;
  std::vector<std::string> OwnerNames;
  std::unordered_map<std::string, int32_t> OwnerIndexes;
};

}  // namespace vev
