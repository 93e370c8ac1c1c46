// Stands in for the main program in the updater's tests: notes its start in started.log beside its
// own file ("pid PID vs LINE2", line 2 of the vs.txt there), then sleeps until it is ended.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    std::string folder(self, size_t(n));
    folder.resize(folder.rfind('/'));

    std::string version;
    if (FILE* f = std::fopen((folder + "/vs.txt").c_str(), "rb")) {
        std::string text;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, got);
        std::fclose(f);
        const size_t first = text.find("\r\n");
        if (first != std::string::npos) {
            const size_t end = text.find("\r\n", first + 2);
            version = text.substr(first + 2, end == std::string::npos ? std::string::npos : end - first - 2);
        }
    }
    const std::string line = "pid " + std::to_string(::getpid()) + " vs " + version + "\n";
    const int log =
        ::open((folder + "/started.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
        (void)!::write(log, line.data(), line.size());
        ::close(log);
    }
    for (int i = 0; i < 300; ++i)
        ::sleep(1);
    return 0;
}
