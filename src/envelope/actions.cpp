#include "envelope/actions.h"

namespace kestrun {

// Filled in with the envelope preview.
void previewEnvelope(Console&, const Books&) {}

}  // namespace kestrun
