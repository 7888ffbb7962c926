// ThreadSanitizer sees only the memory functions that FFmpeg and librist call (those libraries
// are not instrumented), not the atomics of librist's lock-free queues, so every block read from
// RIST would look like a race, and printing the reports would stall the reading thread long
// enough to overrun librist's queue. Accesses made by uninstrumented libraries are therefore
// ignored; everything our own (instrumented) code does stays checked, locks included.
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif
