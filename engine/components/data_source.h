// The data source: the link between a dataset and whatever follows its changes (controls, a detail table).
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "engine/components/component.h"
#include "engine/components/dataset_types.h"

namespace vev {

class TDataSet;
class TField;

class TDataSource : public TComponent {
 public:
  TDataSource() = default;
  ~TDataSource() override;

  TDataSet* DataSet() const { return Linked; }
  void SetDataSet(TDataSet* Value);
  // The dataset's state; dsInactive without one.
  TDataSetState State() const;

  using TListener = std::function<void(TDataEvent Event, TField* Field)>;
  // Hears every event of the dataset (and deLayoutChange when the source is
  // pointed at another dataset). Answers a handle for RemoveListener.
  int32_t AddListener(TListener Listener);
  void RemoveListener(int32_t Handle);

  // A record changed or the dataset moved (Field: the field that changed).
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnStateChange;

 protected:
  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  friend class TDataSet;

  // Called by the dataset.
  void DataEvent(TDataEvent Event, TField* Field);
  void DataSetFreed(TDataSet* DataSet);
  void Broadcast(TDataEvent Event, TField* Field);

  TDataSet* Linked = nullptr;
  std::map<int32_t, TListener> Listeners;
  int32_t NextHandle = 1;
};

}  // namespace vev
