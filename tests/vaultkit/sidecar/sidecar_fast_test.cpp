/*
 * Holds the fast decoder of sidecar records to the answers of the general YAML parser. Records are
 * built in memory, encoded, then read by DecodeFast, DecodeFull and Decode, and the results
 * compared; other tests edit or damage the encoded text first. DecodeFast may decline a text, so
 * tests that need its answer ask for a value first, while Decode has to match DecodeFull in value
 * or in error message. ExpectSame and ExpectFastAgrees carry these comparisons, and Full supplies
 * the record that many cases start from.
 */
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/strings.hpp"
#include "vaultkit/sidecar/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::sidecar::internal {
namespace {

// Both roads give the same record, or both fail with the same message.
void ExpectSame(const Result<Meta>& got, const Result<Meta>& want, const std::string& data) {
  // The message is streamed only on a mismatch, when exactly one side holds an error: if got has a
  // value, the error to show is want's. ASSERT leaves this helper alone, so the calling test goes
  // on.
  ASSERT_EQ(got.has_value(), want.has_value())
      << str::Quote(data) << "\n" << (got ? want.error().Message() : got.error().Message());
  if (got) {
    // NaN never equals itself; compare the rest.
    Meta a = *got, b = *want;
    // Levelled only when both are NaN. A NaN on one side stays in place and makes the comparison
    // below fail, as it should.
    if (std::isnan(a.Confidence) && std::isnan(b.Confidence)) a.Confidence = b.Confidence = 0;
    EXPECT_EQ(a, b) << str::Quote(data);
  } else {
    EXPECT_EQ(got.error().Message(), want.error().Message()) << str::Quote(data);
  }
}

// The record as Write stores it, for comparing with what is read back.
Meta Stored(Meta m) {
  // Repair comes before the size check because replacing bad bytes can change the length, and the
  // cut needs whole characters to find a boundary.
  if (!str::ValidUTF8(m.Text)) m.Text = str::ToValidUTF8(m.Text);
  if (m.Text.size() > kMaxText) {
    // The cut piece becomes a string of its own before it replaces the text it was taken from.
    m.Text = std::string(str::CutUTF8(m.Text, kMaxText));
    // The flag is only ever raised here. A short text that arrives already marked as truncated
    // keeps its mark.
    m.TextTrunc = true;
  }
  return m;
}

bool AllValidUTF8(const Meta& m) {
  bool ok = true;
  for (const std::string* s : {&m.ExtractedAt, &m.OCREngine, &m.Classifier, &m.DocType, &m.Category,
                               &m.Identifier, &m.SourceSHA, &m.Text}) {
    ok = ok && str::ValidUTF8(*s);
  }
  for (const auto& o : m.Owners) ok = ok && str::ValidUTF8(o);
  // Absent tags become an empty list and so count as valid. The loop keeps the temporary vector
  // alive while it runs.
  for (const auto& t : m.Tags.value_or(std::vector<std::string>{})) ok = ok && str::ValidUTF8(t);
  for (const auto& [k, v] : m.Fields) ok = ok && str::ValidUTF8(k) && str::ValidUTF8(v);
  return ok;
}

// Encodes `m` and checks that the fast road agrees with the YAML parser. It
// must take every text of a valid UTF-8 record; invalid bytes outside the
// text are quoted as U+FFFD on the first encoding but written plain on the
// next, so such a file is left to the parser.
void ExpectFastAgrees(const Meta& m, const std::string& label) {
  Meta stored = Stored(m);
  // The record is encoded after Stored has repaired and cut its text, so the AllValidUTF8 test
  // below looks at the same strings that went into the file.
  std::string data = Encode(stored);
  auto fast = DecodeFast(data);
  auto full = DecodeFull(data);
  // The parser must read whatever Encode writes, even when a field holds invalid UTF-8; only the
  // demand on the fast road depends on validity.
  ASSERT_TRUE(full) << label << ": " << full.error().Message();
  if (AllValidUTF8(stored)) {
    ASSERT_TRUE(fast.has_value()) << label << ": " << str::Quote(data);
    // This is plain equality, without the allowance for NaN that ExpectSame makes, so a record
    // with a NaN confidence cannot pass here and has a test of its own.
    EXPECT_EQ(*fast, *full) << label << ": " << str::Quote(data);
  }
  ExpectSame(Decode(data), full, data);
}

// Other tests search the encoded form of this record for exact lines such as "doctype: passport"
// and "year: 2026". Change a value here and those replacements must change with it.
Meta Full() {
  Meta m;
  m.ExtractedAt = "2026-03-15";
  m.OCREngine = "pdftotext";
  m.Classifier = "rules";
  m.DocType = "passport";
  m.Category = "identity";
  m.Confidence = 0.92;
  // A plain "yes" could be read as a boolean, so this owner is written in quotes, and the flow
  // list case below relies on that.
  m.Owners = {"Jonah Vesk", "yes"};
  m.Identifier = "X1";
  m.Year = 2026;
  m.Fields = {{"expiry", "2030-01-01"}, {"amount", "1,200.50"}};
  m.Tags = std::vector<std::string>{"active", "confidential"};
  m.SourceSHA = "ab12";
  m.Text = "Passport\nJonah Vesk\n";
  return m;
}

TEST(SidecarFast, AwkwardRecordsMatchTheParser) {
  std::vector<std::pair<std::string, Meta>> cases;
  cases.emplace_back("full", Full());
  Meta bare;
  bare.ExtractedAt = "2026-03-15";
  cases.emplace_back("bare", bare);
  cases.emplace_back("empty record", Meta{});
  Meta untagged = Full();
  // An engaged but empty list, which is a different state from having no tags at all.
  untagged.Tags.emplace();
  cases.emplace_back("no tags set", untagged);

  // Mostly strings that plain YAML could take for another type, for syntax or for a comment. The
  // "bom" literal is split because b is a hex digit and would be drawn into the escape before it;
  // the NUL case gives its length, 8, since the string would otherwise end at the NUL.
  const std::string values[] = {
      "2026-03-15", "yes", "No", "null", "~", "true", "0x1F", "1e3", "007", ".5", "-", "- a",
      "a: b", "a #b", "#x", "[x]", "{x}", "'q'", "\"dq\"", "tab\there", " lead", "trail ",
      "é ü 日本", "\u2028", "\xEF\xBB\xBF" "bom", "ctl\x01\x7f", "back\\slash", "", "\t",
      "say \"hi\"\\n", "bad\xff\xfe utf8", "\xC3", "a:b", "key:", "x # y", "12:30",
      "2026-03-15T10:00:00Z", "3.14", "-7", "+1", ".inf", "<<", "=", "|", ">", "*a", "&a", "!t",
      "%p", "@x", "`x", "?", "?x", "a,b", "\u00A0nbsp", "\U0001F600 smile", "\u0085nel",
      std::string("nul\0byte", 8),
  };
  for (const auto& v : values) {
    Meta m;
    m.ExtractedAt = v.empty() ? "x" : v;
    m.OCREngine = v;
    m.DocType = v;
    m.Category = v;
    m.Owners = {v, "Jonah: Vesk", "A #1", v.empty() ? "o" : v + v};
    // The value serves as key and as content, so the quoting of keys is tried too. An empty value
    // takes the key "k".
    m.Fields = {{v.empty() ? "k" : v, v}, {"note", v}, {"k: v", "#"}, {"\"", "\\"}};
    m.Tags = std::vector<std::string>{v, "confidential", "[]"};
    m.Identifier = v;
    m.SourceSHA = v;
    m.Text = v;
    cases.emplace_back("value " + str::Quote(v), m);
  }

  const std::string texts[] = {
      "a\nb",          "a\nb\n",        "a\nb\n\n\n",      "a\n\n\nb",         "a\n  indented\n\tTab",
      " leading\nx",   "\nstarts empty", "trailing \nx",    "x\ny ",            "x\r\ny",
      "# not a comment\n- nor a list\nkey: value\n", "---\n...\n", "ends\n ",  "\n", "\n\n",
      "a\n\x01\nb",     "k\u2028\nz",    "text  \n\n",      "tabs\t\nx",        "x\n\n",
      "quote \"\nback\\slash\n", "bad\xff\nutf8", "line\n    deep\n",
  };
  for (const auto& t : texts) {
    Meta m = Full();
    m.Text = t;
    m.OCREngine = t;  // a literal block that is followed by more keys
    cases.emplace_back("text " + str::Quote(t), m);
  }

  // A text beyond the cap is cut on a character boundary and marked.
  Meta cut = Full();
  // The two-byte é starts at offset kMaxText - 1 and so straddles the cap. Cutting on a boundary
  // drops it whole and leaves kMaxText - 1 bytes, not kMaxText.
  cut.Text = std::string(kMaxText - 1, 'a') + "é\ntail";
  cases.emplace_back("cut text", cut);
  Meta trunc = Full();
  trunc.TextTrunc = true;
  cases.emplace_back("truncated flag", trunc);

  // Numbers at their edges.
  for (double c : {1.0, -0.5, 1e-7, 1e21, 123456789.125, 0.1 + 0.2, std::numeric_limits<double>::max()}) {
    Meta m = Full();
    // The sum 0.1 + 0.2 is 0.30000000000000004 and needs 17 significant digits to read back as the
    // same double, while 1e-7 and 1e21 are far enough from one to invite exponent notation.
    m.Confidence = c;
    cases.emplace_back(fmt::format("confidence {}", c), m);
  }
  // The minimum has a magnitude one greater than the maximum, so a reader that gathers the digits
  // as a positive int64_t and negates them afterwards would overflow on it.
  for (int64_t y : {int64_t{1}, int64_t{-1}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()}) {
    Meta m = Full();
    m.Year = y;
    cases.emplace_back(fmt::format("year {}", y), m);
  }

  // A failed ASSERT inside the helper ends only that record's check, so the remaining cases still
  // run and the label tells which one failed.
  for (const auto& [label, m] : cases) ExpectFastAgrees(m, label);
}

TEST(SidecarFast, SpecialNumbersTakeTheParser) {
  // The fast road leaves these to the parser; the result is the parser's.
  for (double c : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), 5e-324}) {
    Meta m = Full();
    m.Confidence = c;
    std::string data = Encode(m);
    EXPECT_FALSE(DecodeFast(data).has_value()) << data;
    // For NaN this relies on ExpectSame levelling the confidences; a direct comparison of the two
    // records would fail.
    ExpectSame(Decode(data), DecodeFull(data), data);
  }
}

