// What the engine asks of the user: the default answers and the process-wide registration.
#include "engine/components/user_interaction.h"

#include <atomic>

namespace vev {

// The default answers decline every question and show nothing, so with no registered interaction
// the engine goes on without a password, a repair or a conversion.
bool TVEVUserInteraction::AskPassword(std::string&) { return false; }
bool TVEVUserInteraction::AskRepair(const std::string&) { return false; }
bool TVEVUserInteraction::ConfirmConversion(const std::string&) { return false; }
void TVEVUserInteraction::ShowWarning(const std::string&) {}
void TVEVUserInteraction::ShowError(const std::string&) {}
void TVEVUserInteraction::ShowWait(const std::string&) {}
// Always true, so by default a long operation is never aborted.
bool TVEVUserInteraction::WaitProgress(int32_t) { return true; }
void TVEVUserInteraction::HideWait() {}

namespace {

TVEVUserInteraction& SilentInteraction() {
  static TVEVUserInteraction Silent;
  return Silent;
}

std::atomic<TVEVUserInteraction*> Registered{nullptr};

}  // namespace

void SetUserInteraction(TVEVUserInteraction* Interaction) { Registered.store(Interaction); }

TVEVUserInteraction& UserInteraction() {
  TVEVUserInteraction* Current = Registered.load();
  // When nothing is registered, the static silent instance answers.
  return Current ? *Current : SilentInteraction();
}

}  // namespace vev
