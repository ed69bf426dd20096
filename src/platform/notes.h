#pragma once

// What the user is told on standard error once the program has ended and the terminal is
// given back, where the faithful screens cannot say it: a part of the program or a font that
// is not installed, a book that is not there, a terminal that cannot show the screens. Each
// note is told once, on a line of its own after "kestrun: " and what it is about ("LPT1",
// "RETADD.DAT", "TERM=dumb").

#include <string>
#include <vector>

namespace kestrun::platform {

class Notes {
 public:
  void add(std::string note) {
    for (const std::string& known : notes_) {
      if (known == note) return;
    }
    notes_.push_back(std::move(note));
  }
  const std::vector<std::string>& all() const { return notes_; }

 private:
  std::vector<std::string> notes_;
};

}  // namespace kestrun::platform
