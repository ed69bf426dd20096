// Contacts files as common contact programs export them (made-up people, the programs'
// layouts), read into the books' five fields in code page 437; and the files that cannot be
// read, each with its line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/contact_address.h"
#include "commands/contacts.h"
#include "commands/text_cp437.h"

namespace kestrun::commands {
namespace {

// The fields are compared after a round trip through code page 437, so a letter that page lacks is
// written here as its replacement: a card for Łukasz Żółć-Őry is expected as Lukasz Zólc-Öry.
struct Expected {
  std::string name, street, city, province, postalCode;  // UTF-8
};

// One input file and the addresses it must give, in file order. The bytes are the raw file, so
// line ends, byte order marks and character sets are part of the case.
struct ContactsCase {
  const char* what;
  std::string bytes;
  std::vector<Expected> addresses;
  // Left empty, the reader has to find the columns from the header row or the card properties.
  // Otherwise it is one of two forms: fields in column order with "-" for a column to skip, or
  // pairs of header=field.
  std::string columns = "";  // --columns
};

// What the file gives, the fields back in UTF-8 for reading.
std::vector<Expected> addressesOf(const ContactsReading& reading) {
  // The result keeps the order and count of the reading's contacts, because a caller compares it
  // by index with the expected list.
  std::vector<Expected> found;
  for (const Contact& contact : reading.contacts) {
    const ContactAddress address = addressOfContact(contact);
    // This check does not stop the loop, so a refused contact is reported by name and still adds
    // its entry. The entries after it stay aligned with the expected ones.
    EXPECT_EQ(address.refusal, "") << contact.name;
    const AddressRecord& r = address.record;
    found.push_back({utf8FromCp437(r.name), utf8FromCp437(r.street), utf8FromCp437(r.city),
                     utf8FromCp437(r.province), utf8FromCp437(r.postalCode)});
  }
  return found;
}

// Puts the little-endian byte order mark first and then follows each character with a zero high
// byte: "Na" becomes FF FE 4E 00 61 00. This holds only for ASCII input, since one char is taken
// as one whole UTF-16 unit.
std::string utf16le(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes += c;
    // The zero is appended as a char. Appended as a string literal it would end at once and add
    // nothing.
    bytes += '\0';
  }
  return bytes;
}

// Each case goes the whole way from file bytes to the five book fields. In the first, the soft
// line break joins "J0E 1V=" and "0;Canada" into the postal code J0E 1V0, and the country is
// expected after it in the same field. Some literals are split, or spell plain letters as escapes,
// because a hex escape takes in each hex digit that follows: "\x83" joined to "andu" would swallow
// the a, and the "bec" of Québec would be swallowed after \xE9.
TEST(ContactsFiles, ExportsOfCommonProgramsGiveTheFiveFields) {
  // clang-format off
  const std::vector<ContactsCase> cases{
      {"phone, vCard 2.1: quoted-printable UTF-8, a soft line break, the country",
       "BEGIN:VCARD\r\nVERSION:2.1\r\n"
       "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=91and=C3=BA;Jos=C3=A9;;;\r\n"
       "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jos=C3=A9 =C3=91and=C3=BA\r\n"
       "TEL;CELL:+1 555 0100\r\n"
       "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;12 Rue Cartier;Lac-Brome;QC;J0E 1V=\r\n"
       "0;Canada\r\nEND:VCARD\r\n",
       {{"José Ñandú", "12 Rue Cartier", "Lac-Brome", "QC", "J0E 1V0 Canada"}}},
      {"phone, vCard 3.0: grouped ADR, folded lines, a photo folded over many",
       "BEGIN:VCARD\nVERSION:3.0\nN:Okafor;Chiamaka;;;\nFN:Chiamaka Okaf\n or\n"
       "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\n  2wBDAAgGBgcGBQgHBwcJCQgKDBQ\n  NDAsLDBkSEw8U\n"
       "item1.ADR;type=HOME;type=pref:;;44 Wren Cre\n scent;Tofino;BC;V0R 2Z0;\nitem1.X-ABADR:ca\n"
       "END:VCARD\n",
       {{"Chiamaka Okafor", "44 Wren Crescent", "Tofino", "BC", "V0R 2Z0"}}},
      {"contacts server, vCard 4.0: the preferred of two ADRs, its extended address, a LABEL "
       "parameter",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ada Hill\r\n"
       "ADR;TYPE=home:;;9 Old Mill Rd;Hope;BC;V0X 1L0;\r\n"
       "ADR;TYPE=work;PREF=1;LABEL=\"12 Fern Row\\nPort Alder BC\":;Suite 4;12 Fern Row;Port Alder;BC;V0N 1A0;\r\n"
       "END:VCARD\r\n",
       {{"Ada Hill", "12 Fern Row, Suite 4", "Port Alder", "BC", "V0N 1A0"}}},
      {"mail program, vCard 3.0 with a LABEL and no ADR",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pim Abernethy\r\n"
       "LABEL;TYPE=HOME:Pim Abernethy\\n7 Larch Lane\\nBrindle Falls NB E3B 0A4\\nCanada\r\n"
       "END:VCARD\r\n",
       {{"Pim Abernethy", "7 Larch Lane", "Brindle Falls", "NB", "E3B 0A4 Canada"}}},
      {"escapes in a structured value; N without FN, with its prefix and suffix",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roy;Émile;;Dr.;Jr.\r\n"
       "ADR:;;12\\, Rue de l'Église;Montréal;QC;H2X 1Y4;\r\nEND:VCARD\r\n",
       {{"Dr. Émile Roy Jr.", "12, Rue de l'Église", "Montréal", "QC", "H2X 1Y4"}}},
      {"a company's card: ORG for the name; text saved decomposed",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nORG:Acme Ltd;Sales\r\n"
       "ADR:PO 77;;;Gananoque;ON;K7G 2T8;\r\nEND:VCARD\r\n"
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jose\xCC\x81 N\xCC\x83" "andu\xCC\x81\r\n"
       "ADR:;;1 Main St;Ajax;ON;L1S 1A1;\r\nEND:VCARD\r\n",
       {{"Acme Ltd", "PO 77", "Gananoque", "ON", "K7G 2T8"},
        {"José Ñandú", "1 Main St", "Ajax", "ON", "L1S 1A1"}}},
      {"letters with marks that code page 437 lacks: the nearest it has",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Łukasz Żółć-Őry\r\n"
       "ADR:;;ul. Świętokrzyska 3;Kraków;;30-015;\r\nEND:VCARD\r\n",
       {{"Lukasz Zólc-Öry", "ul. Swietokrzyska 3", "Kraków", "", "30-015"}}},
      {"Google Contacts CSV: Address 1 columns, a formatted address over two lines",
       "Name,Given Name,Family Name,E-mail 1 - Value,Address 1 - Type,Address 1 - Formatted,"
       "Address 1 - Street,Address 1 - City,Address 1 - PO Box,Address 1 - Region,"
       "Address 1 - Postal Code,Address 1 - Country,Address 1 - Extended Address\r\n"
       "Lena Marchand,Lena,Marchand,lena@example.org,Home,\"88 Rue Cartier\nLac-Brome QC\",88 Rue "
       "Cartier,Lac-Brome,,QC,E4L 1B2,,Apt 3\r\n",
       {{"Lena Marchand", "88 Rue Cartier, Apt 3", "Lac-Brome", "QC", "E4L 1B2"}}},
      {"Outlook CSV: the name in parts, the home address before the business one",
       "\"First Name\",\"Middle Name\",\"Last Name\",\"Company\",\"Business Street\","
       "\"Business City\",\"Business State\",\"Business Postal Code\",\"Home Street\","
       "\"Home Street 2\",\"Home City\",\"Home State\",\"Home Postal Code\",\"Home Country/Region\"\r\n"
       "\"Gus\",\"T.\",\"Ormond\",\"Ormond & Sons\",\"5 Dock Rd\",\"Saint John\",\"NB\",\"E2L 1A1\","
       "\"3 Elm Row\",\"Unit 2\",\"Hampton\",\"NB\",\"E5N 1A1\",\"\"\r\n"
       "\"\",\"\",\"\",\"Quayle Freight\",\"1 Pier St\",\"Halifax\",\"NS\",\"B3H 1A1\",\"\",\"\",\"\","
       "\"\",\"\",\"\"\r\n",
       {{"Gus T. Ormond", "3 Elm Row, Unit 2", "Hampton", "NB", "E5N 1A1"},
        {"Quayle Freight", "1 Pier St", "Halifax", "NS", "B3H 1A1"}}},
      {"Thunderbird CSV: the display name, Home Address and Home ZipCode",
       "First Name,Last Name,Display Name,Nickname,Primary Email,Home Address,Home Address 2,"
       "Home City,Home State,Home ZipCode,Home Country\n"
       "Rhea,Castellan,\"Rhea Castellan (work)\",,rhea@example.org,\"21 Bay St, Floor 2\",,Ottawa,"
       "ON,K1A 0A6,\n",
       {{"Rhea Castellan (work)", "21 Bay St, Floor 2", "Ottawa", "ON", "K1A 0A6"}}},
      {"a spreadsheet saved on Windows: semicolons, Windows-1252 bytes, doubled quotes",
       "Name;Street;City;State;ZIP\r\nRen\xE9 L\xE9vesque;\"1 \"\"Les Cedres\"\" Rd\";Qu\xE9\x62\x65\x63;QC;G1R 4S9\r\n",
       {{"René Lévesque", "1 'Les Cedres' Rd", "Québec", "QC", "G1R 4S9"}}},
      {"UTF-16 text with a byte order mark, tabs between the columns",
       utf16le("Name\tAddress\tTown\tPostcode\r\nTeodor Lind\t2 Quay Row\tLunenburg\tB0J 2C0\r\n"),
       {{"Teodor Lind", "2 Quay Row", "Lunenburg", "", "B0J 2C0"}}},
      {"UTF-8 with a byte order mark, our own list's header",
       "\xEF\xBB\xBFName,Street,City,Province,Postal Code\r\nWynne Ashgrove,\"1, Ash Row\",Digby,NS,B0V 1A0\r\n",
       {{"Wynne Ashgrove", "1, Ash Row", "Digby", "NS", "B0V 1A0"}}},
      {"no header row: the columns named in order, one skipped",
       "Dmitri Holm,x,4 Birch Ave,Moncton,NB,E1C 1A1\r\n",
       {{"Dmitri Holm", "4 Birch Ave", "Moncton", "NB", "E1C 1A1"}},
       "name,-,street,city,province,postal code"},
      {"a header in another language: the columns named by their header",
       "Nombre,Calle,Ciudad,Provincia,Codigo\r\nAnouk Terris,8 Rue Haute,Gatineau,QC,J8X 1A1\r\n",
       {{"Anouk Terris", "8 Rue Haute", "Gatineau", "QC", "J8X 1A1"}},
       "Nombre=name,Calle=street,Ciudad=city,Provincia=province,Codigo=postal code"},
  };
  // clang-format on
  for (const ContactsCase& c : cases) {
    // Names the case in the output of a failure; the checks below are shared, so their line alone
    // would not tell which file went wrong.
    SCOPED_TRACE(c.what);
    ColumnChoice columns;
    std::string error;
    // Without a column choice the default-built one is passed on, which leaves it to the reader to
    // recognise the header.
    if (!c.columns.empty()) {
      // A failed ASSERT leaves the whole test and not just this round, so the cases after it are
      // not run.
      ASSERT_TRUE(parseColumns(c.columns, columns, error)) << error;
    }
    const ContactsReading reading = readContactsFromBytes(c.bytes, columns);
    ASSERT_TRUE(reading.ok()) << reading.errorLine << ": " << reading.error;
    const std::vector<Expected> found = addressesOf(reading);
    // The counts must agree before the loop indexes both lists; with fewer expected addresses than
    // found ones it would read past the end.
    ASSERT_EQ(found.size(), c.addresses.size());
    // Comparing field by field lets a failure show which field differs, and Expected needs no
    // comparison operator.
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].name, c.addresses[i].name);
      EXPECT_EQ(found[i].street, c.addresses[i].street);
      EXPECT_EQ(found[i].city, c.addresses[i].city);
      EXPECT_EQ(found[i].province, c.addresses[i].province);
      EXPECT_EQ(found[i].postalCode, c.addresses[i].postalCode);
    }
  }
}

