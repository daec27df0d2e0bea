#pragma once

namespace daziru::platform {

// Asks the C library to give the system back the free pages its heap keeps (glibc raises its own
// thresholds once large blocks are freed, so later ones come from a heap that holds on to freed
// pages). Does nothing where the allocator is not glibc's: under the address and thread
// sanitizers, whose allocator replaces it, glibc's trim walks arenas that were never set up.
void giveBackFreedMemory();

} // namespace daziru::platform
