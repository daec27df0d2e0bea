#include "DaziruPlatform/FreedMemory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The process's resident pages, from its own statm.
long residentPages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident;
}

} // namespace

// Blocks freed in the middle of the heap stay resident until they are asked back; the call gives
// them back to the system.
TEST(FreedMemory, FreedPagesInTheMiddleOfTheHeapGoBackToTheSystem) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
#endif
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only glibc's heap keeps freed pages this way";
#endif
    const long page = ::sysconf(_SC_PAGESIZE);
    constexpr std::size_t block = 32 * 1024; // well below the size glibc maps on its own
    constexpr std::size_t blocks = 1024;     // 32 MiB in all
    std::vector<char*> kept;
    kept.reserve(blocks);
    for (std::size_t i = 0; i < blocks; ++i) {
        auto* memory = static_cast<char*>(std::malloc(block));
        ASSERT_NE(memory, nullptr);
        std::memset(memory, 1, block);
        kept.push_back(memory);
    }
    // A block after them keeps the heap's end in use, so freeing them cannot shrink it.
    auto* after = static_cast<char*>(std::malloc(block));
    std::memset(after, 1, block);
    for (char* memory : kept) std::free(memory);
    const long freed = residentPages();

    daziru::platform::giveBackFreedMemory();

    const long given = freed - residentPages();
    std::free(after);
    EXPECT_GE(given * page, long(blocks * block / 2)) << given << " pages given back";
}
