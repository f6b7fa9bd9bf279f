// BLOB field checks and descriptors for the memory and temporary tables.
#include "engine/memory/blob_field.h"

#include "engine/base/vev_exception.h"

namespace vev {

const TVEVFieldDef& BlobField(const TVEVFieldDefs& Fields, int32_t FieldNo) {
  // The range check comes before Item. An out-of-range number and a non-BLOB field therefore both
  // give 20161.
  if (FieldNo < 0 || FieldNo >= Fields.Count() || !IsBlobBaseType(Fields.Item(FieldNo).BaseDataType))
    throw EVEVException(20161, "Field #%d is not a BLOB field", {FieldNo});
  return Fields.Item(FieldNo);
}

TVEVCompressedStreamHeader NewBlobHeader(const TVEVFieldDef& Field) {
  // A zero block size is refused before any header is built.
  if (Field.BlobBlockSize == 0) throw EVEVException(10420, "Stream block size = 0 is not allowed");
  TVEVCompressedStreamHeader Header;
  Header.BlockSize = Field.BlobBlockSize;
  Header.CompressionAlgorithm = Field.BlobCompressionAlgorithm;
  Header.CompressionMode = Field.BlobCompressionMode;
  return Header;
}

}  // namespace vev