// Sidecars written before the digest came first hold it after the fields:
// they still read on the fast road, as the same record; a digest anywhere
// else is no layout tavro wrote, and takes the parser.
TEST(SidecarFast, BothLayoutsTavroWroteReadFast) {
  // The text is valid and ends up in the file as it stands, so what is read back can be compared
  // with this record itself and not just with the parser's reading.
  const Meta m = Full();
  std::string older;
  EncodeTo(older, m, Layout::digestAfterFields);
  const std::string now = Encode(m);
  ASSERT_TRUE(now.starts_with(std::string(kHeader) + "\nsource_sha256: ab12\nextracted_at: ")) << now;
  // If the layout argument had no effect, the loop below would check one text twice and still
  // pass.
  ASSERT_NE(older, now);
  for (const std::string* data : std::vector<const std::string*>{&older, &now}) {
    auto fast = DecodeFast(*data);
    ASSERT_TRUE(fast.has_value()) << *data;
    EXPECT_EQ(*fast, m);
    ExpectSame(Decode(*data), DecodeFull(*data), *data);
  }
  // The inner call takes the digest line out before the outer one puts it in after doctype. In the
  // opposite order the removal would take the new line as well.
  const std::string between = str::ReplaceAll(str::ReplaceAll(older, "source_sha256: ab12\n", ""),
                                               "doctype: passport\n", "doctype: passport\nsource_sha256: ab12\n");
  EXPECT_FALSE(DecodeFast(between).has_value());
  auto read = Decode(between);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, m);
}

