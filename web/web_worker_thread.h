#pragma once
// The thread on which the requests' workers run, one request after another.
//
// It is started through the one starter of worker threads with the first request (and with a later
// one when it could not start), then kept for the life of the process; between requests it waits
// in a blocking read and takes no CPU time. Each request comes to it by value, with its own result
// area and its own control, and nothing of one request stays on the thread for the next: every
// request has its own copy of the record, its own HTTP handle and its own connection. Handing a
// request over and waking the thread costs about half of what starting and joining a thread for
// every request did (some 35 µs against 60 on the machine of web_request_bench).
#include "web_request_worker.h"

// Runs web_request_worker(record) on the worker thread. False when the thread cannot be had: the
// request has not run and its control never hears of an end.
[[nodiscard]] bool run_on_web_worker(WebRequestRecord record);
