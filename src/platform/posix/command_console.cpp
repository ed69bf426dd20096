#include "platform/posix/command_console.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/linux_clock.h"
#include "platform/posix/write_all.h"
#include "platform/utf8.h"

namespace kestrun::platform {

namespace {

// The length of the UTF-8 character at the front of the bytes, at least 1.
std::size_t characterLength(std::string_view bytes) { return firstUtf8Character(bytes).length; }

}  // namespace

PosixCommandConsole::PosixCommandConsole() {
  // The locale the environment names, asked for without making it the process's own.
  if (locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    characterSet_ = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
  } else {
    characterSet_ = "ANSI_X3.4-1968";  // the C locale's
  }
  if (characterSet_ == "UTF-8") return;
  const std::string target = characterSet_ + "//TRANSLIT";
  const iconv_t converter = ::iconv_open(target.c_str(), "UTF-8");
  if (converter != reinterpret_cast<iconv_t>(-1)) converter_ = converter;
}

PosixCommandConsole::~PosixCommandConsole() {
  if (converter_ != nullptr) ::iconv_close(static_cast<iconv_t>(converter_));
}

bool PosixCommandConsole::writeOutput(std::string_view bytes) {
  return writeAll(STDOUT_FILENO, bytes);
}

void PosixCommandConsole::writeError(std::string_view bytes) { (void)writeAll(STDERR_FILENO, bytes); }

bool PosixCommandConsole::errorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::uint64_t PosixCommandConsole::nowNanoseconds() { return monotonicNanoseconds(); }

std::string PosixCommandConsole::localeText(std::string_view utf8) {
  if (characterSet_ == "UTF-8") return std::string(utf8);
  std::string text;
  const auto converter = static_cast<iconv_t>(converter_);
  while (!utf8.empty()) {
    if (converter == nullptr) {
      // No converter for the set: ASCII passes, anything else becomes '?'.
      const std::size_t length = characterLength(utf8);
      text += static_cast<unsigned char>(utf8.front()) < 0x80 ? utf8.front() : '?';
      utf8.remove_prefix(length);
      continue;
    }
    char buffer[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    text.append(buffer, static_cast<std::size_t>(out - buffer));
    utf8.remove_prefix(utf8.size() - inLeft);
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character the set cannot take even transliterated, or bytes that are not UTF-8.
      text += '?';
      if (!utf8.empty()) utf8.remove_prefix(characterLength(utf8));
      ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (converter != nullptr) {
    char buffer[64];
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(converter, nullptr, nullptr, &out, &outLeft);
    text.append(buffer, static_cast<std::size_t>(out - buffer));
  }
  return text;
}

}  // namespace kestrun::platform
