#pragma once

#include <string>

#include "platform/platform.h"

namespace kestrun::platform {

// The commands' standard output and error on a POSIX system. Text goes out in the character
// set of the locale that the environment names (LC_ALL, LC_CTYPE, LANG), through iconv when
// that is not UTF-8.
class PosixCommandConsole : public CommandConsole {
 public:
  PosixCommandConsole();
  ~PosixCommandConsole() override;
  PosixCommandConsole(const PosixCommandConsole&) = delete;
  PosixCommandConsole& operator=(const PosixCommandConsole&) = delete;

  bool writeOutput(std::string_view bytes) override;
  void writeError(std::string_view bytes) override;
  bool errorIsTerminal() override;
  std::uint64_t nowNanoseconds() override;
  std::string localeText(std::string_view utf8) override;

 private:
  std::string characterSet_;   // the locale's, as nl_langinfo names it ("UTF-8", ...)
  void* converter_ = nullptr;  // an iconv_t, when the set is not UTF-8
};

}  // namespace kestrun::platform
