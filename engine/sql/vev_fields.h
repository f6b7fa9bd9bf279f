// TVEVFields: a list of output column references by name, as grouping and sorting use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vev {

class TVEVAO;

class TVEVFields {
 public:
  TVEVFields() = default;
  explicit TVEVFields(std::vector<std::string> Names) : Names(std::move(Names)) {}
  void Add(std::string Name) { Names.push_back(std::move(Name)); }
  int32_t Count() const { return static_cast<int32_t>(Names.size()); }
  const std::string& Name(int32_t i) const { return Names[static_cast<size_t>(i)]; }
  // The names joined with ";", as an index over them is asked for.
  std::string JoinedNames() const;
  // The columns of Input that the names ("name" or "table.name") refer to;
  // 10309 "Invalid field for 'GROUP BY.' ..." for a name Input lacks.
  std::vector<int32_t> ResolveGroupFields(const TVEVAO& Input) const;

 private:
  std::vector<std::string> Names;
};

}  // namespace vev
