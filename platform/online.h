#pragma once
// Whether the computer is online: an up, non-loopback interface and a default route.
#include <functional>

bool is_online();
// Tests replace the check; an empty function restores the real one.
void set_online_test(std::function<bool()> test);
