// Record search on disk tables: the model check of filtered and ranged navigation, as for the other storage kinds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/disk/disk_database_data.h"
#include "support/temp_file.h"
#include "table/record_search_model.h"

namespace vev::test {
namespace {

// A database file in a folder of its own, removed with the database data.
class TScratchDiskDatabase : public TVEVDiskDatabaseData {
 public:
  TScratchDiskDatabase() {
    FileName = Folder.File("search.vev");
    PageSize = 1024;
    MaxConnections = 4;
    CreateDatabase();
  }
  // Closes the file before its folder goes.
  ~TScratchDiskDatabase() override { CloseDatabase(); }

 private:
  TTempFolder Folder;
};

const TTableKind DiskKind{"Disk", [] { return std::make_unique<TScratchDiskDatabase>(); },
                          [](TVEVDatabaseData& Database, TVEVBaseSession& Session) {
                            Database.AttachHandle(&Session);
                          }};

INSTANTIATE_TEST_SUITE_P(OnDisk, RecordSearchModel, ::testing::Values(DiskKind),
                         [](const ::testing::TestParamInfo<TTableKind>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace vev::test
