#pragma once
// What a fuzz target does when a property it checks does not hold: says
// which, and aborts, so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

namespace plexor::fuzz {

inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: property broken: %s\n", property);
    std::abort();
}

}  // namespace plexor::fuzz
