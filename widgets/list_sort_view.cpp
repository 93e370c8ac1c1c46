#include "list_sort_view.h"

#include "list_sort.h"
#include "list_view.h"
#include "sort_keys.h"

#include <QElapsedTimer>

#include <algorithm>
#include <string>
#include <string_view>

int sort_list_view(ListView* list, int column, const std::vector<QByteArray>& substitutions,
                   SortKeyKind key_kind, bool case_sensitive, bool ascending)
{
    QElapsedTimer clock;
    clock.start();
    if (!list)
        return 0;
    const SortKeyKind kind = settle_sort_key_kind(int(key_kind));
    const int current = list->current_row();

    std::vector<std::string_view> cells;
    std::string image_texts;
    if (kind == SortKeyKind::CellImage) {
        // The image indexes as decimal texts.
        const std::vector<int> images = list->column_images(column);
        std::vector<std::pair<size_t, size_t>> at;
        at.reserve(images.size());
        for (int image : images) {
            const std::string text = std::to_string(image);
            at.emplace_back(image_texts.size(), text.size());
            image_texts += text;
        }
        cells.reserve(images.size());
        for (const auto& [offset, length] : at)
            cells.push_back(std::string_view(image_texts).substr(offset, length));
    } else {
        cells = list->column_views(column);
    }

    const std::vector<int> order = list_sort_order(cells, substitutions, kind, case_sensitive, ascending);
    list->reorder_rows(order);
    if (current >= 0) {
        const auto place = std::find(order.begin(), order.end(), current);
        if (place != order.end()) {
            const int row = int(place - order.begin());
            list->set_current_row(row);
            list->scroll_into_view(row);
        }
    }
    return int(clock.elapsed());
}
