#pragma once
// The column table of a query window's result list and the sort that a click on a column's header
// makes: the title's arrow flips, and the rows are sorted by the column in the direction that the
// new arrow means for the column's kind of keys.
#include "sort_key_kind.h"

#include <QString>

#include <optional>
#include <vector>

class ListView;

// One column of the result list: its title as the window definition gives it, its width (0 hides
// it) and, for a column that sorts on a header click, the kind of its keys.
struct ListColumn
{
    QString title;
    int width = 0;
    std::optional<SortKeyKind> sort_key;
};

// The column that a click on header `column` sorts by; null for columns 0 and 1 and for columns
// without a sort key, which never sort.
const ListColumn* sorting_column(const std::vector<ListColumn>& columns, int column);

// The title as it stands, its bare name (the defined title without its arrow, counted in GBK bytes)
// followed by "↑" or "↓", takes the other arrow, and the rows are sorted by list column `column`:
// number keys descending when the arrow becomes "↓", text keys ascending.
void sort_by_header(ListView* list, int column, const ListColumn& definition);
