#pragma once
// The program's windows beside the main window. Each exists at most once: opening an open window
// brings it to the front. The libraries that build a window register its opener at start-up.
#include <functional>

class QWidget;

enum class WindowId {
    Instrument,  // 仪器查询
    Reagent,     // 试剂查询
    Imported,    // 进口试剂查询
    Msds,        // MSDS文档查询
    WebChat,     // 在线客服
    ConsultWait, // 更新客服列表
    Consult,     // 在线质询
    Feedback,    // 建议与BUG提交 (modal)
    About,       // 关于程序
};

// `opener` shows the window (creating it when needed) and returns it; `owner` is the window that
// owns it, or null for none.
using WindowOpener = std::function<QWidget*(QWidget* owner)>;
void register_window(WindowId id, WindowOpener opener);

// Opens the window; null when no opener is registered (that window is not part of this build).
QWidget* open_window(WindowId id, QWidget* owner = nullptr);

// Helper for openers: keeps one instance per id, creates it with `make` when there is none, and
// brings an existing one to the front.
QWidget* show_single_window(QWidget*& slot, const std::function<QWidget*()>& make);
