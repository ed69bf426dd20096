#include "platform/posix/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#ifndef KESTRUN_MODULE_DIR
#error "KESTRUN_MODULE_DIR names the installed module folder"
#endif

namespace kestrun::platform {

namespace {

// The folder of the running binary, from the kernel's own link (never from argv[0] or PATH).
std::string binaryFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string folder(path, static_cast<std::size_t>(length));
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// The module's handle, or why it cannot be had.
Result<void*> openModule(const std::string& name) {
  const std::string file = "kestrun-" + name + ".so";
  std::string looked;
  for (const std::string& folder : moduleFolders()) {
    const std::string path = folder + "/" + file;
    looked += (looked.empty() ? "" : ", ") + folder;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    // An absolute path: the dynamic linker's search path plays no part in which module loads.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      return {ErrorCode::DeviceUnavailable, nullptr,
              path + " cannot be loaded: " + (why ? why : "unknown error")};
    }
    return {ErrorCode::None, handle};
  }
  return {ErrorCode::DeviceUnavailable, nullptr,
          file + " is not installed (looked in " + looked + ")"};
}

}  // namespace

std::vector<std::string> moduleFolders() {
  std::vector<std::string> folders;
  const std::string own = binaryFolder();
  if (!own.empty()) folders.push_back(own);
  if (own != KESTRUN_MODULE_DIR) folders.emplace_back(KESTRUN_MODULE_DIR);
  return folders;
}

Result<void*> loadModule(const std::string& name, const char* entry) {
  // A module is opened once and stays loaded: the interfaces it gave out live as long as the
  // process. A failure is remembered too, so that it is reported the same way each time.
  static std::map<std::string, Result<void*>> opened;
  auto found = opened.find(name);
  if (found == opened.end()) found = opened.emplace(name, openModule(name)).first;
  const Result<void*>& module = found->second;
  if (!module.ok()) return module;
  ::dlerror();
  void* symbol = ::dlsym(module.value, entry);
  if (symbol == nullptr) {
    return {ErrorCode::DeviceUnavailable, nullptr,
            "kestrun-" + name + ".so has no entry point " + entry};
  }
  return {ErrorCode::None, symbol};
}

}  // namespace kestrun::platform
