#pragma once

namespace korvix::tsdb {

// Column positions of a test program's two tables, counted from 0 in the
// tables' own column order. The test system's column names vary between
// versions, so the tool reads and writes these columns by position.
namespace TestStepColumns {
inline constexpr int kName = 4;              // Null marks a row that is not a step
inline constexpr int kNumbers[] = {1, 11};   // both carry the step number
inline constexpr int kNote = 10;
inline constexpr int kLeftEmptyInCopy = 12;
}  // namespace TestStepColumns

// 4100_Func_DataValue.DB, and the QA cache's copy of it (which adds the
// program's name after these seven).
namespace DataValueColumns {
inline constexpr int kStep = 0;              // Test Step Index; 0 = the whole program
inline constexpr int kParameterName = 4;
inline constexpr int kLoadNo = 5;
inline constexpr int kValue = 6;
inline constexpr int kUsed = 7;              // positions 0..6 are the ones read by position
}  // namespace DataValueColumns

}  // namespace korvix::tsdb
