#pragma once

namespace mirvanto::test {

// How many times slower than a plain build the client under test runs: built with the address
// sanitizer, its every memory access is checked, some three times slower on the whole. Times that
// stand for the client's own speed (a request's limit and a reply that comes after it, a toast's
// life, how long a state may take to come) are multiplied by it; what a test counts stays.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSlowdown = 3;
#else
inline constexpr int kSlowdown = 1;
#endif
#else
inline constexpr int kSlowdown = 1;
#endif

constexpr int scaledMs(int ms)
{
    return ms * kSlowdown;
}

} // namespace mirvanto::test
