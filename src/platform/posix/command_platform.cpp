#include "platform/posix/command_platform.h"

namespace kestrun::platform {

void PosixCommandPlatform::finish() {
  // As the program tells them after its end.
  for (const std::string& note : printer_.notes()) {
    console_.writeError(console_.localeText("kestrun: LPT1: " + note + "\n"));
  }
}

}  // namespace kestrun::platform
