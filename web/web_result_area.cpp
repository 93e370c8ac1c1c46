#include "web_result_area.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {
// From this length on the body keeps the area's memory: copying it would cost more than the
// address space that the rest of the area holds (pages never written take no memory).
constexpr qsizetype keep_area_from = qsizetype(1) << 20;
} // namespace

bool WebResultArea::open()
{
    close();
    try {
        memory_ = QByteArray(qsizetype(web_area::size), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        memory_ = QByteArray();
    }
    if (memory_.size() != qsizetype(web_area::size)) {
        memory_ = QByteArray();
        return false;
    }
    address_ = memory_.data();
    std::memset(address_, 0, web_area::body_offset);
#ifdef MADV_HUGEPAGE
    // Where the system offers huge pages, a large body takes its memory 2 MiB at a time instead of
    // one fault for every 4 KiB: a third of the CPU time of a 50 MiB body (web_request_bench).
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(address_) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(address_) + web_area::size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    return true;
}

void WebResultArea::close()
{
    memory_ = QByteArray();
    address_ = nullptr;
}

QByteArray WebResultArea::take_body(qsizetype length)
{
    QByteArray body;
    if (address_ && length > 0 && std::size_t(length) <= web_area::body_capacity) {
        if (length >= keep_area_from) {
            // Cutting off the fields in front moves the byte set's start; nothing is copied.
            body = std::move(memory_);
            body.truncate(qsizetype(web_area::body_offset) + length);
            body.remove(0, qsizetype(web_area::body_offset));
        } else {
            body = QByteArray(address_ + web_area::body_offset, length);
        }
    }
    close();
    return body;
}
