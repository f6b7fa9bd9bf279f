// Error codes of the stored definition forms: one per member and direction, so a failure names the member.
#pragma once

#include <cstdint>

namespace vev {

// The code a short write of a member raises, and the code a short or
// inconsistent read of it raises.
struct TVEVMemberCodes {
  int32_t Write;
  int32_t Read;
};

namespace DefCodes {
// Definition lists.
constexpr TVEVMemberCodes ListCount{10160, 10161};
constexpr TVEVMemberCodes ConstraintType{10162, 10163};
// The common head.
constexpr TVEVMemberCodes NameLength{10164, 10165};
constexpr TVEVMemberCodes Name{10166, 10167};
constexpr TVEVMemberCodes ObjectID{10168, 10169};
// Field definitions.
constexpr TVEVMemberCodes BaseDataType{10170, 10171};
constexpr TVEVMemberCodes DataType{10172, 10173};
constexpr TVEVMemberCodes Size{10174, 10175};
constexpr TVEVMemberCodes BlobCompressionAlgorithm{10176, 10177};
constexpr TVEVMemberCodes BlobCompressionMode{10178, 10179};
constexpr TVEVMemberCodes BlobBlockSize{10180, 10181};
constexpr TVEVMemberCodes AutoincIncrement{10182, 10183};
constexpr TVEVMemberCodes AutoincInitialValue{10184, 10185};
constexpr TVEVMemberCodes AutoincMinValue{10186, 10187};
constexpr TVEVMemberCodes AutoincMaxValue{10188, 10189};
constexpr TVEVMemberCodes AutoincCycled{10190, 10191};
constexpr TVEVMemberCodes DefaultValue{10192, 10193};
// Index definitions and their columns.
constexpr TVEVMemberCodes IndexKind{10194, 10195};
constexpr TVEVMemberCodes Unique{10196, 10197};
constexpr TVEVMemberCodes Primary{10198, 10199};
constexpr TVEVMemberCodes ColumnCount{10200, 10201};
constexpr TVEVMemberCodes RootPageNo{10202, 10203};
constexpr TVEVMemberCodes ColumnNameLength{10204, 10205};
constexpr TVEVMemberCodes ColumnName{10206, 10207};
constexpr TVEVMemberCodes Descending{10208, 10209};
constexpr TVEVMemberCodes CaseInsensitive{10210, 10211};
constexpr TVEVMemberCodes MaxIndexedSize{10212, 10213};
// Constraint definitions.
constexpr TVEVMemberCodes ReservedID{10214, 10215};
constexpr TVEVMemberCodes TableID{10216, 10217};
constexpr TVEVMemberCodes TargetID{10218, 10219};
constexpr TVEVMemberCodes ReservedName{10220, 10221};
constexpr TVEVMemberCodes TableName{10222, 10223};
constexpr TVEVMemberCodes TargetName{10224, 10225};
constexpr TVEVMemberCodes MinValue{10226, 10227};
constexpr TVEVMemberCodes MaxValue{10228, 10229};
constexpr TVEVMemberCodes UniqueColumnCount{10230, 10231};
constexpr TVEVMemberCodes UniqueColumnID{10232, 10233};
constexpr TVEVMemberCodes UniqueColumnName{10234, 10235};
// The autoincrement counters block.
constexpr TVEVMemberCodes AutoincCounters{30407, 30408};
}  // namespace DefCodes

}  // namespace vev
