#pragma once

// The test envelope (kestrun --test-envelope): one calibration envelope that shows how the
// printer feeds envelopes and what shift they need. It holds the envelope's outline, an
// arrow to its top edge and, where the way it is fed is known, one to the end that goes into
// the printer first; a ruler in inches along the top and left edges and one in millimetres
// along the bottom and right edges, each measured from the envelope's edge; a cross where
// each address of an envelope starts; and a few lines that say how to read it.
//
// It is a drawing of filled rectangles and fixed-pitch labels in inches as the envelope is
// read (from its top left corner), so that the page targets draw it as they draw an envelope
// (turned and shifted as the settings say) and a PCL printer gets it as rules and text.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrun::platform {

struct Rule {
  double x = 0, y = 0, width = 0, height = 0;
};

// Text in the envelope's fixed-pitch font (12 characters to the inch), printable ASCII.
struct Label {
  std::string text;
  double x = 0, baseline = 0;
};

struct TestDrawing {
  std::vector<Rule> rules;
  std::vector<Label> labels;
};

// Where the first line of each address starts, as a PCL printer lays an envelope out.
struct AddressStarts {
  double returnX = 0, returnBaseline = 0;
  double mailingX = 0, mailingBaseline = 0;
};

// The starts in the stream of one envelope (whose addresses' first lines are not empty).
AddressStarts addressStarts(std::span<const std::uint8_t> envelope);

enum class LeadingEnd { Unknown, Left, Right };

// The test envelope. `settings` are two lines that say how the page is turned and shifted.
TestDrawing testEnvelope(const AddressStarts& starts, LeadingEnd leading,
                         const std::vector<std::string>& settings);

// The drawing as a PCL job of its own, for a printer that takes the stream: rules and text
// placed from the logical page's origin, which a PCL printer loaded with an envelope in
// landscape has 0.2 in from the envelope's left edge (nothing left of it prints).
std::string testEnvelopePcl(const TestDrawing& drawing);

}  // namespace kestrun::platform
