#pragma once
// The column sort of a result list: sorts the rows of a list view by one column and shows them in
// the new order (see list_sort.h for the order).
#include "sort_key_kind.h"

#include <QByteArray>

#include <vector>

class ListView;

// Sorts the rows of `list` by the keys of `column` (cell texts, or image indexes for the cell-image
// kind), substituted through `substitutions` (entries "display text:key"). Descending reads the
// ascending order backwards. Every row keeps its texts, images, state image and row data; the view
// receives one change. A row that was current stays current at its new place and is scrolled into
// view. Returns the milliseconds it took.
int sort_list_view(ListView* list, int column, const std::vector<QByteArray>& substitutions,
                   SortKeyKind key_kind, bool case_sensitive = true, bool ascending = true);
