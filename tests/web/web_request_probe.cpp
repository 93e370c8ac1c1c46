// Helper of tst_web_request: web_request in a process of its own, so that a test can run it in a
// hostile setting (a nearly full /dev/shm, no memory left for the result area) and see how it ends.
//
//   web_request_probe URL SIZE [--no-room-for area|thread]
//
// Fetches URL and checks that the body is SIZE bytes of the test server's /bytes pattern (byte i is
// i % 251). With --no-room-for, the first request runs while the process may take hardly any more
// memory (an address-space limit above what it holds: 16 MiB, less than a result area needs, or the
// area and 1 MiB, less than a thread's stack needs) and must give the empty result; then the limit
// is lifted and the request made again. No thread has run in the process before that request, so
// none of the thread stacks that the C library keeps for reuse is there to take.
// Exit code: 0 when every request gave what it should, 1 when one did not, 3 for bad arguments.
#include "web_request.h"
#include "web_result_area.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

bool is_pattern(const QByteArray& body, qsizetype size)
{
    if (body.size() != size)
        return false;
    for (qsizetype i = 0; i < size; ++i)
        if (std::uint8_t(body[i]) != i % 251)
            return false;
    return true;
}

// The process's address space now, in bytes (VmSize).
rlim_t address_space_in_use()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 3;
    const QByteArray url = argv[1];
    const qsizetype size = QByteArray(argv[2]).toLongLong();
    const QByteArray no_room_for = argc > 4 && std::strcmp(argv[3], "--no-room-for") == 0 ? argv[4] : "";
    if (argc > 3 && no_room_for != "area" && no_room_for != "thread")
        return 3;

    if (!no_room_for.isEmpty()) {
        rlimit old{};
        if (getrlimit(RLIMIT_AS, &old) != 0 || address_space_in_use() == 0)
            return 3;
        const rlim_t room = no_room_for == "area" ? rlim_t(16) << 20 : web_area::size + (rlim_t(1) << 20);
        rlimit tight = old;
        tight.rlim_cur = address_space_in_use() + room;
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            return 3;
        const QByteArray body = web_request(url);
        setrlimit(RLIMIT_AS, &old);
        std::printf("without room for the %s: %lld bytes\n", no_room_for.constData(),
                    static_cast<long long>(body.size()));
        if (!body.isEmpty())
            return 1;
    }
    const QByteArray body = web_request(url);
    std::printf("%lld bytes\n", static_cast<long long>(body.size()));
    return is_pattern(body, size) ? 0 : 1;
}
