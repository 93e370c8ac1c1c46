#pragma once
// What every benchmark shares: how it reads its arguments and starts, its clock, and what it
// reports of its rounds.
#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The whole number argument at `index` (at least 1), or `fallback` when there is none.
inline int count_argument(int argc, char** argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

// A benchmark with windows runs them offscreen unless QT_QPA_PLATFORM names a platform. Called
// before the application object is made.
inline void default_to_offscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// In a build without optimisation, says so: its figures want a Release build (`for_what` names
// them, e.g. " for the ratio").
inline void note_unoptimised_build([[maybe_unused]] const char* for_what = "")
{
#ifndef NDEBUG
    std::printf("note: a build without optimisation; measure a Release build%s\n", for_what);
#endif
}

// Milliseconds of wall time since `t0`.
inline double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The median of the rounds' values (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
