#include "platform/printers/target_table.h"

namespace kestrun::platform {

namespace {

// The targets of the print module, through its interface.
OpenedTarget openPdf(const TargetRequest& request, PrintModule* module) {
  return module->openPdf(request);
}
OpenedTarget openCups(const TargetRequest& request, PrintModule* module) {
  return module->openCups(request);
}
OpenedTarget openIpp(const TargetRequest& request, PrintModule* module) {
  return module->openIpp(request);
}

// The targets of the program itself.
template <OpenedTarget (*open)(const TargetRequest&)>
OpenedTarget withoutModule(const TargetRequest& request, PrintModule*) {
  return open(request);
}

//   file:PATH             jobs appended to a regular file, created when missing
//   socket://HOST[:PORT]  a raw network printer, one connection per envelope (port 9100)
//   pdf:PATH              the run's envelopes as the pages of one PDF file
//   cups:QUEUE, cups:     one job per envelope on a CUPS queue (or the default one)
//   ipp://..., ipps://... one job per envelope on an IPP Everywhere printer
//   PATH                  a character device: a printer, a serial line, a terminal
// cups: and ipp(s): targets send the raw stream where the printer takes PCL and the rendered
// page otherwise; a pcl+ or page+ in front (pcl+cups:QUEUE, page+ipp://...) forces either.
// clang-format off
constexpr TargetKind kTargetKinds[] = {
    // prefix     keepsPrefix takesFormat needsModule open
    {"file:",     false,      false,      false,      withoutModule<openFileTarget>},
    {"socket://", false,      false,      false,      withoutModule<openSocketTarget>},
    {"pdf:",      false,      false,      true,       openPdf},
    {"cups:",     false,      true,       true,       openCups},
    {"ipp://",    true,       true,       true,       openIpp},
    {"ipps://",   true,       true,       true,       openIpp},
    {"",          true,       false,      false,      withoutModule<openDeviceTarget>},
};
// clang-format on

// What a format prefix forces. It stands before the scheme, so that the queue name or the URI
// after it is taken whole: both may hold '+', ';', '?' and '#'.
struct FormatPrefix {
  std::string_view prefix;
  PrintFormat format;
};
constexpr FormatPrefix kFormatPrefixes[] = {{"pcl+", PrintFormat::Pcl},
                                            {"page+", PrintFormat::Page}};

const TargetKind& kindOf(std::string_view value) {
  for (const TargetKind& kind : kTargetKinds) {
    if (value.starts_with(kind.prefix)) return kind;
  }
  return kTargetKinds[std::size(kTargetKinds) - 1];
}

}  // namespace

TargetChoice chooseTarget(std::string_view value) {
  PrintFormat format = PrintFormat::Automatic;
  for (const FormatPrefix& forced : kFormatPrefixes) {
    if (value.starts_with(forced.prefix) &&
        kindOf(value.substr(forced.prefix.size())).takesFormat) {
      value.remove_prefix(forced.prefix.size());
      format = forced.format;
      break;
    }
  }
  const TargetKind& kind = kindOf(value);
  return {&kind, kind.keepsPrefix ? value : value.substr(kind.prefix.size()), format};
}

}  // namespace kestrun::platform
