#pragma once
// The program's skin: one application style sheet and the skinned title-bar menu. Results are
// informative only; the program relies on none of them.
class QWidget;

int SkinH_Attach();
int SkinH_SetTitleMenuBar(QWidget* window, int enable, int a, int b, int c);

// What the calls did, for tests.
bool skin_attached();
bool skin_title_menu_bar_set(const QWidget* window);
