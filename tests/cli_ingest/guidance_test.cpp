/*
 * Pins the wording the ingest command shows a person: the cause and next step for a file left out,
 * the hint after a stated doctype, the tidying of repeated reasons and the one-line summary.
 * Proposals are filled in by hand instead of by analysing files, so each test sets just the fields
 * its wording depends on. The expected strings are compared literally, so rewording a message
 * means changing it here too.
 */
#include <gtest/gtest.h>

#include "cli/ingest.hpp"

namespace tavro::cli {
namespace {

// The engine and the extension steer the cause: "none" or an empty engine means no text came out,
// while "plaintext" leaves the skip reason standing.
ingest::Proposal Skipped(std::string source, std::string ocr, std::vector<std::string> warnings = {}) {
  ingest::Proposal p;
  p.Source = std::move(source);
  p.SourceSHA = std::string(64, 'a');  // it was read
  p.Skip = true;
  p.SkipReason = "the document type could not be determined";
  p.DocType = "unclassified";
  p.OCREngine = std::move(ocr);
  p.Warnings = std::move(warnings);
  return p;
}

// A named file that was not there to be read.
ingest::Proposal Gone(std::string source) {
  // Digest and engine stay unset. The .mkv case below has an empty engine too, so the engine alone
  // cannot mark a file as gone.
  ingest::Proposal p;
  p.Source = std::move(source);
  p.Skip = true;
  p.SkipReason = std::string(ingest::kGone);
  return p;
}

TEST(Guidance, CausesWhenNoTextCameOut) {
  const std::string rest = ", so there was nothing to classify";
  struct Case {
    ingest::Proposal p;
    std::string cause;
  };
  // The .xls row carries a warning with a detail after "no text extracted", and its cause explains
  // that detail instead of pointing to tavro doctor. The .RTF row expects the extension in lower
  // case.
  const Case cases[] = {
      {Skipped("/in/notes", "none", {"no text extracted"}),
       "Tavro does not read files without an extension (it reads PDFs, images, plain text, Office "
       ".docx/.xlsx/.pptx, and the legacy .doc/.rtf/.rtfd/.odt/.wordml/.xls/.ppt)" + rest},
      {Skipped("/in/letter.RTF", "none"),
       "no text could be extracted from this .rtf (run tavro doctor to see which extraction tiers are "
       "available)" + rest},
      {Skipped("/in/sheet.xls", "none", {"no text extracted: legacyoffice: not a compound file (OLE2) container"}),
       "this .xls is not an OLE2 compound file (which is what a .xls or .ppt is) inside, whatever its name "
       "says, so there was nothing to extract; the tier that reads .xls ran and found some other format's "
       "bytes -- give the file the extension it actually is, or re-save it from the app that made it"},
      {Skipped("/in/scan.pdf", "none"),
       "no text could be extracted from this .pdf (run tavro doctor to see which extraction tiers are "
       "available)" + rest},
      {Skipped("/in/movie.mkv", ""),
       "Tavro does not read .mkv files (it reads PDFs, images, plain text, Office .docx/.xlsx/.pptx, and the "
       "legacy .doc/.rtf/.rtfd/.odt/.wordml/.xls/.ppt)" + rest},
      // Text was read: the skip reason stands.
      {Skipped("/in/list.txt", "plaintext"), "the document type could not be determined"},
      // Never read at all: no text is no news, and the reason says why.
      {Gone("/in/bil.txt"), "no longer there: another run may have filed it, or it was moved or deleted"},
  };
  // One proposal per call ties g[0] to its case; the size assertion ends the test before an empty
  // result could be indexed.
  for (const auto& c : cases) {
    auto g = guidanceFor({c.p});
    ASSERT_EQ(g.size(), 1u) << c.p.Source;
    EXPECT_EQ(g[0].Source, c.p.Source);
    EXPECT_EQ(g[0].Cause, c.cause) << c.p.Source;
  }
}

TEST(Guidance, NextStepsQuoteEveryPath) {
  auto read = guidanceFor({Skipped("/in/it's a b.txt", "plaintext")});
  ASSERT_EQ(read.size(), 1u);
  // Inside single quotes a shell has no escape, so the quote is closed, an escaped one added and
  // the quoting reopened: it's becomes 'it'\''s.
  EXPECT_EQ(read[0].NextStep,
            "tavro ingest '/in/it'\\''s a b.txt' --set-doctype <name> --yes   (say what it is; tavro builds "
            "the destination from its own conventions and records the classification as human)");
  auto unread = guidanceFor({Skipped("/in/$(rm -rf ~);x", "none")});
  ASSERT_EQ(unread.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the sentence free.
  EXPECT_EQ(unread[0].NextStep.rfind("tavro move '/in/$(rm -rf ~);x' <destination>   (the destination must "
                                     "be given: $(rm -rf ~);x has neither",
                                     0),
            0u)
      << unread[0].NextStep;
}

TEST(Guidance, NoneForFiledOrAlreadyFiled) {
  ingest::Proposal ok;
  ok.Source = "/in/a.txt";
  ingest::Proposal inPlace = Skipped("/v/Financial/a.txt", "plaintext");
  // Only the reason differs from a skipped file that does get guidance.
  inPlace.SkipReason = "already filed at its conventional path";
  EXPECT_TRUE(guidanceFor({ok, inPlace}).empty());
}

TEST(TeachHint, CountsFiledHumanAnswers) {
  ingest::Proposal a, b, c;
  a.Classifier = b.Classifier = c.Classifier = "human";
  // Skipped, so it is not counted: three human answers give "2 document(s)".
  c.Skip = true;
  auto got = teachHint("bank-statement", {a, b, c});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("you assigned \"bank-statement\" to 2 document(s);", 0), 0u);
  EXPECT_TRUE(teachHint("", {a}).empty());
  EXPECT_TRUE(teachHint("invoice", {c}).empty());
}

TEST(TidyReasons, DropsAReasonThatRepeatsItsValue) {
  EXPECT_EQ(tidyReasons("   warn  no text extracted: no text extracted\n"), "   warn  no text extracted\n");
  // Repeats are dropped line by line: "b: b" collapses to one, and "x: y" stays.
  EXPECT_EQ(tidyReasons("a: b: b: c\nx: y\n"), "a: b: c\nx: y\n");
  EXPECT_EQ(tidyReasons("   why   year 2024: from the date"), "   why   year 2024: from the date");
  EXPECT_EQ(unlabel("   SKIP  cannot read"), "cannot read");
  EXPECT_EQ(unlabel(" plain "), "plain");
}

TEST(SummarizeProposal, OneLine) {
  ingest::Proposal p;
  p.Source = "/in/a.pdf";
  p.Dest = "/v/Financial/x.pdf";
  p.DocType = "invoice";
  // Exactly 9/16 in binary, so two decimals give 0.56 with no rounding tie.
  p.Confidence = 0.5625;
  EXPECT_EQ(summarizeProposal(p), "a.pdf -> /v/Financial/x.pdf [invoice 0.56]");
  // Dest and DocType are still set, yet the summary must now show only the reason.
  p.Skip = true;
  p.SkipReason = "already filed at its conventional path";
  EXPECT_EQ(summarizeProposal(p), "a.pdf: skipped (already filed at its conventional path)");
}

}  // namespace
}  // namespace tavro::cli
