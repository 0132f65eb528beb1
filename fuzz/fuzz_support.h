#pragma once

// What both fuzzers share beside the test support: a loud stop for a broken invariant.

#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding: say which, then abort so libFuzzer saves the input.
#define FUZZ_REQUIRE(condition)                                                                      \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)