TEST(SidecarFast, HandEditedFilesFallBack) {
  const std::string h = std::string(kHeader) + "\n";
  const std::string base = Encode(Full());
  // The untouched text must be taken by the fast road, so that a refusal below is owed to the edit
  // and not to the record.
  ASSERT_TRUE(DecodeFast(base).has_value());

  struct Case {
    std::string label;
    std::string data;
  };
  // A replacement that finds nothing leaves a text the fast road accepts, and the refusal check
  // then fails. A case that no longer matches the encoder's output therefore shows itself.
  const std::vector<Case> cases = {
      {"reordered keys", h + "ocr_engine: pdftotext\nextracted_at: \"2026-03-15\"\nclassifier: rules\n"
                             "doctype: passport\nsource_sha256: ab12\n"},
      {"comment line", h + "extracted_at: \"2026-03-15\"\n# checked by hand\nocr_engine: pdftotext\n"
                           "classifier: rules\ndoctype: passport\nsource_sha256: ab12\n"},
      {"extra key", h + "extracted_at: \"2026-03-15\"\nocr_engine: pdftotext\nclassifier: rules\n"
                        "doctype: passport\nreviewed: true\nsource_sha256: ab12\n"},
      {"trailing comment", str::ReplaceAll(base, "doctype: passport\n", "doctype: passport # mine\n")},
      {"unquoted date", str::ReplaceAll(base, "\"2026-03-15\"", "2026-03-15")},
      {"single quotes", str::ReplaceAll(base, "classifier: rules", "classifier: 'rules'")},
      {"needless quotes", str::ReplaceAll(base, "classifier: rules", "classifier: \"rules\"")},
      {"crlf", str::ReplaceAll(base, "\n", "\r\n")},
      {"no final line feed", base.substr(0, base.size() - 1)},
      {"blank line at end", base + "\n"},
      {"no header", base.substr(h.size())},
      {"other header", "# mine\n" + base.substr(h.size())},
      {"longer number", str::ReplaceAll(base, "confidence: 0.92", "confidence: 0.920")},
      {"year zero-padded", str::ReplaceAll(base, "year: 2026", "year: 02026")},
      {"year plus", str::ReplaceAll(base, "year: 2026", "year: +2026")},
      {"unsorted fields", str::ReplaceAll(base, "    amount: \"1,200.50\"\n    expiry: \"2030-01-01\"\n",
                                          "    expiry: \"2030-01-01\"\n    amount: \"1,200.50\"\n")},
      {"two-space list", str::ReplaceAll(base, "    - ", "  - ")},
      {"flow list", str::ReplaceAll(base, "owners:\n    - Jonah Vesk\n    - \"yes\"\n",
                                    "owners: [Jonah Vesk, \"yes\"]\n")},
      {"flow tags", str::ReplaceAll(base, "tags:\n    - active\n    - confidential\n", "tags: [active, confidential]\n")},
      {"no tag items", str::ReplaceAll(base, "tags:\n    - active\n    - confidential\n", "tags:\n")},
      {"folded block", str::ReplaceAll(base, "text: |\n", "text: >\n")},
      {"literal without indicator", str::ReplaceAll(base, "text: |\n", "text: |2\n")},
      {"text as block keep", str::ReplaceAll(base, "text: |\n", "text: |+\n")},
      {"lower-case escape", str::ReplaceAll(Encode([] {
                                              Meta m = Full();
                                              // A control character forces an escape into the
                                              // output. The edit then adds a second one with
                                              // lower-case hex digits, which is valid YAML but has
                                              // to go to the parser.
                                              m.DocType = "\x01";
                                              return m;
                                            }()),
                                            "\\x01", "\\x01\\u00e9")},
      {"duplicate key", base + "doctype: invoice\n"},
      {"truncated false", str::ReplaceAll(base, "source_sha256: ab12\n",
                                          "source_sha256: ab12\ntext_truncated: false\n")},
      {"null value", str::ReplaceAll(base, "identifier: X1\n", "identifier:\n")},
      {"only comments", "# nothing here\n\n"},
      {"empty", ""},
      {"not yaml", h + "year: [1\n"},
      {"wrong shape", h + "owners: {a: b}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(DecodeFast(c.data).has_value()) << c.label;
    // Texts that cannot be decoded belong here too: for them the two error messages have to be
    // equal.
    ExpectSame(Decode(c.data), DecodeFull(c.data), c.data);
  }

  // The general road still reads them as before.
  auto data = [&cases](std::string_view label) {
    for (const auto& c : cases) {
      if (c.label == label) return c.data;
    }
    // The lambda returns a value, so a fatal ASSERT cannot be used in it. An unknown label is
    // recorded as a failure and yields an empty text.
    ADD_FAILURE() << label;
    return std::string();
  };
  auto reordered = Decode(data("reordered keys"));
  ASSERT_TRUE(reordered);
  EXPECT_EQ(reordered->OCREngine, "pdftotext");
  EXPECT_EQ(reordered->ExtractedAt, "2026-03-15");
  auto extra = Decode(data("extra key"));
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->DocType, "passport");
  auto comment = Decode(data("trailing comment"));
  ASSERT_TRUE(comment);
  // The added comment is no part of the value, so the whole record must come back unchanged.
  EXPECT_EQ(*comment, Full());
  auto bad = Decode(data("not yaml"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "yaml: line 3: while parsing a flow sequence: did not find expected ',' or ']'");
}

// Every prefix and many mutations of a text full of the awkward forms: the
// fast road never crashes and never disagrees with the parser.
TEST(SidecarFast, DamagedTextsAgreeWithTheParser) {
  Meta m = Full();
  m.DocType = "tab\there \"q\" \U0001F600 \x01";
  m.Owners = {"a: b", "#x", ""};
  m.Fields = {{"k: v", "null"}, {"\"", "\\\u2028"}};
  m.Text = "line one\n  two\n\n";
  m.TextTrunc = true;
  const std::string data = Encode(m);
  // Damage has to start from a text the fast road accepts; otherwise the variants might be
  // declined early and try little of it.
  ASSERT_TRUE(DecodeFast(data).has_value());
  // The bounds take in both the empty text and the complete one.
  for (size_t n = 0; n <= data.size(); ++n) {
    std::string p = data.substr(0, n);
    ExpectSame(Decode(p), DecodeFull(p), p);
  }
  // The seed is fixed and the standard defines this generator's output, so a failing mutation
  // comes up again on the next run.
  std::mt19937 rng(20260315);
  // The count of 16 covers the literal exactly; the NUL is appended apart, which makes 17 bytes to
  // draw from.
  const std::string bytes = std::string("\n \t\"\\:#-|+x0uU\xff\r", 16) + std::string(1, '\0');
  for (int i = 0; i < 400; ++i) {
    std::string d = data;
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // The size is taken afresh for each edit because insertions and erasures change it. At most
      // three bytes go from a much longer text, so the divisor cannot reach zero.
      size_t at = rng() % d.size();
      char b = bytes[rng() % bytes.size()];
      switch (rng() % 3) {
        case 0: d[at] = b; break;
        case 1: d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), b); break;
        default: d.erase(at, 1); break;
      }
    }
    ExpectSame(Decode(d), DecodeFull(d), d);
  }
}

