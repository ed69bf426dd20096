#pragma once

// Libraries that only some runs need (libcups, cairo, libpng) live in small shared modules,
// kestrun-<name>.so, opened with dlopen the first time a run needs one. A module is looked for
// in the folder of the running binary (a build folder) and then in the module folder that the
// build compiled in (the installed one); nothing in the environment chooses where code is
// loaded from.
//
// Each module exports one C function, named in its interface header, that is given the
// interface version the binary was built with and returns the module's C++ interface, or null
// when the module was built for another version.

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrun::platform {

// The version that a binary and its modules must agree on; changed with any interface.
inline constexpr int kModuleInterfaceVersion = 5;

// The folders searched for modules, in order.
std::vector<std::string> moduleFolders();

// Opens kestrun-<name>.so (once per process; it stays loaded) and finds `entry` in it: the
// entry function, or DeviceUnavailable with the reason (what was looked for where, and what
// failed).
Result<void*> loadModule(const std::string& name, const char* entry);

// The interface that the module `name` gives through its entry function `entry`
// (`Interface* entry(int version)`), or DeviceUnavailable with the reason.
template <class Interface>
Result<Interface*> moduleInterface(const std::string& name, const char* entry) {
  const Result<void*> module = loadModule(name, entry);
  if (!module.ok()) return {module.error, nullptr, module.reason};
  using EntryFunction = Interface* (*)(int);
  Interface* found = reinterpret_cast<EntryFunction>(module.value)(kModuleInterfaceVersion);
  if (found == nullptr) {
    return {ErrorCode::DeviceUnavailable, nullptr,
            "kestrun-" + name + ".so was built for another version of kestrun"};
  }
  return {ErrorCode::None, found};
}

}  // namespace kestrun::platform
