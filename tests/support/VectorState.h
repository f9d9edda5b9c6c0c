#pragma once

#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace orl::test {

// Whether the upper halves of the AVX registers of this thread are in use (XGETBV's in-use
// bitmap); empty where the processor cannot tell.
inline std::optional<bool> UpperVectorStateInUse() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(0xd, 1, &eax, &ebx, &ecx, &edx) || !(eax & 4))
        return std::nullopt;
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & 4) != 0;
#else
    return std::nullopt;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// Puts this thread's upper AVX register halves in use, as code that ends without clearing
// them does. Only where the processor has AVX.
__attribute__((target("avx"))) inline void UseUpperVectorState() {
    asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
}
#endif

} // namespace orl::test
