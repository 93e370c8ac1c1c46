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
} // namespace web_area

// The module's fixed texts: the marker of a request record (7 bytes) and the done text (10 bytes).
// The main program and the updater carry the same module and so the same texts.
inline const QByteArray web_record_marker = QByteArrayLiteral("YHWEBRQ");
inline const QByteArray web_done_text = QByteArrayLiteral("YHWEB-DONE");

// One request's area: private memory of this process, web_area::size bytes, new for every request.
// It has no name anywhere (no file, no shared memory object), so no other process or user can
// create it in advance, open it or read it, and it is never one that existed before. Its pages are
// taken from the system's memory as the body is written into them, never from a file system that
// could run out of room under a write; an area that cannot be had at all makes open() fail. The
// fields before the body are zero in a new area.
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

private:
    QByteArray memory_;
    char* address_ = nullptr;
};

// Asks for huge pages for the part of `area` (a result area's address) from offset `from` on, where
// the system offers them; the worker does so once a body has grown large.
void advise_huge_pages(char* area, std::size_t from);
