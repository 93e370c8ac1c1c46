#pragma once
// How the column sort of the result lists reads and compares a column's keys.
enum class SortKeyKind : int {
    Number = 0,    // the trimmed cell text as a number, tolerance 1e-7
    Text = 1,      // the trimmed cell text as text
    DateTime = 2,  // the trimmed cell text as a date-time (serial days), tolerance 1e-7
    Logical = 3,   // only the text "假" (false) is told apart from all others
    CellImage = 4, // the cell's image index as a number
};
