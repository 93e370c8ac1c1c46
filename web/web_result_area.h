#pragma once
// The result area in which a request's worker leaves the response for web_request.
//
// Layout (offsets from the start; integers little-endian):
//   +0     4 bytes    body length, signed 32-bit           written after the body
//   +4     251 bytes  reserved, zero
//   +255   10 bytes   done text (web_done_text), no terminator  written after the length
//   +265   1024 bytes raw response headers, then one zero byte when shorter than 1024
//   +1289  ...        response body, written as it arrives
#include <QByteArray>
#include <cstddef>

namespace web_area {
inline constexpr std::size_t size = 0x4000000; // 64 MiB
inline constexpr std::size_t length_offset = 0;
inline constexpr std::size_t done_offset = 255;
inline constexpr std::size_t done_width = 10;
inline constexpr std::size_t headers_offset = 265;
inline constexpr std::size_t headers_width = 1024;
inline constexpr std::size_t body_offset = 1289;
inline constexpr std::size_t body_capacity = size - body_offset; // 67,107,575 bytes
// From this many body bytes on a body is large: it keeps the area's memory instead of being copied
// out of it, the rest of the area is asked for in huge pages, and the area is not used again.
inline constexpr std::size_t large_body = std::size_t(1) << 20;
} // namespace web_area

// The module's fixed texts: the marker of a request record (7 bytes) and the done text (10 bytes).
// The main program and the updater carry the same module and so the same texts.
inline const QByteArray web_record_marker = QByteArrayLiteral("YHWEBRQ");
inline const QByteArray web_done_text = QByteArrayLiteral("YHWEB-DONE");

// One request's area: private memory of this process, web_area::size bytes, zero in every byte when
// the request starts. It has no name anywhere (no file, no shared memory object), so no other process
// or user can create it in advance, open it or read it. Its pages are taken from the system's memory
// as the body is written into them, never from a file system that could run out of room under a
// write; an area that cannot be had at all makes open() fail.
//
// Mapping and unmapping 64 MiB and faulting in its first pages took about a fifth of a small
// request's time, so an area whose worker wrote less than web_area::large_body body bytes is wiped
// where it was written when it closes and kept for the next request (one area for the process,
// which web_request uses one request at a time). Any other area goes back to the system.
class WebResultArea
{
public:
    WebResultArea() = default;
    ~WebResultArea() { close(); }
    WebResultArea(const WebResultArea&) = delete;
    WebResultArea& operator=(const WebResultArea&) = delete;

    bool open();
    void close();
    char* address() const { return address_; }
    // The `length` bytes of the body as a byte set (0 <= length <= web_area::body_capacity), and
    // the area is closed. A large body keeps the area's memory, in which it already lies, instead of
    // being copied out of it.
    QByteArray take_body(qsizetype length);
    // How many body bytes (from +1289) the request's worker wrote into the area, told once the
    // worker has ended; an area without it is never kept.
    void set_body_written(std::size_t bytes) { body_written_ = bytes; }

private:
    QByteArray memory_;
    char* address_ = nullptr;
    std::size_t body_written_ = web_area::body_capacity;
};

// Asks for huge pages for the part of `area` (a result area's address) from offset `from` on, where
// the system offers them; the worker does so once a body has grown large.
void advise_huge_pages(char* area, std::size_t from);
