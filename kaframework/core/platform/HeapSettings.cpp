#include "kaframework/core/platform/HeapSettings.h"

#include <malloc.h>

namespace KaNative::HeapSettings {

void apply() {
    // Decoded pictures are large blocks that go again (uploaded, or parked while they wait): each a mapping of its
    // own gives its memory back when freed, where the allocator's moving threshold would soon keep them in the heap.
    // Below a megabyte the software renderer takes and frees its blocks every frame: mapped afresh each time, their
    // pages were faulted in again every frame (a fifth of a level's frame).
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

} // namespace KaNative::HeapSettings
