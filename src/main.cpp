#include "app/program.h"
#include "platform/linux/linux_platform.h"

int main() {
  kestrun::platform::LinuxPlatform platform;
  return kestrun::run(platform);
}
