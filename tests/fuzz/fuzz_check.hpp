#pragma once
// A broken invariant is a finding like a crash: it aborts, so libFuzzer keeps the input as a reproducer.
#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(condition, what)                                              \
    do {                                                                           \
        if (!(condition)) {                                                        \
            std::fprintf(stderr, "invariant broken: %s (%s)\n", what, #condition); \
            std::abort();                                                          \
        }                                                                          \
    } while (0)
