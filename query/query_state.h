#pragma once
// The state that each catalogue query window keeps for the whole run of the program: one record per
// window, whether or not the window is open. Nothing resets it when the window closes or opens
// again; at program start every field is 0, empty or the empty list.
#include "news_loader.h"

#include <QByteArray>

#include <atomic>

struct QueryWindowState
{
    // Shared with the window's search worker; every read and write is atomic.
    std::atomic<int> ready{0};  // 1: created and no search running
    std::atomic<int> cancel{0}; // 1: a close waits for the running search

    // The window thread's own.
    // The column that the last search button chose; 仪器查询 keeps none (its search column comes
    // from its search-kind box), so its record's stays empty.
    QByteArray search_field;
    NewsList news; // the news ticker's list, position and headline link (news.h)
    int news_pos = 0;
    QByteArray news_link;
};

extern QueryWindowState instrument_state; // 仪器查询
extern QueryWindowState reagent_state;    // 试剂查询
extern QueryWindowState imported_state;   // 进口试剂查询
extern QueryWindowState msds_state;       // MSDS文档查询
