#pragma once
// Registers the consulting, wait, web chat and feedback windows with the window registry.
//
// 更新客服列表 and 在线质询 are opened in this order. A consulting window is shown and then builds
// its agent list; opening them again while a consulting window is open (built or still building)
// brings the open windows to the front. The agent lists are built one at a time: a consulting window
// opened while a closed one's last probe is still under way builds its list once that build has
// unwound. The feedback window is modal: its opener returns when it has closed.
void register_consult_windows();
