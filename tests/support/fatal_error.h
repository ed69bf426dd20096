#pragma once

// What a step of the program ends with: the fatal error that ends the program, or nothing.
// For the tests, the fuzz targets and the benchmarks; a break or a quit passes through.

#include <optional>
#include <utility>

#include "common/program_end.h"

namespace kestrun::testing {

// The fatal error that `step` ends the program with, or nothing when it returns.
template <class Step>
std::optional<FatalError> fatalErrorOf(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const FatalError& error) {
    return error;
  }
  return std::nullopt;
}

// The error code that `step` ends the program with, ErrorCode::None when it returns.
template <class Step>
ErrorCode errorCodeOf(Step&& step) {
  const std::optional<FatalError> error = fatalErrorOf(std::forward<Step>(step));
  return error ? error->code : ErrorCode::None;
}

}  // namespace kestrun::testing
