#pragma once
// Large blocks of memory (a result of a million rows, the texts of a long list) go back to the
// system as soon as they are freed.
//
// The C library's allocator takes a block of 128 KiB or more straight from the system and gives it
// back on free. Out of the box it raises that size after each large free (up to 32 MiB), so that
// the next result's and the next list's blocks come from its heaps instead, where a freed block
// stays with the process (between blocks still in use, in the arena of a thread long gone) and
// each search leaves more behind. keep_large_blocks_returned() fixes the size at 128 KiB for the
// whole process; it is called once by whatever is about to hold such blocks, and the later calls
// do nothing.
void keep_large_blocks_returned();

// The size from which a block is taken from the system and given back on free.
inline constexpr long large_block_bytes = 128 * 1024;
