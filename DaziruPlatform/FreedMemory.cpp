#include "DaziruPlatform/FreedMemory.h"

// Any C library header: it is what defines __GLIBC__, which the test below needs; without one
// the trim was left out of every build.
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DAZIRU_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DAZIRU_SANITIZER_ALLOCATOR 1
#endif

#if defined(__GLIBC__) && !defined(DAZIRU_SANITIZER_ALLOCATOR)
#include <malloc.h>
#endif

namespace daziru::platform {

void giveBackFreedMemory() {
#if defined(__GLIBC__) && !defined(DAZIRU_SANITIZER_ALLOCATOR)
    ::malloc_trim(0);
#endif
}

} // namespace daziru::platform