// A lone byte E9 followed by a comma is not valid UTF-8, so the reader has to fall back to another
// character set. The file is still read, and the fallback is told as a note and not as an error.
TEST(ContactsFiles, WindowsBytesAreNoted) {
  const ContactsReading reading =
      readContactsFromBytes("Name,Street,City\r\nAnn,1 A St,Ajax\r\nRen\xE9,2 B St,Ajax\r\n");
  ASSERT_TRUE(reading.ok());
  // One note is expected, for the single row that needed the fallback; the plain ASCII rows add
  // none.
  ASSERT_EQ(reading.notes.size(), 1u);
  EXPECT_EQ(reading.notes[0].rfind("line 3: not UTF-8; read as Windows-1252", 0), 0u);
}

// The file as a whole reads well and gives a contact for each of its five cards. The refusal comes
// later, one contact at a time, from addressOfContact, so one unusable card does not cost the
// others.
TEST(ContactsFiles, ContactsThatAreNoAddressSayWhy) {
  const ContactsReading reading = readContactsFromBytes(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kim Ode\r\nTEL:555\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王小明\r\nADR:;;1 Main St;Ajax;ON;L1S 1A1;\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nADR:;;1 Main St;Ajax;ON;L1S 1A1;\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=82=A0\r\n"
      "ADR:;;1 Main St;Ajax;ON;L1S 1A1;\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long Street\r\nADR:;;" + std::string(300, 'x') +
      ";Ajax;ON;L1S 1A1;\r\nEND:VCARD\r\n");
  ASSERT_TRUE(reading.ok()) << reading.error;
  // The reasons are matched to the contacts by index, so a card dropped during reading would shift
  // the rest; this stops the test first.
  ASSERT_EQ(reading.contacts.size(), 5u);
  const std::vector<std::string> reasons = {
      "no postal address",
      "the name holds U+738B 王, which code page 437 has no place for",
      "no name",
      "line 17: the FN is not in its charset SHIFT_JIS, or that charset is not read",
      "the street is 300 characters long; the add form takes 255",
  };
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    EXPECT_EQ(addressOfContact(reading.contacts[i]).refusal, reasons[i]) << i;
  }
  EXPECT_EQ(reading.contacts[1].line, 6);
}

