// The run's pages laid out only once a page is first needed: the same pages, wherever the run
// was when that happened, as if every byte had been laid out from the start.

#include <gtest/gtest.h>

#include "platform/printers/pages/envelope_pages.h"
#include "printer_test_support.h"

namespace kestrun {
namespace {

using platform::EnvelopeFonts;
using platform::EnvelopePages;
using platform::PrinterNotes;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The envelopes of a run, each of other books: plain ones, ones with control bytes in their
// fields, and one whose form feed in a field makes two pages of one envelope.
std::vector<std::string> runOfEnvelopes() {
  Books twoPages = testing::plainBooks();
  twoPages.mailingBook.slots[1].name =
      "Form\x0c"
      "Feed";
  const Books books[] = {testing::plainBooks(), testing::sampleBooks(), twoPages,
                         testing::sampleBooks(), testing::plainBooks()};
  std::vector<std::string> run;
  for (const Books& b : books) run.push_back(testing::envelopeBytes(b));
  return run;
}

TEST(EnvelopePages, LaidOutWhenFirstNeededAsIfFromTheStart) {
  const std::vector<std::string> run = runOfEnvelopes();
  const auto findFonts = [] { return EnvelopeFonts::find(); };
  PrinterNotes notes;

  // Every byte laid out as it comes: the pages of each envelope.
  EnvelopePages eager(findFonts, false, notes);
  ASSERT_EQ(eager.ready(), ErrorCode::None) << ::testing::PrintToString(notes.all());
  std::vector<std::vector<PrintedPage>> expected;
  for (const std::string& envelope : run) {
    eager.feed(bytesOf(envelope));
    eager.finishJob();
    expected.push_back(eager.jobPages());
  }
  ASSERT_EQ(expected[2].size(), 2u) << "the form feed in a field ends a page";
  ASSERT_NE(expected[0], expected[4]) << "a later envelope starts lower";

  struct Case {
    std::size_t firstNeeded;  // the envelope whose pages are first needed
    bool midway;              // needed halfway through its bytes, before it ends
  };
  const Case cases[] = {{0, false}, {1, false}, {2, false}, {4, false}, {0, true}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "envelope " << c.firstNeeded << (c.midway ? " midway" : ""));
    EnvelopePages lazy(findFonts, false, notes);
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (i == c.firstNeeded && c.midway) {
        const std::string& envelope = run[i];
        lazy.feed(bytesOf(envelope.substr(0, envelope.size() / 2)));
        ASSERT_EQ(lazy.ready(), ErrorCode::None);
        lazy.feed(bytesOf(envelope.substr(envelope.size() / 2)));
      } else {
        lazy.feed(bytesOf(run[i]));
      }
      lazy.finishJob();
      if (i == c.firstNeeded && !c.midway) {
        ASSERT_EQ(lazy.ready(), ErrorCode::None);
      }
      if (i >= c.firstNeeded) {
        EXPECT_EQ(lazy.jobPages(), expected[i]) << "envelope " << i;
      } else {
        EXPECT_TRUE(lazy.jobPages().empty()) << "envelope " << i << " is not laid out";
      }
    }
  }
}

TEST(EnvelopePages, WithoutFontsNothingIsLaidOutAndTheNoteSaysWhatToInstall) {
  testing::TempDirectory noFonts;
  int lookedFor = 0;
  PrinterNotes notes;
  EnvelopePages pages(
      [&] {
        ++lookedFor;
        return EnvelopeFonts::findIn({noFonts.path()});
      },
      false, notes);
  pages.feed(bytesOf(testing::envelopeBytes(testing::plainBooks())));
  pages.finishJob();
  EXPECT_EQ(lookedFor, 0) << "no font is looked for before a page is needed";
  EXPECT_EQ(pages.ready(), ErrorCode::DeviceUnavailable);
  EXPECT_EQ(pages.ready(), ErrorCode::DeviceUnavailable);
  EXPECT_EQ(lookedFor, 1) << "looked for once";
  EXPECT_EQ(notes.all(), std::vector<std::string>{testing::kNoFontsNote});
  EXPECT_TRUE(pages.jobPages().empty());
}

}  // namespace
}  // namespace kestrun
