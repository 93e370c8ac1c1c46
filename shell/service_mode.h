#pragma once
#include <atomic>

// 1 while the customer-service mode is on; 0 at the end of start-up.
extern std::atomic<int> service_mode;
