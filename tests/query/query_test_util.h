#pragma once
// Helpers of the query-window tests: a recording fake browser, opening and closing the query
// windows through the window registry, the frame of a window, a gate that holds a search worker
// between two result rows, and a connection held by another thread.
#include "db.h"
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

// The query frame of a query window.
inline QueryFrame* frame_of(const QWidget* window)
{
    return window ? window->findChild<QueryFrame*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Closes the window as the user does and lets its deferred deletion run.
template <typename Window> void close_and_destroy(QPointer<Window>& w)
{
    if (!w)
        return;
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
}

// Holds the search worker of the window with `state` before the cancel test of row `at` until
// released (or until the window's cancel flag is set, when `until_cancel`).
class RowGate
{
public:
    RowGate(qint64 at, bool until_cancel, const QueryWindowState& state = msds_state)
        : at_(at), until_cancel_(until_cancel), state_(state)
    {
        query_test_hooks::before_row = [this](qint64 i) {
            if (i != at_)
                return;
            reached_ = true;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!released_ && !(until_cancel_ && state_.cancel.load() == 1) &&
                   std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~RowGate()
    {
        released_ = true;
        (void)QTest::qWaitFor([this] { return state_.ready.load() == 1; }, 120000);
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
    const QueryWindowState& state_;
    std::atomic<bool> reached_{false};
    std::atomic<bool> released_{false};
};

// The program's connection, held by a thread of its own from a statement's execution until
// release(), as a worker holds it while it reads a long result.
class HeldConnection
{
public:
    HeldConnection()
    {
        thread_ = std::thread([this] {
            db_execute(QByteArrayLiteral("select 1"));
            ResultSet rs = db_fetch_result();
            held_ = true;
            while (!released_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            db_free_result(rs);
            freed_ = true;
        });
        while (!held_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HeldConnection()
    {
        released_ = true;
        thread_.join();
    }
    void release() { released_ = true; }
    bool freed() const { return freed_; }

private:
    std::thread thread_;
    std::atomic<bool> held_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> freed_{false};
};

} // namespace querytest
