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
    return true;
}

void advise_huge_pages(char* area, std::size_t from)
{
#ifdef MADV_HUGEPAGE
    // Where the system offers huge pages, the rest of a large body takes its memory 2 MiB at a time
    // instead of one fault for every 4 KiB: a third of the CPU time of a 50 MiB body
    // (web_request_bench). A small body never asks: the advice itself costs more than its pages.
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const auto begin = (start + from + huge - 1) & ~(huge - 1);
    const auto end = (start + web_area::size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)area;
    (void)from;
#endif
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
