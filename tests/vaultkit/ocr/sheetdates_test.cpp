// Numbers shown as dates in .xlsx and .xls workbooks.
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "office_fixture.hpp"
#include "support/support.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr {
namespace {

using detail::dateShown;

TEST(SheetDates, FormatCodes) {
  struct Case {
    std::string code;
    dateShown want;
  };
  // Only the first section counts, and letters in quotes, after a backslash or in a colour,
  // condition or locale bracket are not date letters: the d in [Red] is no day. Brackets around
  // hours are the exception, as [h] is elapsed time. Any time part gives dateTime, even with no
  // day beside it.
  const std::vector<Case> cases = {
      {"General", dateShown::none},
      {"0.00", dateShown::none},
      {"#,##0.00 [$€-407];[RED]-#,##0.00 [$€-407]", dateShown::none},
      {"0.00E+00", dateShown::none},
      {"0 \"days\"", dateShown::none},
      {"0\\d", dateShown::none},
      {"#,##0_);(#,##0)", dateShown::none},
      {"@", dateShown::none},
      {"[Red][<0]0.00;0.00", dateShown::none},
      {"0;[Red]\"dd\";yyyy", dateShown::none},  // date letters only in later sections
      {"dd\\.mm\\.yyyy", dateShown::date},
      {"YYYY-MM-DD", dateShown::date},
      {"[$-407]DD. MMMM YYYY", dateShown::date},
      {"mmm-yy", dateShown::date},
      {"yyyy\\-mm\\-dd\\ hh:mm", dateShown::dateTime},
      {"h:mm AM/PM", dateShown::dateTime},
      {"[h]:mm:ss", dateShown::dateTime},
      {"[HH]", dateShown::dateTime},
      {"\"Date: \"d/m/yy", dateShown::date},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::formatCodeDateShown(c.code), c.want) << c.code;

  // 13, 23, 44 and 48 lie just outside the date and time ranges and pin their edges.
  for (int id : {0, 1, 2, 9, 10, 11, 12, 13, 23, 44, 48, 49, 164}) EXPECT_EQ(detail::builtinDateShown(id), dateShown::none) << id;
  for (int id : {14, 15, 16, 17}) EXPECT_EQ(detail::builtinDateShown(id), dateShown::date) << id;
  for (int id : {18, 19, 20, 21, 22, 45, 46, 47}) EXPECT_EQ(detail::builtinDateShown(id), dateShown::dateTime) << id;
}

TEST(SheetDates, Serials) {
  struct Case {
    double serial;
    bool date1904;
    dateShown shown;
    std::optional<std::string> want;
  };
  // A serial counts days and its fraction is the time: .6041666667 of a day is 14.5 hours, so
  // 14:30. The 1904 system runs 1462 days behind, which makes 44514 there the same day as 45976
  // here. A date format drops the fraction, while a time is rounded to the minute before the day
  // is split off: .99999 is 1439.99 minutes, which becomes 1440 and carries into the next day.
  const std::vector<Case> cases = {
      {45976, false, dateShown::date, "2025-11-15"},
      {45976.75, false, dateShown::date, "2025-11-15"},
      {45977.6041666667, false, dateShown::dateTime, "2025-11-16 14:30"},
      {44514, true, dateShown::date, "2025-11-15"},
      {0, true, dateShown::date, "1904-01-01"},
      {1, false, dateShown::date, "1900-01-01"},
      {59, false, dateShown::date, "1900-02-28"},
      {60, false, dateShown::date, std::nullopt},  // the 1900 system's 29 February that never was
      {61, false, dateShown::date, "1900-03-01"},
      {2958465, false, dateShown::date, "9999-12-31"},
      {2958466, false, dateShown::date, std::nullopt},
      {-1, false, dateShown::date, std::nullopt},
      {0.5, false, dateShown::dateTime, "12:00"},  // a time of day alone
      {0.5, false, dateShown::date, std::nullopt},
      {45976.99999, false, dateShown::dateTime, "2025-11-16 00:00"},
      {45976, false, dateShown::none, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::serialDate(c.serial, c.date1904, c.shown), c.want) << c.serial << " 1904=" << c.date1904;
  }
}

class SheetDateFiles : public ::testing::Test {
 protected:
  static std::string Fixture(const std::string& name) { return test::SourceDir() + "/tests/vaultkit/ocr/testdata/" + name; }
  // Uses EXPECT and returns an empty string on failure, because gtest's ASSERT macros work only in
  // functions that return void.
  template <typename Tier>
  std::string Text(const Tier& tier, const std::string& path) {
    auto r = tier.Extract(ctx_, path);
    EXPECT_TRUE(r) << path << ": " << r.error().Message();
    return r ? r->Text : "";
  }
  std::string Written(const std::string& name, const std::string& bytes) {
    test::WriteFile(dir_.Sub(name), bytes);
    return dir_.Sub(name);
  }
  test::TempDir dir_;
  Context ctx_;
};

// Workbooks LibreOffice saved: the date in either date system reads as the
// same day, a plain number and a formatted amount stay numbers.
TEST_F(SheetDateFiles, LibreOfficeWorkbooks) {
  // The quantity is the same number as the invoice date's serial in the 1900 system, so only the
  // cell's style can tell the two apart.
  const std::string want =
      "Invoice No: INV-0042\nInvoice Date\t2025-11-15\nDelivered\t2025-11-16 14:30\nQuantity\t45976\nTotal\t1180.5";
  for (const char* name : {"invoice1900.xlsx", "invoice1904.xlsx"}) EXPECT_EQ(Text(Office{}, Fixture(name)), want) << name;
  for (const char* name : {"invoice1900.xls", "invoice1904.xls"}) {
    EXPECT_EQ(Text(LegacyOffice{}, Fixture(name)), "Sheet: Invoice\n" + want) << name;
  }
}

TEST_F(SheetDateFiles, HandMadeWorkbook) {
  // A cell's s attribute is an index into cellXfs: 1 is format 15, 2 is 22, 3 is the custom 170
  // and 4 is the redefined 14. The entry in cellStyleXfs is a decoy. Were it counted, each index
  // would shift by one and cells with no style would turn into dates.
  const std::string styles = std::string("<styleSheet xmlns=\"") + kSheetNS +
                             R"("><numFmts><numFmt numFmtId="14" formatCode="0.00"/><numFmt numFmtId="170" formatCode="d/m/yyyy"/></numFmts>)"
                             R"(<cellStyleXfs><xf numFmtId="22"/></cellStyleXfs>)"
                             R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="15"/><xf numFmtId="22"/><xf numFmtId="170"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
  // The second row holds what must stay as stored, nearly all of it 45976, so a cell wrongly taken
  // for a date shows up at once. Style 9 lies past the five entries.
  const std::string rows =
      R"(<row><c s="1"><v>45976</v></c><c s="2" t="n"><v>45976.5</v></c><c s="3"><v>45976</v></c></row>)"
      R"(<row><c s="4"><v>45976</v></c><c><v>45976</v></c><c s="9"><v>45976</v></c><c s="1" t="str"><v>45976</v></c>)"
      R"(<c s="1"><v>n/a</v></c><c s="1" t="b"><v>1</v></c></row>)";
  // An empty argument leaves out xl/workbook.xml altogether, and the 1900 system then applies.
  auto sheet = [&](const std::string& workbook) {
    std::vector<ZipEntry> parts = {{"xl/styles.xml", styles}, {"xl/worksheets/sheet1.xml", SheetXML(rows)}};
    if (!workbook.empty()) parts.push_back({"xl/workbook.xml", workbook});
    return Text(Office{}, Written("w.xlsx", MakeZip(parts)));
  };
  // Built-in 15 and 22, a custom code; id 14 redefined by the workbook as a
  // plain number; no style, an unknown style, text and booleans untouched.
  EXPECT_EQ(sheet(""), "2025-11-15\t2025-11-15 12:00\t2025-11-15\n45976\t45976\t45976\t45976\tn/a\t1");
  // Read in the 1904 system, 45976 falls 1462 days later than before, on 2029-11-16. Comparing ten
  // characters checks the first cell's date alone.
  const std::string wb1904 = std::string("<workbook xmlns=\"") + kSheetNS + R"("><workbookPr date1904="true"/></workbook>)";
  EXPECT_EQ(sheet(wb1904).substr(0, 10), "2029-11-16");
  // A styles part that is not XML leaves the numbers as they are stored.
  EXPECT_EQ(Text(Office{}, Written("b.xlsx", MakeZip({{"xl/styles.xml", "<styleSheet"},
                                                      {"xl/worksheets/sheet1.xml", SheetXML(rows)}}))),
            "45976\t45976.5\t45976\n45976\t45976\t45976\t45976\tn/a\t1");

  // The same in BIFF8: FORMAT, XF and DATEMODE records.
  auto xf = [](uint16_t fmt) {
    // The format id is the second 16-bit field; the rest of the 20-byte record stays zero.
    std::string b;
    PutU16(b, 0);
    PutU16(b, fmt);
    b.resize(20, '\0');
    return Record(0x00E0, b);
  };
  // Format id, character count, a zero flag byte for 8-bit characters, then the text. The count of
  // 10 must match the length of "dd.mm.yyyy".
  std::string format;
  PutU16(format, 170);
  PutU16(format, 10);
  format += '\0';
  format += "dd.mm.yyyy";
  auto cell = [](uint16_t col, uint16_t ixfe, double v) {
    std::string b = Number(0, col, v);
    SetU16(b, 8, ixfe);  // past the record header, row and column
    return b;
  };
  // An RK value keeps a 30-bit integer above two flag bits. Setting bit 1 marks it as an integer,
  // and bit 0 stays clear so that it is not divided by 100.
  std::string rk = RK(0, 3, (45976u << 2) | 2);
  SetU16(rk, 8, 1);
  // Cells refer to XF records by position, so their order matters: 0 is General, 1 is format 14, 2
  // is the custom 170 and 3 is 22. The last cell names entry 40, which does not exist, and keeps
  // its plain number.
  const std::string records = Record(0x041E, format) + xf(0) + xf(14) + xf(170) + xf(22) +
                              cell(0, 1, 45976) + cell(1, 2, 45976) + cell(2, 3, 45976.25) + rk + cell(4, 0, 45976) +
                              cell(5, 40, 45976);
  EXPECT_EQ(Text(LegacyOffice{}, Written("w.xls", Xls(records))),
            "2025-11-15\t2025-11-15\t2025-11-15 06:00\t2025-11-15\t45976\t45976");
  // A DATEMODE value of 1 selects the 1904 system, so the same records give the later day seen in
  // the .xlsx case.
  std::string mode;
  PutU16(mode, 1);
  EXPECT_EQ(Text(LegacyOffice{}, Written("m.xls", Xls(Record(0x0022, mode) + records))).substr(0, 10), "2029-11-16");
}

}  // namespace
}  // namespace tavro::ocr
