#include "header_sort.h"

#include "gbk.h"
#include "list_sort_view.h"
#include "list_view.h"

const ListColumn* sorting_column(const std::vector<ListColumn>& columns, int column)
{
    if (column <= 1 || size_t(column) >= columns.size() || !columns[size_t(column)].sort_key)
        return nullptr;
    return &columns[size_t(column)];
}

void sort_by_header(ListView* list, int column, const ListColumn& definition)
{
    const SortKeyKind kind = *definition.sort_key;

    // The arrow: the bare name's bytes of the title as it stands, then the other arrow.
    QString bare = definition.title;
    if (bare.endsWith(u'↑') || bare.endsWith(u'↓'))
        bare.chop(1);
    const qsizetype b = unicode_to_gbk(bare).size();
    const QByteArray up = unicode_to_gbk(QStringLiteral("↑")), down = unicode_to_gbk(QStringLiteral("↓"));
    const QByteArray title = list->column_title(column);
    const QByteArray name = title.left(b);
    const bool was_up = title == name + up;
    list->set_column_title(column, name + (was_up ? down : up));

    // The same arrow means opposite directions for text keys and for the others (numbers).
    const bool ascending = kind == SortKeyKind::Text ? was_up : !was_up;
    sort_list_view(list, column, {}, kind, true, ascending);
}
