// Preloaded into the updater by its tests (LD_PRELOAD): the Nth call of renameat, N from the
// environment variable YH_CRASH_AT_RENAME, kills the process with SIGKILL before it renames, as a
// crash or a kill between two moves into place would. Every other call renames as usual.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

extern "C" int renameat(int old_dir, const char* old_path, int new_dir, const char* new_path)
{
    static std::atomic<int> calls{0};
    static const int crash_at = [] {
        const char* v = std::getenv("YH_CRASH_AT_RENAME");
        return v ? std::atoi(v) : 0;
    }();
    if (++calls == crash_at)
        ::kill(::getpid(), SIGKILL);
    using Rename = int (*)(int, const char*, int, const char*);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat"));
    return real(old_dir, old_path, new_dir, new_path);
}
