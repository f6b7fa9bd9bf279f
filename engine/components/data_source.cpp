/*
 * Links a dataset to listeners and to the OnStateChange and OnDataChange handlers. SetDataSet
 * enters the source in the dataset's Sources list and asks to hear when the dataset is freed;
 * Notification and DataSetFreed undo that link. The dataset calls DataEvent for each of its
 * events, which reaches every listener and then one of the handlers.
 */
#include "engine/components/data_source.h"

#include <algorithm>
#include <vector>

#include "engine/components/dataset.h"

namespace vev {

TDataSource::~TDataSource() { SetDataSet(nullptr); }

void TDataSource::SetDataSet(TDataSet* Value) {
  // Pointing at the same dataset again raises no deLayoutChange.
  if (Value == Linked) return;
  if (Linked != nullptr) {
    std::erase(Linked->Sources, this);
    RemoveFreeNotification(Linked);
  }
  Linked = Value;
  if (Linked != nullptr) {
    Linked->Sources.push_back(this);
    FreeNotification(Linked);
  }
  Broadcast(deLayoutChange, nullptr);
}

TDataSetState TDataSource::State() const { return Linked ? Linked->State() : dsInactive; }

int32_t TDataSource::AddListener(TListener Listener) {
  // Handles start at 1 and are never reused, so a stale handle cannot remove a newer listener;
  // std::map::erase ignores an unknown handle.
  const int32_t Handle = NextHandle++;
  Listeners.emplace(Handle, std::move(Listener));
  return Handle;
}

void TDataSource::RemoveListener(int32_t Handle) { Listeners.erase(Handle); }

void TDataSource::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  // A freed dataset unlinks itself here, so Linked never outlives it.
  if (Operation == TOperation::opRemove && Component == Linked) DataSetFreed(Linked);
}

void TDataSource::DataSetFreed(TDataSet* DataSet) {
  if (DataSet != Linked) return;
  std::erase(Linked->Sources, this);
  Linked = nullptr;
  Broadcast(deLayoutChange, nullptr);
}

void TDataSource::DataEvent(TDataEvent Event, TField* Field) {
  Broadcast(Event, Field);
  switch (Event) {
    case deUpdateState:
      if (OnStateChange) OnStateChange(*this);
      break;
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
      if (OnDataChange) OnDataChange(*this, Field);
      break;
    default:
      break;
  }
}

void TDataSource::Broadcast(TDataEvent Event, TField* Field) {
  // A listener may remove itself or others while it runs.
  std::vector<int32_t> Handles;
  for (const auto& [Handle, Listener] : Listeners) Handles.push_back(Handle);
  for (int32_t Handle : Handles) {
    auto Found = Listeners.find(Handle);
    if (Found != Listeners.end()) {
      // The copy keeps the function alive even if the listener erases its own entry while it runs.
      TListener Listener = Found->second;
      Listener(Event, Field);
    }
  }
}

}  // namespace vev
