#include "web_result_area.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr std::size_t first_page = 4096;
static_assert(first_page >= web_area::body_offset);

// The area of the last small request, zero in every byte, ready for the next one.
std::mutex spare_mutex;
QByteArray spare_area;

} // namespace

bool WebResultArea::open()
{
    close();
    {
        std::lock_guard lock(spare_mutex);
        memory_ = std::exchange(spare_area, QByteArray());
    }
    if (memory_.size() == qsizetype(web_area::size)) {
        address_ = memory_.data();
        return true;
    }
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
    // The block is mapped anew from the system, whose pages are zero; only its first page may hold
    // bytes of the allocator's (AddressSanitizer's fills the start of every new block).
    std::memset(address_, 0, first_page);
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
    if (memory_.size() == qsizetype(web_area::size) && body_written_ < web_area::large_body) {
        // Only the fields and the body's first bytes were written: zero them, and the area is as new.
        std::memset(memory_.data(), 0, web_area::body_offset + body_written_);
        std::lock_guard lock(spare_mutex);
        spare_area = std::move(memory_);
    }
    memory_ = QByteArray();
    address_ = nullptr;
    body_written_ = web_area::body_capacity;
}

QByteArray WebResultArea::take_body(qsizetype length)
{
    QByteArray body;
    if (address_ && length > 0 && std::size_t(length) <= web_area::body_capacity) {
        if (std::size_t(length) >= web_area::large_body) {
            // Copying it would cost more than the address space that the rest of the area holds
            // (pages never written take no memory). Cutting off the fields in front moves the byte
            // set's start; nothing is copied.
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
