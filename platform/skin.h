#pragma once
// The program's skin: one application style sheet and the skinned title-bar menu. Results are
// informative only; the program relies on none of them.
class QWidget;

int SkinH_Attach();

// The font 宋体 of `pixels` height on the widget (a Song face, then a CJK face where 宋体 itself is
// missing); the skin's own face is the same.
void set_song_font(QWidget* widget, int pixels);
int SkinH_SetTitleMenuBar(QWidget* window, int enable, int a, int b, int c);

// What the calls did, for tests.
bool skin_attached();
bool skin_title_menu_bar_set(const QWidget* window);
