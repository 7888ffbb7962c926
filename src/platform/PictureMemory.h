#pragma once
// The allocator's policy for a process that handles pictures many times a second.
//
// glibc hands out blocks above a small threshold as fresh mappings and gives freed memory at the
// top of its heap back to the kernel. A studio allocates and frees picture-sized blocks (a 720p
// RGBA picture is 3.5 MiB) at every pass, so each pass then pays for mapping, faulting in and
// zeroing those pages again; on a virtual machine that dominated a drag's whole picturing time.
// Kept inside the process instead, the next picture of the same size reuses them.
//
// What is kept is kept per heap, and glibc gives a thread that finds every heap busy a heap of its
// own, up to eight per core. Each new stream or job starts new threads (receiver, decoder,
// encoder, writers), so heaps multiplied with the streams, each keeping what its threads freed:
// the studio's memory stepped up at every new stream and never came down. Two heaps hold all the
// threads instead (threads' small blocks come from caches of their own, so they seldom wait for
// one), and the end of a stream or a job gives back what it freed.
//
// What a heap keeps free at its top counts in the studio's resident memory as much as what is in
// use, and a job's peak comes when pictures bunch up for a moment (a start, a heap of sound); the
// top keeps 16 MiB (four RGBA pictures, eleven 720p camera pictures), enough for the reuse above
// and no more.

namespace pravelo::platform {

// The most heaps the process's threads share (the main thread's among them).
inline constexpr int kPictureMemoryHeaps = 2;

// Call once at the start of main, before other threads start. Blocks under 32 MiB come from the
// heap, up to 16 MiB free at a heap's top stay with the process, and all threads share
// kPictureMemoryHeaps heaps. Does nothing off glibc.
void keepPictureMemoryInProcess();

// Gives the memory freed in every heap back to the kernel. For the end of a piece of work whose
// threads are gone (a stream's receiver and decoder, an encoder's run, a job): what they freed
// would otherwise stay resident, kept for pictures that no longer come. Takes a few milliseconds
// and each heap's lock in turn: never on a path that must keep time. Does nothing off glibc.
void releaseFreedPictureMemory();

} // namespace pravelo::platform
