#pragma once

// The targets of the print module, also linked directly by the tests.

#include <chrono>
#include <string>

#include "platform/linux/print_module.h"
#include "platform/linux/printer_target.h"

namespace kestrun::platform {

OpenedTarget openCupsTarget(const std::string& queue, PrintFormat format,
                            std::chrono::milliseconds timeout);
OpenedTarget openIppTarget(const std::string& uri, PrintFormat format,
                           std::chrono::milliseconds timeout);
OpenedTarget openPdfTarget(const std::string& path);
bool cupsHasDefaultDestination();

// The module's interface over these functions.
PrintModule& printModule();

}  // namespace kestrun::platform
