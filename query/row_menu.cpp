#include "row_menu.h"

#include "list_view.h"
#include "service_mode.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

RowMenu make_row_menu(QWidget* window, bool with_preview, SupplierItem supplier)
{
    RowMenu m;
    m.menu = new QMenu(QStringLiteral("试剂操作"), window);
    if (with_preview)
        m.preview = m.menu->addAction(QStringLiteral("预览信息"));
    m.details = m.menu->addAction(QStringLiteral("详细信息"));
    if (supplier != SupplierItem::None) {
        QAction* item = m.menu->addAction(QStringLiteral("跳转到阿拉丁"));
        m.supplier = item;
        item->setVisible(false);
        if (supplier == SupplierItem::FollowsServiceMode)
            follow_service_mode(item, [item](bool on) { item->setVisible(on); });
    }
    return m;
}

void popup_row_menu(const RowMenu& menu, const ListView* list)
{
    if (!list || !menu.menu)
        return;
    if (list->current_row() == -1)
        return;
    menu.menu->popup(QCursor::pos());
}
