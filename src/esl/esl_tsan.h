// Tells the thread sanitizer of an order that is made where it cannot see
// it: inside a library not built for it, such as Qt's event queue between a
// posting thread and the receiving one. Does nothing in other builds.
#pragma once

// GCC names a ThreadSanitizer build by a macro, clang by a feature.
#if defined(__SANITIZE_THREAD__)
#define ESL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ESL_THREAD_SANITIZER 1
#endif
#endif

// Whether this is a ThreadSanitizer build, for code that must differ there.
#if defined(ESL_THREAD_SANITIZER)
inline constexpr bool esl_thread_sanitizer_build = true;
#else
inline constexpr bool esl_thread_sanitizer_build = false;
#endif

#if defined(ESL_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

// Everything the calling thread did before is ordered before what another
// thread does after ESL_tsan_acquire on the same address.
inline void ESL_tsan_release(const void* address)
{
    __tsan_release(const_cast<void*>(address));
}
inline void ESL_tsan_acquire(const void* address)
{
    __tsan_acquire(const_cast<void*>(address));
}
#else
inline void ESL_tsan_release(const void*) {}
inline void ESL_tsan_acquire(const void*) {}
#endif
