#pragma once

// vCard files (2.1, 3.0 and 4.0), a line at a time: folded lines joined, quoted-printable
// values and their charsets decoded, escapes undone; of each card the name (FN, else N, else
// ORG), and the postal address (the preferred ADR, else the first; LABEL where there is no
// ADR). Faults of the file's structure (a card not ended, a line outside a card) throw a
// ContactsFileError naming the line.

#include <string>
#include <string_view>
#include <vector>

#include "commands/contacts.h"

namespace kestrun::commands {

class VcardReader {
 public:
  // The first line of a file that a vCard reader reads: BEGIN:VCARD, in any case.
  static bool beginsCard(std::string_view line);

  void line(std::string_view text, int number);
  void finish();

  std::vector<Contact>& contacts() { return contacts_; }

 private:
  struct Property {
    std::string name;  // upper case, without its group
    std::vector<std::pair<std::string, std::string>> parameters;  // NAME (upper case), value
    std::string value;
    int line = 0;
  };
  struct Address {
    std::vector<std::string> parts;
    int preference = 100;  // lower is preferred
    std::string label;
  };
  struct Card {
    int line = 0;
    std::string version;
    std::string formattedName;
    std::vector<std::string> name;
    std::string organisation;
    std::vector<Address> addresses;
    std::vector<Address> labels;
    std::string refusal;
  };

  void takeLogicalLine();
  void takeProperty(const Property& property);
  void endCard();
  // The property's value as text: quoted-printable and its charset undone; empty with the
  // card's refusal set when it cannot be.
  std::string decodedValue(const Property& property);

  std::string logical_;  // the property being unfolded
  int logicalLine_ = 0;
  bool quotedPrintable_ = false;  // it continues after a '=' at a line's end
  bool binary_ = false;           // a photo or the like: its folded lines are not kept
  bool inCard_ = false;
  int nested_ = 0;  // depth of cards inside the card (vCard 2.1 AGENT)
  Card card_;
  std::vector<Contact> contacts_;
};

}  // namespace kestrun::commands
