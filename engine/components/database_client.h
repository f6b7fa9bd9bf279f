// What a database component needs of a dataset that works through it.
#pragma once

namespace vev {

// A dataset registers itself with its database component (AddDataSet) while
// it uses it; the component closes it when the database disconnects.
class TVEVDatabaseClient {
 public:
  virtual ~TVEVDatabaseClient() = default;
  // Closes the dataset because its database disconnects. The dataset may
  // call RemoveDataSet and ReleaseDatabase from here.
  virtual void CloseForDatabase() = 0;
  // Queries are closed before the other datasets.
  virtual bool IsQuery() const { return false; }
};

}  // namespace vev
