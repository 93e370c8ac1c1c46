#include "query_windows.h"

void register_query_windows() {}
