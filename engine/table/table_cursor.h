// The cursor as the table layer sees it: which table it opened, through which session.
#pragma once

#include <string>

namespace vev {

class TVEVBaseSession;

// One table opened through a session. Positioning, record buffers and the
// record operations belong to the session layer, which derives its cursors
// from this class; table data objects keep a list of these and read only
// what is here.
class TVEVCursor {
 public:
  TVEVCursor() = default;
  TVEVCursor(const TVEVCursor&) = delete;
  TVEVCursor& operator=(const TVEVCursor&) = delete;
  virtual ~TVEVCursor() = default;

  std::string TableName;
  TVEVBaseSession* Session = nullptr;
};

}  // namespace vev
