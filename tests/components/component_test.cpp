/*
 * Checks how TComponent ownership and free notification work, using a subclass that logs its own
 * name when destroyed and drops a pointer when told the referenced component is removed. Own takes
 * a unique_ptr, becomes the component's owner and returns a reference to it. The owner's
 * destruction and FreeComponent both send the notifications that the subclass reacts to.
 */
#include "engine/components/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vev {
namespace {

// Records the notifications it receives and, when freed, its name in Log.
class TRecordingComponent : public TComponent {
 public:
  explicit TRecordingComponent(std::string NameText, std::vector<std::string>* FreedLog = nullptr)
      : Log(FreedLog) {
    SetName(NameText);
  }
  // DestroyComponents runs before the name is logged, so owned components log first, last added
  // first: Second, First, Owner.
  ~TRecordingComponent() override {
    DestroyComponents();
    if (Log != nullptr) Log->push_back(Name());
  }
  TComponent* Referenced = nullptr;

 protected:
  // Only an opRemove for the component held in Referenced clears it; every other notification is
  // ignored.
  void Notification(TComponent* Component, TOperation Operation) override {
    if (Operation == TOperation::opRemove && Component == Referenced) Referenced = nullptr;
  }

 private:
  std::vector<std::string>* Log;
};

TEST(ComponentTest, AnOwnerFreesItsComponentsLastAddedFirst) {
  std::vector<std::string> Freed;
  {
    TRecordingComponent Owner("Owner", &Freed);
    Owner.Own(std::make_unique<TRecordingComponent>("First", &Freed));
    auto& Second = Owner.Own(std::make_unique<TRecordingComponent>("Second", &Freed));
    EXPECT_EQ(Second.Owner(), &Owner);
    EXPECT_EQ(Owner.Components().size(), 2u);
  }
  EXPECT_EQ(Freed, (std::vector<std::string>{"Second", "First", "Owner"}));
}

TEST(ComponentTest, FreeingAReferencedComponentClearsTheReference) {
  TRecordingComponent Owner("Owner");
  auto& Database = Owner.Own(std::make_unique<TRecordingComponent>("Database"));
  auto& Table = Owner.Own(std::make_unique<TRecordingComponent>("Table"));
  Table.Referenced = &Database;
  // Table asks to be told when Database goes, so FreeComponent both removes Database from the
  // owner's list and calls Table's Notification.
  Table.FreeNotification(&Database);
  Owner.FreeComponent(&Database);
  EXPECT_EQ(Table.Referenced, nullptr);
  EXPECT_EQ(Owner.Components().size(), 1u);
}

}  // namespace
}  // namespace vev
