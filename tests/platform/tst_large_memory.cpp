// Large blocks go back to the system when freed, also after a larger block was freed (the C
// library's allocator would otherwise raise its size for such blocks and keep the next ones).
#include "large_memory.h"

#include <QTest>

#include <cstdlib>
#include <cstring>

// A sanitizer's allocator stands in for the C library's and tells nothing of its blocks.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LIBC_ALLOCATOR 1
#include <malloc.h>

namespace {
// Through a pointer that the compiler cannot see through, so that no allocation is left out.
void* (*volatile allocate)(size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

// Bytes of the blocks that the allocator holds straight from the system.
size_t system_block_bytes()
{
    return mallinfo2().hblkhd;
}
} // namespace
#endif

class TestLargeMemory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blocks_stay_with_the_system_after_a_larger_free()
    {
#if !defined(LIBC_ALLOCATOR)
        QSKIP("the C library's allocator is not the one in use");
#else
        keep_large_blocks_returned();
        keep_large_blocks_returned(); // a second call changes nothing
        for (size_t larger : {size_t(1) << 20, size_t(8) << 20, size_t(30) << 20}) {
            void* big = allocate(larger);
            QVERIFY(big);
            std::memset(big, 1, larger);
            release(big);
            for (size_t size : {size_t(large_block_bytes), size_t(large_block_bytes) * 3, size_t(1) << 20}) {
                const size_t before = system_block_bytes();
                void* block = allocate(size);
                QVERIFY(block);
                std::memset(block, 2, size);
                const size_t held = system_block_bytes();
                release(block);
                QVERIFY2(held >= before + size,
                         qPrintable(QStringLiteral("%1 bytes after a free of %2").arg(size).arg(larger)));
                QCOMPARE(system_block_bytes(), before); // given back at once
            }
        }
#endif
    }
};

QTEST_GUILESS_MAIN(TestLargeMemory)
#include "tst_large_memory.moc"
