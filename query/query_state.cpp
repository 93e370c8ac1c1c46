#include "query_state.h"

QueryWindowState instrument_state;
QueryWindowState reagent_state;
QueryWindowState imported_state;
QueryWindowState msds_state;
