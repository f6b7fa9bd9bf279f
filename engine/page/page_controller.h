// Base of the objects that interpret one pinned page (index pages derive from it).
#pragma once

#include <cstdint>

#include "engine/page/page.h"

namespace vev {

// Forwards the page's geometry and buffer; it does not own or pin the page.
class TVEVPageController {
 public:
  TVEVPageController() = default;
  explicit TVEVPageController(TVEVPage* Page) : Page(Page) {}
  virtual ~TVEVPageController() = default;

  TVEVPage* GetPage() const { return Page; }
  void SetPage(TVEVPage* Value) { Page = Value; }
  int32_t GetPageNo() const { return Page->PageNo; }
  void SetPageNo(int32_t Value) { Page->PageNo = Value; }
  int32_t PageSize() const { return Page->PageSize(); }
  void SetIsDirty(bool Value) { Page->IsDirty = Value; }
  uint8_t* GetData() const { return Page->GetData(); }
  int32_t DataSize() const { return Page->DataSize(); }
  void GrowBuffer(int32_t NewSize) { Page->GrowBuffer(NewSize); }

 protected:
  TVEVPage* Page = nullptr;
};

}  // namespace vev
