// Linked into every benchmark program: it runs with the allocator policy the studio's main sets,
// before main and so before any thread, so a benchmark measures what the studio does.

#include "platform/PictureMemory.h"

namespace {

const bool kPolicySet = [] {
    pravelo::platform::keepPictureMemoryInProcess();
    return true;
}();

} // namespace
