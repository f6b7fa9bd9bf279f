// The crash point registry: one armed name and its action.
#include "engine/disk/crash_point.h"

namespace vev {
namespace {

struct TArmedPoint {
  std::string Name;
  std::function<void()> Action;
};

TArmedPoint& Armed() {
  static TArmedPoint Point;
  return Point;
}

}  // namespace

void CrashPoint(std::string_view Name) {
  TArmedPoint& Point = Armed();
  if (Point.Action && Point.Name == Name) Point.Action();
}

void ArmCrashPoint(std::string_view Name, std::function<void()> Action) {
  Armed() = TArmedPoint{std::string(Name), std::move(Action)};
}

}  // namespace vev
