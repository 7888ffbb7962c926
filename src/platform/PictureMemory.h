#pragma once
// The allocator's policy for a process that handles pictures many times a second.
//
// glibc hands out blocks above a small threshold as fresh mappings and gives freed memory at the
// top of its heap back to the kernel. A studio allocates and frees picture-sized blocks (a 720p
// RGBA picture is 3.5 MiB) at every pass, so each pass then pays for mapping, faulting in and
// zeroing those pages again; on a virtual machine that dominated a drag's whole picturing time.
// Kept inside the process instead, the next picture of the same size reuses them.

namespace pravelo::platform {

// Call once at the start of main, before other threads start. Blocks under 32 MiB come from the
// heap, and up to 64 MiB free at its top stay with the process. Does nothing off glibc.
void keepPictureMemoryInProcess();

// Gives the memory freed in every thread's heap back to the kernel. For the end of a piece of work
// whose threads are gone (an encoder's run): the heaps of ended threads are not reused by the
// next run's new threads, so what they kept would otherwise stay resident for good, run after run.
// Does nothing off glibc.
void releaseFreedPictureMemory();

} // namespace pravelo::platform
