#pragma once
// What the screenshot helpers (tests/*/show_*.cpp) share with scripts/demo/screenshots: each
// window to be cut out of the screen is printed as "NAME x y w h" (its frame on the screen), then
// "ready" once everything is shown; the helper stays up until the script has taken the screen.
class QWidget;

namespace testsupport {

// Prints "NAME x y w h": the window's frame, united with the pop-up (a menu shown over it) when
// one is given and visible.
void print_frame(const char* name, const QWidget* window, const QWidget* popup = nullptr);
// Prints "ready": every window has been printed and is on the screen.
void print_ready();

// Ends the process after `seconds` (detached workers may still run: no static destructors).
void end_after(int seconds);

} // namespace testsupport
