// The component base: a named object with an owner that frees it, a loading
// step, and notification of other components when it is freed.
//
// An owner holds the components it owns and frees them, last added first,
// when it is freed itself. A component that refers to another without owning
// it asks for a free notification: when the other is freed, Notification is
// called with it so the reference can be dropped.
//
// Loading stands for reading stored property values: a component is built,
// its stored values are set while IsLoading() is true, and Loaded() then acts
// on them (a database stored as connected connects there).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vev {

enum class TOperation { opInsert, opRemove };

class TComponent {
 public:
  TComponent() = default;
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return ComponentName; }
  virtual void SetName(const std::string& NewName) { ComponentName = NewName; }
  TComponent* Owner() const { return OwnerPtr; }

  // Takes Component into this owner's keeping and answers it.
  template <class T>
  T& Own(std::unique_ptr<T> Component) {
    T& Result = *Component;
    InsertComponent(std::move(Component));
    return Result;
  }
  // Frees an owned component now; nothing for one this owner does not hold.
  void FreeComponent(TComponent* Component);
  // The owned components, in the order they were added.
  std::vector<TComponent*> Components() const;

  // Reading stored values: between BeginLoading and Loaded.
  void BeginLoading() { Loading = true; }
  bool IsLoading() const { return Loading; }
  virtual void Loaded() { Loading = false; }
  // Design mode: the component is being edited rather than run.
  bool IsDesigning() const { return Designing; }
  void SetDesigning(bool Value) { Designing = Value; }

  // Other is told, through Notification, when this component is freed; and
  // this one when Other is.
  void FreeNotification(TComponent* Other);
  void RemoveFreeNotification(TComponent* Other);

 protected:
  // Frees the owned components, last added first. A derived owner whose
  // components refer back to it calls this first in its own destructor.
  void DestroyComponents();
  // Component is being freed (opRemove) or was added to this owner (opInsert).
  virtual void Notification(TComponent* Component, TOperation Operation) {}

 private:
  void InsertComponent(std::unique_ptr<TComponent> Component);

  std::string ComponentName;
  TComponent* OwnerPtr = nullptr;
  bool Loading = false;
  bool Designing = false;
  std::vector<std::unique_ptr<TComponent>> Owned;
  std::vector<TComponent*> Notified;
};

}  // namespace vev
