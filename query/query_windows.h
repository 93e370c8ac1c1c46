#pragma once
// Registers the query windows with the main window's window registry.
void register_query_windows();
