#pragma once
// HeapSettings: how the process's allocator treats large blocks, set once at start by the game and by the programs
// that measure its frames, so that both run under the same rules.

namespace KaNative::HeapSettings {

// Blocks of at least this many bytes are mappings of their own, returned to the system when freed.
constexpr int kLargeBlockBytes = 1024 * 1024;

// Applies the rules to the process's allocator. Call before the first large allocation.
void apply();

} // namespace KaNative::HeapSettings
