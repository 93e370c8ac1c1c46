#pragma once
// Helpers of the query-window tests: a recording fake browser, opening and closing the MSDS window
// through the window registry, and a gate that holds a search worker between two result rows.
#include "msds_window.h"
#include "query_frame.h"
#include "test_support.h"
#include "window_registry.h"

#include "ui_msds_window.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace querytest {

// A browser program that appends each argument it gets as one line to a log.
class FakeBrowser
{
public:
    FakeBrowser()
    {
        QFile f(path());
        if (f.open(QIODevice::WriteOnly)) {
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log().toUtf8() +
                    "'; done\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    QString path() const { return dir_.filePath(QStringLiteral("browser")); }
    QString log() const { return dir_.filePath(QStringLiteral("browser.log")); }
    QStringList lines() const
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList l = QString::fromUtf8(f.readAll()).split(u'\n');
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    void clear() const { QFile::remove(log()); }

private:
    QTemporaryDir dir_;
};

inline MsdsQueryWindow* open_msds()
{
    return qobject_cast<MsdsQueryWindow*>(open_window(WindowId::Msds));
}

// Closes the window as the user does and lets its deferred deletion run.
inline void close_and_destroy(QPointer<MsdsQueryWindow>& w)
{
    if (!w)
        return;
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
}

// Holds the search worker before the cancel test of row `at` until released (or until the
// window's cancel flag is set, when `until_cancel`).
class RowGate
{
public:
    RowGate(qint64 at, bool until_cancel) : at_(at), until_cancel_(until_cancel)
    {
        query_test_hooks::before_row = [this](qint64 i) {
            if (i != at_)
                return;
            reached_ = true;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!released_ && !(until_cancel_ && msds_cancel.load() == 1) &&
                   std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~RowGate()
    {
        released_ = true;
        wait_processing_ready();
        query_test_hooks::before_row = nullptr;
    }
    bool reached() const { return reached_; }
    void release() { released_ = true; }
    static void wait_processing_ready()
    {
        (void)QTest::qWaitFor([] { return msds_ready.load() == 1; }, 120000);
    }

private:
    qint64 at_;
    bool until_cancel_;
    std::atomic<bool> reached_{false};
    std::atomic<bool> released_{false};
};

} // namespace querytest
