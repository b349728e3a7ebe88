#pragma once

namespace nb::test {

// What the heap holds for this process now, in bytes: under the address sanitizer its
// allocator's own count (memory it has freed waits in its quarantine, resident but given back
// to nobody, so the resident size does not tell); otherwise glibc's blocks in use.
long liveHeapBytes();

// This process's resident memory (not the web engine's processes'), in bytes.
long residentBytes();

}  // namespace nb::test
