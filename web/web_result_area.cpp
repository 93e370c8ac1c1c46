/*
 * Creates, maps and releases the shared memory for one response, and readies private memory for a
 * large copy. After open() the name and descriptor are gone, so address_ is the only handle on the
 * area until one of the two close methods gives it up. prepare_memory uses none of that state and
 * ignores madvise failures, since the pages then fault in on first write.
 */
#include "web_result_area.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

QByteArray web_area_name()
{
    return QByteArray("/访问网页_岚舟_") + QByteArray::number(qint64(::getpid()));
}

bool WebResultArea::open()
{
    close();
    const QByteArray name = web_area_name();
    int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Never open what is there; remove it if it is ours (the sticky /dev/shm refuses others').
        if (::shm_unlink(name.constData()) == 0)
            fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return false;
    // Stays MAP_FAILED when ftruncate fails, so either failure still passes through the unlink and
    // close below.
    void* p = MAP_FAILED;
    if (::ftruncate(fd, off_t(web_area::size)) == 0)
        p = ::mmap(nullptr, web_area::size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::shm_unlink(name.constData());
    ::close(fd);
    if (p == MAP_FAILED)
        return false;
    address_ = static_cast<char*>(p);
    return true;
}

void WebResultArea::close()
{
    if (address_) {
        ::munmap(address_, web_area::size);
        address_ = nullptr;
    }
}

void WebResultArea::close_in_background()
{
    if (!address_)
        return;
    char* p = address_;
    // Cleared first, so that a later close() or the destructor cannot unmap the range twice.
    address_ = nullptr;
    try {
        std::thread([p] { ::munmap(p, web_area::size); }).detach();
    } catch (const std::system_error&) {
        ::munmap(p, web_area::size);
    }
}

void prepare_memory(char* memory, std::size_t length)
{
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
#ifdef MADV_HUGEPAGE
    // Rounds inwards to whole 2 MiB blocks: 4 MiB of memory starting at 3 MiB gives 4 to 6 MiB. A
    // short buffer may leave end at or below begin.
    const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + length) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    // madvise wants a page-aligned start; the partial first page faults in on its first write.
    const std::uintptr_t page = 4096;
    const auto from = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(memory) + length) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}
