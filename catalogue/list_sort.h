#pragma once
// The order of the column sort of a result list, without widgets.
//
// The order is defined by insertion: the rows are taken in list order, each key is put among the
// keys sorted so far where find_insert_position() says, and descending reads the result
// backwards. Logical keys instead put every row whose key is "假" at the end and every other row
// at the front. Rows with equal keys therefore do not always keep their list order.
//
// list_sort_order() yields exactly that order in O(n log n): each key is converted and ranked once,
// and the place of a row among the rows of equal key follows from how many smaller, equal and
// larger keys were placed before it. Where the tolerance of number keys makes equality not
// transitive (a chain of keys each within the tolerance of the next), the rows of such a chain run
// the position search among themselves on an indexed sequence, O(log^2 n) a row.
// list_sort_order_by_bisection() does literally what the definition says, O(n^2); it is the
// reference of the tests and the benchmark.
#include "sort_key_kind.h"

#include <QByteArray>

#include <span>
#include <string_view>
#include <vector>

// The key texts of one column, in list order: the cell texts, or for the cell-image kind the image
// indexes as decimal texts. They are trimmed and substituted by the sort.
using SortCells = std::span<const std::string_view>;

// The target order: element t is the list row that goes to place t.
std::vector<int> list_sort_order(SortCells cells, const std::vector<QByteArray>& substitutions,
                                 SortKeyKind kind, bool case_sensitive = true, bool ascending = true);

std::vector<int> list_sort_order_by_bisection(SortCells cells, const std::vector<QByteArray>& substitutions,
                                              SortKeyKind kind, bool case_sensitive = true,
                                              bool ascending = true);

// Whether number values contain a chain: sorted, split where neighbours differ by more than the
// tolerance, some group spans more than the tolerance.
bool has_tolerance_chain(std::vector<double> values);
