#pragma once

// A property of a fuzz target: when it does not hold, the input is a finding. The target
// aborts with the property's text, and libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace kestrun::fuzzing {

[[noreturn]] inline void propertyBroken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace kestrun::fuzzing

// One statement, so that it also stands alone in an if with an else.
#define REQUIRE(condition)                                            \
  do {                                                                \
    if (!(condition)) ::kestrun::fuzzing::propertyBroken(#condition); \
  } while (false)
