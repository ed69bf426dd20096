#pragma once

#include <string>
#include <string_view>

#include "common/source_location.h"
#include "platform/errors.h"

namespace kestrun {

// The message of an error code, "Unprintable error" for a code without one.
std::string_view errorText(ErrorCode code);

// The place of a failing operation as "SSSS:OOOO": a 16-bit value naming the source file and
// the line within it, both as upper-case hexadecimal digits.
std::string errorAddress(const SourceLocation& where);

// The whole report: CR LF, the text, " in module KESTRUN1 at address ", the place, CR LF.
std::string errorReport(ErrorCode code, const SourceLocation& where);

}  // namespace kestrun
