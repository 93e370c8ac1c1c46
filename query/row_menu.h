#pragma once
// The row menu "试剂操作" of a query window: never in a menu bar, popped up at the mouse over the
// result list's current row.
class ListView;
class QAction;
class QMenu;
class QWidget;

// Its item "跳转到阿拉丁" is missing, hidden for good, or shown exactly while the customer-service
// mode is on.
enum class SupplierItem { None, NeverShown, FollowsServiceMode };

struct RowMenu
{
    QMenu* menu = nullptr;
    QAction* preview = nullptr;  // "预览信息"; null in a menu without it
    QAction* details = nullptr;  // "详细信息"
    QAction* supplier = nullptr; // "跳转到阿拉丁"; null in a menu without it
};

// The menu of `window`: "预览信息" when `with_preview`, "详细信息", then the supplier item.
RowMenu make_row_menu(QWidget* window, bool with_preview, SupplierItem supplier);

// The row right-click: the menu at the mouse, on a current row only.
void popup_row_menu(const RowMenu& menu, const ListView* list);