// A file that breaks the format is refused whole, with one line number and one message. The line
// is where the trouble begins and not where the reader noticed it: an unclosed quote is reported
// at the row that opened it, and a cut card at its BEGIN.
TEST(ContactsFiles, FilesThatCannotBeReadNameTheirLine) {
  struct Case {
    const char* what;
    std::string bytes;
    int line;
    // Only a part of the message, looked up with find, so the wording around it can change without
    // breaking the case.
    std::string error;
  };
  const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nADR:;;1 A St;Ajax;ON;L1S;\r\n";
  // clang-format off
  const std::vector<Case> cases{
      {"prose", "Dear Ann,\nthe addresses are below.\n", 1,
       "neither a vCard file nor a CSV file whose first row names a name and an address column"},
      {"a card cut short", card + "END:VCARD\r\n" + card, 6, "the card that begins here has no END:VCARD"},
      {"an END without its BEGIN", "BEGIN:VCARD\r\nEND:VCARD\r\nEND:VCARD\r\n", 3,
       "END:VCARD without a BEGIN:VCARD"},
      {"a line between two cards", card + "END:VCARD\r\nNOTE:stray\r\n" + card + "END:VCARD\r\n", 6,
       "outside a card"},
      {"a quote never closed", "Name,Street,City\r\nAnn,\"1 A St,Ajax\r\nBo,2 B St,Ajax\r\n", 2,
       "a double quote opened in this row is never closed"},
      {"binary bytes", std::string("PK\x03\x04\x14\0\0\0\x08\0", 10), 1, "binary data (a byte 0x03)"},
      {"bytes after a Ctrl-Z", "Name,Street,City\r\nAnn,1 A St,Ajax\r\n\x1a\x1a" "abc", 3,
       "binary data (a byte 0x1A)"},
      {"a NUL in a text line", "Name,Street,City\r\nAnn,1 A St" + std::string(1, '\0') + ",Ajax\r\n", 2,
       "binary data (a byte 0x00)"},
      {"a line of 5 MiB", "Name,Street,City\r\n" + std::string(5u << 20, 'a'), 2,
       "a line of more than 4 MiB"},
      {"UTF-32", std::string("\xFF\xFE\0\0N\0\0\0", 8), 1, "UTF-32 text"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ContactsReading reading = readContactsFromBytes(c.bytes);
    EXPECT_FALSE(reading.ok());
    // Holds even where good data came before the fault: the file with a card cut short has a
    // complete card first, and the rows before an unclosed quote or a stray byte are sound too.
    // None of them may be handed out.
    EXPECT_TRUE(reading.contacts.empty());
    EXPECT_EQ(reading.errorLine, c.line);
    EXPECT_NE(reading.error.find(c.error), std::string::npos) << reading.error;
  }
}

// An unknown field name is refused and quoted in the message.
TEST(ContactsFiles, ColumnsThatAreNotKnownAreRefused) {
  ColumnChoice columns;
  std::string error;
  EXPECT_FALSE(parseColumns("name,street,planet", columns, error));
  EXPECT_NE(error.find("'planet' names no column"), std::string::npos);
  // The two forms cannot be mixed: "name" gives a column by position and "Calle=street" gives one
  // by its header.
  EXPECT_FALSE(parseColumns("name,Calle=street", columns, error));
}

// The conversion reports three outcomes apart. Typographic quotes, dashes and the ellipsis become
// plain ones without setting the flag, while ř to r and ø to o do set it. What has no place is
// left out of the bytes and returned in refused; a broken UTF-8 sequence is returned there as the
// replacement character U+FFFD.
TEST(Cp437Text, ExactTransliteratedOrRefused) {
  struct Case {
    std::string utf8;
    std::string cp437;
    bool transliterated;
    std::string refused;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"Ça été", "\x80" "a \x82t\x82", false, ""},
      {"αΣ µ ½ ■", "\xE0\xE4 \xE6 \xAB \xFE", false, ""},
      {"\xE2\x98\xBA\xE2\x94\x8C\xC2\xA0", "\x01\xDA\xFF", false, ""},  // glyphs, box, NBSP
      {"Dvořák Ærø", "Dvor\xA0k \x92ro", true, ""},
      {"O’Brien – “Jr.”…", "O'Brien - \"Jr.\"...", false, ""},
      {"tab\there", "tab here", false, ""},
      {"Ann 😀", "Ann ", false, "😀"},
      {"bell\a", "bell", false, "\a"},
      {std::string("bad \xC3"), "bad ", false, "\xEF\xBF\xBD"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const Cp437Text text = cp437FromUtf8(c.utf8);
    EXPECT_EQ(text.bytes, c.cp437);
    EXPECT_EQ(text.transliterated, c.transliterated);
    EXPECT_EQ(text.refused, c.refused);
  }
  // Every byte a field can hold comes back from its character.
  std::string all;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  // Zero is left out. The round trip needs the low bytes to come back as glyphs: a real tab would
  // turn into a blank and a real bell would be refused, as the cases above show.
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(cp437FromUtf8(utf8FromCp437(all)).bytes, all);
}

}  // namespace
}  // namespace kestrun::commands
