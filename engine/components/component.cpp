/*
 * Keeps a tree of components, each owner holding its children in unique_ptrs, and two-way
 * free-notification links kept in the Notified lists of both sides. Destruction runs in a fixed
 * order: linked components are told, owned ones are freed last first, then the component leaves
 * its owner's list and the owner is told.
 */
#include "engine/components/component.h"

#include <algorithm>

namespace vev {

TComponent::~TComponent() {
  // Those who refer to this component drop the reference first; they may
  // free other components in turn, so each is taken off the list before.
  while (!Notified.empty()) {
    TComponent* Other = Notified.back();
    Notified.pop_back();
    std::erase(Other->Notified, this);
    Other->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (OwnerPtr != nullptr) {
    for (auto& Slot : OwnerPtr->Owned) {
      // The component is already being destroyed, so its slot lets go without deleting it again;
      // the emptied slot is then erased.
      if (Slot.get() == this) Slot.release();
    }
    std::erase_if(OwnerPtr->Owned, [](const auto& Slot) { return Slot == nullptr; });
    OwnerPtr->Notification(this, TOperation::opRemove);
  }
}

void TComponent::DestroyComponents() {
  while (!Owned.empty()) {
    std::unique_ptr<TComponent> Last = std::move(Owned.back());
    Owned.pop_back();
    // Cleared first so the child's destructor does not search this owner's list for itself.
    Last->OwnerPtr = nullptr;
    Last.reset();
  }
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> Component) {
  Component->OwnerPtr = this;
  TComponent* Added = Component.get();
  Owned.push_back(std::move(Component));
  Notification(Added, TOperation::opInsert);
}

void TComponent::FreeComponent(TComponent* Component) {
  auto Found = std::find_if(Owned.begin(), Owned.end(), [&](const auto& Slot) { return Slot.get() == Component; });
  if (Found == Owned.end()) return;
  std::unique_ptr<TComponent> Freed = std::move(*Found);
  Owned.erase(Found);
  Freed->OwnerPtr = nullptr;
  // The owner is told while the component still exists, before it is deleted.
  Notification(Freed.get(), TOperation::opRemove);
  Freed.reset();
}

std::vector<TComponent*> TComponent::Components() const {
  std::vector<TComponent*> Result;
  for (const auto& Slot : Owned) Result.push_back(Slot.get());
  return Result;
}

void TComponent::FreeNotification(TComponent* Other) {
  // Links both ways and never twice; a link to itself is ignored.
  if (Other == nullptr || Other == this) return;
  if (std::find(Notified.begin(), Notified.end(), Other) == Notified.end()) Notified.push_back(Other);
  if (std::find(Other->Notified.begin(), Other->Notified.end(), this) == Other->Notified.end())
    Other->Notified.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* Other) {
  if (Other == nullptr) return;
  std::erase(Notified, Other);
  std::erase(Other->Notified, this);
}

}  // namespace vev
