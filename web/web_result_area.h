#pragma once
// The shared result area in which a request's worker leaves the response for web_request.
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

// The POSIX shared memory name of this process's area. The area's name 访问网页_岚舟 is used as its
// UTF-8 bytes (shm names are bytes; glibc takes any byte but "/" and NUL), behind the leading "/" and
// followed by "_" and the process id, so that every process has an area of its own:
// "/访问网页_岚舟_<pid>".
QByteArray web_area_name();

// One request's area: a new, zeroed shared memory object of web_area::size bytes, created with
// O_CREAT|O_EXCL and mode 0600, mapped read-write and unlinked right after it is mapped, so that
// nothing is left behind when the process dies mid-request. An area of the same name that exists
// already is never opened: another process could have planted a result there. A stale one of our own
// (left by an earlier process with the same id) is removed and the creation tried once more; one that
// we may not remove makes open() fail.
class WebResultArea
{
public:
    WebResultArea() = default;
    ~WebResultArea() { close(); }
    WebResultArea(const WebResultArea&) = delete;
    WebResultArea& operator=(const WebResultArea&) = delete;

    bool open();
    void close();
    // Unmaps in a thread of its own: returning a large area's pages to the system takes a while,
    // and nothing refers to them any more (the name is gone already).
    void close_in_background();
    char* address() const { return address_; }

private:
    char* address_ = nullptr;
};

// Prepares fresh private memory (such as a large QByteArray's) for being written in one go: backed
// by huge pages where the system offers them, and faulted in with one call instead of a fault for
// every page.
void prepare_memory(char* memory, std::size_t length);
