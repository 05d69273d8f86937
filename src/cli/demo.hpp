// The demo vault that `tavro init --demo` writes: eighteen invented documents,
// each a one-page PDF from our own minimal writer, filed at its conventional
// path with a sidecar and Finder tags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/init.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::cli {

// One invented document.
struct demoRecord {
  std::string DocType;
  std::string Category;
  std::vector<std::string> Owners;  // display names
  std::string Identifier;
  int64_t Year = 0;
  std::string CompanyTag;  // may be empty
  std::vector<std::string> AreaTags;
  std::string LifecycleTag;
  std::vector<std::string> FurtherTags;
  std::vector<std::string> Body;
};

// The two demo people, in order.
const std::vector<config::Person>& demoPeople();
// The eighteen demo documents, in order.
const std::vector<demoRecord>& demoRecords();

// The record's Finder tags under a fiscal calendar, in normal form.
std::vector<std::string> demoTags(int64_t startMonth, std::string_view labelFormat, const demoRecord& r);
// The union of `pick` over every record: no empty tags, no repeats, sorted by bytes.
std::vector<std::string> collectDemoTags(const std::function<std::vector<std::string>(const demoRecord&)>& pick);
std::vector<std::string> demoCompanyTags(const demoRecord& r);
std::vector<std::string> demoAreaTags(const demoRecord& r);
// The fiscal-year tag of every dated record under `startMonth` (1 when
// outside 1-12) and the label format a new vault.yaml gives that month.
std::vector<std::string> demoFiscalYearTags(int64_t startMonth);
// What a demo vault.yaml lists: the people and the three tag vocabularies.
VaultVocabulary demoVocabulary(int64_t startMonth);

// The body lines joined with line feeds.
std::string demoText(const demoRecord& r);
// "Tax-Return — Revenue Service".
std::string demoTitle(const demoRecord& r);
// The catalog's fields for the record's text; empty when it finds none.
doctypes::Fields demoFields(const doctypes::Catalog& catalog, const demoRecord& r);

// What writeDemoVault did; filled as it goes, so a failure still shows what
// was written before it.
struct DemoResult {
  int64_t Documents = 0;
  std::vector<std::string> Paths;  // the documents written, in order
  std::vector<std::string> Warnings;
};

// The machine around the writer; tests replace the tag store and the clock.
struct DemoEnv {
  tags::Store Tags;
  clock::Now Now = clock::SystemNow;
};

// Writes the demo documents into the vault of `cfg` with sidecars, Finder
// tags and one "init-demo" audit line. Never replaces a file: a document or
// sidecar already at a demo path is kept and reported in the warnings.
Status writeDemoVault(const Context& ctx, const config::Config& cfg, DemoResult& out, const DemoEnv& env = {});

// The bytes of a one-page PDF 1.4 (US Letter, Helvetica) showing `title` and
// then one body line per line; nothing wraps.
std::string renderPDF(std::string_view title, const std::vector<std::string>& lines);
// `text` as the content of a PDF literal string in WinAnsi: "\", "(" and ")"
// escaped; line breaks and tabs a space; other controls dropped; en and em
// dashes "-"; U+0080-U+00FF one byte; anything beyond "?".
std::string escapePDFText(std::string_view text);

}  // namespace tavro::cli
