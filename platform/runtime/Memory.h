#pragma once
// Page-level memory helpers for large buffers.

#include <cstddef>

// Asks the kernel to back the whole pages inside [data, data + size) with
// transparent huge pages, which makes first-touch faults of large fresh
// buffers much cheaper. Best effort: a no-op where unsupported or refused.
void AdviseHugePages(void* data, std::size_t size) noexcept;

// Size from which buffers are worth putting on huge pages.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
