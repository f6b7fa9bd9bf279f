// The fixed folders of the five administrations.
#include "app/administration.h"

#include <array>
#include <stdexcept>

namespace vev {

namespace {

constexpr std::array<TAdministration, AdministrationCount> Administrations = {{
    {"Quil+ (standaard)", "c:\\quil+", "C:\\quil+\\", "c:\\reruvovi"},
    {"Quil+01", "c:\\quil+01", "C:\\quil+01\\", "c:\\reruvovi01"},
    {"Quil+02", "c:\\quil+02", "C:\\quil+02\\", "c:\\reruvovi02"},
    {"Quil+03", "c:\\quil+03", "C:\\quil+03\\", "c:\\reruvovi03"},
    {"Quil+04", "c:\\quil+04", "C:\\quil+04\\", "c:\\reruvovi04"},
}};

}  // namespace

const TAdministration& AdministrationByIndex(size_t Index) {
  // An index past the list would otherwise leave the previous administration's
  // folders in place while the alias and database are "switched".
  if (Index >= Administrations.size())
    throw std::out_of_range("Administration " + std::to_string(Index) + " does not exist");
  return Administrations[Index];
}

std::string DestinationDatabaseFileName(const std::string& DestFolder) { return DestFolder + "\\reruvovi.vev"; }

}  // namespace vev