TEST(SidecarFast, RandomRecordsMatchTheParser) {
  std::mt19937_64 rng(424242);
  // Entries are pieces, not single bytes: "yes" adds three at once. The lone \xff makes some
  // records invalid UTF-8, and when it falls outside the text, ExpectFastAgrees no longer requires
  // the fast road to take them.
  const std::vector<std::string> alphabet = {
      "a", "Z", " ", "\t", "\n", "#", ":", "-", "\"", "'", "\\", "é", "\r", "|", ">", "\x02",
      "1", "{", "\u00A0", "?", "yes", "~", "\xff", "日", "\u2028", "\xEF\xBB\xBF", ",", "0"};
  auto text = [&](size_t maxLen) {
    std::string s;
    size_t len = rng() % (maxLen + 1);
    // The limit counts pieces, so text(6) may return more than six bytes, or none.
    for (size_t j = 0; j < len; ++j) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  const double confidences[] = {0, 0.92, 1, -0.25, 1e-7, 1e21, 3.0e-5};
  for (int i = 0; i < 400; ++i) {
    Meta m;
    m.ExtractedAt = text(12);
    m.OCREngine = text(6);
    m.Classifier = text(6);
    m.DocType = text(8);
    m.Category = text(8);
    // The standard does not fix the algorithm of uniform_real_distribution, so these values may
    // differ between standard libraries even with the same seed.
    m.Confidence = rng() % 2 ? confidences[rng() % std::size(confidences)]
                             : std::uniform_real_distribution<double>(0, 1)(rng);
    for (size_t n = rng() % 4; n > 0; --n) m.Owners.push_back(text(10));
    m.Identifier = text(8);
    // About a third of the years use the full 64-bit draw, negatives included; the others lie
    // between 0 and 2999.
    m.Year = rng() % 3 == 0 ? static_cast<int64_t>(rng()) : static_cast<int64_t>(rng() % 3000);
    // A key drawn twice overwrites its earlier value, so a record may hold fewer fields than the
    // count drawn. Empty keys can occur.
    for (size_t n = rng() % 4; n > 0; --n) m.Fields[text(6)] = text(10);
    if (rng() % 3 != 0) {
      // Emplaced before the count is drawn, so zero items gives a present but empty list, while
      // skipping the branch leaves the tags absent.
      m.Tags.emplace();
      for (size_t n = rng() % 3; n > 0; --n) m.Tags->push_back(text(8));
    }
    m.SourceSHA = text(6);
    m.TextTrunc = rng() % 2;
    m.Text = text(40);
    ExpectFastAgrees(m, fmt::format("record {}", i));
  }
}

}  // namespace
}  // namespace tavro::sidecar::internal
