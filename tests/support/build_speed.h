#pragma once

// MIRVANTO_ADDRESS_SANITIZER: 1 when the code is built with the address sanitizer (GCC or clang).
#if defined(__SANITIZE_ADDRESS__)
#define MIRVANTO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIRVANTO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef MIRVANTO_ADDRESS_SANITIZER
#define MIRVANTO_ADDRESS_SANITIZER 0
#endif

namespace mirvanto::test {

// How many times slower than a plain build the client under test runs: built with the address
// sanitizer, its every memory access is checked, some three times slower on the whole. Times that
// stand for the client's own speed (a request's limit and a reply that comes after it, a toast's
// life, how long a state may take to come) are multiplied by it; what a test counts stays.
inline constexpr int kSlowdown = MIRVANTO_ADDRESS_SANITIZER ? 3 : 1;

constexpr int scaledMs(int ms)
{
    return ms * kSlowdown;
}

} // namespace mirvanto::test
