/*
 * Holds a fixed table of invented documents and files it into a vault as PDFs with sidecars and
 * Finder tags. demoRecords is the single source: the tag helpers derive from it the vocabulary for
 * a demo vault.yaml, and writeDemoVault derives from it the path, PDF, sidecar and tags of each
 * document, so an edited record changes both sides together. The writer takes one record at a time
 * in a fixed order: folder, check for an existing sidecar, PDF, sidecar, tags. A record it skips
 * leaves a warning and the run goes on; other failures end it, with the result showing what was
 * finished before.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "cli/demo.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/fycal/fycal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::cli {

namespace {

// Both names serve as owners in the records and as people in demoPeople. The body lines spell them
// out again as plain text, so a changed name has to be changed there too.
constexpr std::string_view kJonah = "Jonah Vesk";
constexpr std::string_view kNina = "Nina Vesk";


// A month outside 1 to 12 becomes January: 0 and 13 both give 1, while 4 stays 4. The vocabulary
// and the writer both use this, so a config without a usable month gets the same calendar from
// each.
int64_t clampMonth(int64_t m) { return m < 1 || m > 12 ? 1 : m; }

// Creates `name` in the folder open at `dir` with `data`, never replacing
// anything already there (a planted link included); a file left
// half-written by a failure is removed.
Status createExclusive(int dir, const std::string& name, const std::string& file, std::string_view data,
                       unsigned mode) {
  // O_EXCL makes the kernel check and create in one step, so nothing can slip in between a test
  // and the open. The name is resolved in the folder already held open; `file` serves only for
  // error texts.
  fs::Fd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  // Returning here skips the unlink below on purpose: when the open fails with EEXIST, the name
  // belongs to someone else's file.
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", file));
  Status s = fs::WriteAll(fd.get(), data);
  // The umask must not narrow the documented mode.
  if (s && ::fchmod(fd.get(), mode) != 0) s = Fail(Error::FromErrno(errno, "chmod", file));
  // The descriptor is released and closed by hand because close can be the first call to report a
  // failed write, on a network file system for instance, and that result has to count as a failure
  // of the file.
  if (s) {
    const int fdNum = fd.Release();
    if (::close(fdNum) != 0) s = Fail(Error::FromErrno(errno, "close", file));
  }
  if (!s) {
    // Reached only after the exclusive open succeeded, so the name removed is the one created
    // above.
    fd.Close();
    ::unlinkat(dir, name.c_str(), 0);
  }
  return s;
}

}  // namespace

const std::vector<config::Person>& demoPeople() {
  // The second string is the person's tag. demoTags does not read it but makes the owner tag with
  // config::Slug of the name, so the two have to come out equal for the documents to match the
  // listed people.
  static const std::vector<config::Person> people = {
      {std::string(kJonah), "jonah-vesk"},
      {std::string(kNina), "nina-vesk"},
  };
  return people;
}

const std::vector<demoRecord>& demoRecords() {
  const std::string j(kJonah), n(kNina);
  // Fields are filled by position, in the order demoRecord declares them: the first invoice has
  // company tag "acme-corp", no area tags, lifecycle "active" and no further tags. The body is
  // also the text demoFields extracts from, so rewording a line can change the sidecar's fields.
  // The two passports share doctype, category, owner and identifier and differ for the path only
  // in the year, 2024 and 2014; with equal years they would ask for the same path and the second
  // would be skipped.
  static const std::vector<demoRecord> records = {
      {"invoice", "financial", {j}, "Acme Corp", 2026, "acme-corp", {}, "active", {},
       {"ACME CORP", "123 Industrial Way, Springfield", "", "TAX INVOICE", "Invoice Number: AC-2026-0184",
        "Invoice Date: 12/03/2026", "Due Date: 11/04/2026", "", "Bill To: Jonah Vesk", "",
        "Consulting services, February 2026 .............. 2,400.00",
        "Platform subscription ........................... 180.00", "", "Total: 2580.00", "",
        "Payment received with thanks."}},
      {"receipt", "financial", {n}, "Globex", 2025, "globex", {}, "active", {},
       {"GLOBEX RETAIL", "", "TRANSACTION RECEIPT", "Receipt Number: GX-88213", "Date: 04/11/2025", "",
        "Office chair ............... 210.00", "Desk lamp ..................  38.50", "", "Total: 248.50", "",
        "Payment received. Thank you for your payment."}},
      {"statement", "financial", {j}, "Northwind Bank", 2026, "northwind-bank", {}, "active", {},
       {"NORTHWIND BANK", "", "ACCOUNT STATEMENT", "Account Number: XXXX4417",
        "Statement period: 01/01/2026 to 31/01/2026", "", "Opening balance: 4,120.55",
        "Closing balance: 3,884.10"}},
      {"payslip", "financial", {n}, "Initech", 2026, "initech", {}, "active", {"confidential"},
       {"INITECH LIMITED", "", "PAYSLIP", "Employee ID: IN-2291", "Pay period: January 2026", "",
        "Gross pay: 5,400.00", "Deductions: 1,182.00", "Net pay: 4218.00"}},
      {"tax-return", "financial", {j}, "Revenue Service", 2025, "", {"tax"}, "active", {"confidential"},
       {"REVENUE SERVICE", "", "INCOME TAX RETURN \u2014 SELF ASSESSMENT", "Tax year: 2025",
        "Taxpayer: Jonah Vesk", "", "Taxable income: 78,400.00", "Tax paid: 15,120.00"}},
      {"bill", "utility", {j}, "City Power", 2026, "city-power", {}, "active", {},
       {"CITY POWER", "", "ELECTRICITY BILL", "Account Number: CP-77401", "Billing period: February 2026",
        "Meter reading: 41,882 kWh", "Previous balance: 0.00", "", "Amount due: 96.40", "Due Date: 20/03/2026"}},
      {"passport", "identity", {j}, "Passport Office", 2024, "", {}, "active", {"confidential"},
       {"PASSPORT", "Type P", "Passport Number: X4820913", "Surname: VESK", "Given names: JONAH",
        "Nationality: Fictional", "Place of issue: Springfield", "Date of expiry: 14/06/2034",
        "P<FICVESK<<JONAH<<<<<<<<<<<<<<<<<<<<<<<<<<<<"}},
      {"passport", "identity", {j}, "Passport Office", 2014, "", {}, "superseded", {},
       {"PASSPORT", "Type P", "Passport Number: X1180244", "Surname: VESK", "Given names: JONAH",
        "Date of expiry: 09/06/2024", "P<FICVESK<<JONAH<<<<<<<<<<<<<<<<<<<<<<<<<<<<"}},
      {"drivers-license", "identity", {n}, "Transport Authority", 2023, "", {}, "active", {},
       {"DRIVING LICENCE", "Licence Number: DL-5540-2231", "Holder: Nina Vesk", "Classes: B",
        "Date of expiry: 02/09/2033"}},
      {"boarding-pass", "travel", {n}, "Corvid Airways", 2026, "corvid-airways", {}, "active", {},
       {"CORVID AIRWAYS", "", "BOARDING PASS", "Passenger: VESK/NINA", "Flight: CW 214", "Seat: 14C", "Gate: B7",
        "Boarding time: 08:35", "Date: 22/05/2026"}},
      {"hotel-booking", "travel", {j, n}, "Grand Hotel", 2026, "grand-hotel", {}, "active", {},
       {"GRAND HOTEL", "", "BOOKING CONFIRMATION", "Confirmation number: GH-2026-5512",
        "Guests: Jonah Vesk, Nina Vesk", "Check-in: 22/05/2026", "Check-out: 26/05/2026", "Room: Twin, 2 nights"}},
      {"insurance-policy", "insurance", {j}, "Northwind Insurance", 2026, "northwind-insurance", {}, "active", {},
       {"NORTHWIND INSURANCE", "", "INSURANCE POLICY", "Policy Number: NI-4471-2026", "Insured: Jonah Vesk",
        "Sum insured: 250,000.00", "Policy period: 01/01/2026 to 31/12/2026"}},
      {"lease-agreement", "property", {j, n}, "Maple Street", 2025, "", {}, "active", {},
       {"LEASE AGREEMENT", "", "Landlord: Maple Street Holdings", "Tenants: Jonah Vesk, Nina Vesk",
        "Premises: 44 Maple Street, Springfield", "Term: 24 months from 01/07/2025", "Monthly rent: 1,850.00",
        "Security deposit: 3,700.00"}},
      {"vehicle-registration", "vehicles", {n}, "Transport Authority", 2022, "", {}, "active", {},
       {"CERTIFICATE OF REGISTRATION", "Registration number: SPR-4412", "Owner: Nina Vesk",
        "Vehicle: 2021 hatchback", "Chassis number: VIN0099122"}},
      {"lab-report", "medical", {n}, "City Clinic", 2026, "", {}, "active", {"confidential"},
       {"CITY CLINIC \u2014 PATHOLOGY", "", "LABORATORY REPORT", "Patient: Nina Vesk",
        "Specimen collected: 03/02/2026", "Haemoglobin: 14.1 g/dL (reference range 13.0-17.0)"}},
      {"contract", "legal", {j}, "Globex", 2025, "globex", {}, "active", {},
       {"CONSULTING AGREEMENT", "", "This agreement is entered into between", "Globex Corporation and Jonah Vesk.",
        "Effective date: 01/09/2025", "Term: 12 months", "Governing law: State of Springfield"}},
      {"certificate", "personal", {n}, "Design Institute", 2021, "", {}, "active", {},
       {"DESIGN INSTITUTE", "", "CERTIFICATE OF COMPLETION",
        "This is to certify that Nina Vesk has successfully completed", "the Diploma in Interaction Design.",
        "Awarded: 18/11/2021"}},
      {"warranty-card", "personal", {j}, "Globex", 2024, "globex", {"warranty"}, "active", {},
       {"GLOBEX", "", "WARRANTY CARD", "Product: Globex 27-inch display", "Serial: GX-DSP-88211",
        "Purchase date: 02/12/2024", "Warranty period: 36 months", "Proof of purchase must be retained."}},
  };
  return records;
}

// Collects person, company, area, fiscal-year, lifecycle and further tags, leaving out empty ones,
// and lets tags::Normalize settle the final form. `startMonth` is passed on as it is, so the
// caller clamps it first, as writeDemoVault does.
std::vector<std::string> demoTags(int64_t startMonth, std::string_view labelFormat, const demoRecord& r) {
  std::vector<std::string> out;
  for (const auto& owner : r.Owners) out.push_back(config::Slug(owner));
  if (!r.CompanyTag.empty()) out.push_back(r.CompanyTag);
  out.insert(out.end(), r.AreaTags.begin(), r.AreaTags.end());
  if (r.Year > 0) out.push_back(fycal::New(startMonth, labelFormat).YearOf(r.Year).Tag());
  if (!r.LifecycleTag.empty()) out.push_back(r.LifecycleTag);
  out.insert(out.end(), r.FurtherTags.begin(), r.FurtherTags.end());
  return tags::Normalize(out);
}

// `pick` returns its list by value, so moving strings out of it leaves the shared records
// untouched. The set gives both the order and the single copies: three records name "globex" and
// it comes out once.
std::vector<std::string> collectDemoTags(const std::function<std::vector<std::string>(const demoRecord&)>& pick) {
  std::set<std::string> all;
  for (const auto& r : demoRecords())
    for (auto& t : pick(r))
      if (!t.empty()) all.insert(std::move(t));
  return {all.begin(), all.end()};
}

// An empty company tag becomes an empty list, as for the tax return, whose issuer has an
// identifier but no company tag.
std::vector<std::string> demoCompanyTags(const demoRecord& r) {
  if (r.CompanyTag.empty()) return {};
  return {r.CompanyTag};
}

std::vector<std::string> demoAreaTags(const demoRecord& r) { return r.AreaTags; }

std::vector<std::string> demoFiscalYearTags(int64_t startMonth) {
  // The month is clamped before the label format is chosen, so both describe the same calendar.
  // The records' eighteen years fall on seven distinct ones, 2014 and 2021 to 2026.
  const int64_t month = clampMonth(startMonth);
  const fycal::Calendar cal = fycal::New(month, config::DefaultLabelFormat(month));
  return collectDemoTags([&cal](const demoRecord& r) -> std::vector<std::string> {
    if (r.Year <= 0) return {};
    return {cal.YearOf(r.Year).Tag()};
  });
}

VaultVocabulary demoVocabulary(int64_t startMonth) {
  // The last three arguments have the same type, so swapping two of them would still compile and
  // list tags under the wrong heading.
  return VaultVocabulary{demoPeople(), collectDemoTags(demoCompanyTags), collectDemoTags(demoAreaTags),
                         demoFiscalYearTags(startMonth)};
}

// There is no line feed after the last line; an empty body entry becomes a blank line.
std::string demoText(const demoRecord& r) { return str::Join(r.Body, "\n"); }

std::string demoTitle(const demoRecord& r) {
  return conventions::TitleCase(r.DocType) + " \u2014 " + r.Identifier;
}

doctypes::Fields demoFields(const doctypes::Catalog& catalog, const demoRecord& r) {
  // A failed or empty extraction turns into empty fields instead of an error, so a catalog changed
  // by the user's config cannot stop the demo at this point.
  return catalog.ExtractFields(r.DocType, demoText(r)).value_or(doctypes::Fields{});
}

Status writeDemoVault(const Context& ctx, const config::Config& cfg, DemoResult& out, const DemoEnv& env) {
  // Conventions and catalog are both resolved before the loop, so a config that breaks either one
  // fails before a single file is written.
  auto conv = conventions::New(cfg);
  if (!conv) return Fail(conv.error());
  auto catalog = doctypes::Resolve(cfg);
  if (!catalog) return Fail(catalog.error());

  const int64_t month = clampMonth(cfg.FiscalYear.StartMonth);
  // A label format set in vault.yaml wins; otherwise the default for the clamped month applies,
  // the same one demoFiscalYearTags uses for the vocabulary.
  const std::string labelFormat =
      cfg.FiscalYear.LabelFormat.empty() ? config::DefaultLabelFormat(month) : cfg.FiscalYear.LabelFormat;
  // Taken once, so the sidecars all carry the same extraction date even when the run crosses
  // midnight.
  const std::string today = clock::LocalDate(env.Now());
  bool tagsUnsupported = false;

  for (const demoRecord& r : demoRecords()) {
    // Cancellation is noticed between documents, not in the middle of one; what is already filed
    // stays and remains listed in `out`.
    if (auto s = ctx.Err(); !s) return s;
    // The user's config decides what the catalog holds, so a doctype it lacks costs only this one
    // document.
    if (!catalog->Has(config::Slug(r.DocType))) {
      out.Warnings.push_back(
          fmt::format("demo doctype {} is not in the catalog; skipped", str::Quote(r.DocType)));
      continue;
    }
    conventions::Doc doc;
    doc.DocType = r.DocType;
    doc.Category = r.Category;
    doc.Owners = r.Owners;
    doc.Identifier = r.Identifier;
    doc.Year = r.Year;
    doc.Ext = ".pdf";
    auto file = conv->Path(doc);
    if (!file) return Fail(Wrapf(file.error(), "{}", r.DocType));

    // The folders are walked from the root without following links, as
    // ingest files: a folder that leads out of the vault is not written into.
    auto dir = fs::OpenDirBeneath(cfg.VaultRoot, path::Dir(*file), fs::Create::yes);
    if (!dir) {
      // Only a link on the path is a reason to skip; any other failure to open or create the
      // folder ends the run.
      if (!dir.error().Is(fs::ErrLinkOnPath)) return Fail(dir.error());
      out.Warnings.push_back(fmt::format("destination {} is outside the vault ({}); skipped that demo document",
                                         str::Quote(*file), dir.error()));
      continue;
    }
    // A demo never replaces what is already there, neither a document nor the
    // sidecar of one.
    const std::string sidecarPath = sidecar::Path(*file);
    struct stat st{};
    // Tested before the PDF is created, so a sidecar that is kept does not end up beside a new
    // demo document it does not describe. Without following links, even a dangling link counts as
    // present.
    if (::fstatat(dir->get(), path::Base(sidecarPath).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      out.Warnings.push_back(fmt::format("{} already exists; kept it and skipped that demo document", sidecarPath));
      continue;
    }
    const std::string pdf = renderPDF(demoTitle(r), r.Body);
    if (auto s = createExclusive(dir->get(), path::Base(*file), *file, pdf, 0644); !s) {
      // EEXIST means the name was taken, which keeps the existing file and moves on. Every other
      // error is a real write failure and ends the run.
      if (s.error().Errno() != EEXIST) return s;
      out.Warnings.push_back(fmt::format("{} already exists; kept it and skipped that demo document", *file));
      continue;
    }

    sidecar::Meta meta;
    meta.ExtractedAt = today;
    meta.OCREngine = "demo";
    meta.Classifier = "demo";
    meta.DocType = r.DocType;
    meta.Category = r.Category;
    meta.Confidence = 1;
    meta.Owners = r.Owners;
    meta.Identifier = r.Identifier;
    meta.Year = r.Year;
    meta.Fields = demoFields(*catalog, r);
    // Hashes the very bytes written above, so the sidecar's checksum matches the file on disk.
    meta.SourceSHA = hash::SHA256Hex(pdf);
    meta.Text = demoText(r);
    meta.Tags = demoTags(month, labelFormat, r);
    if (auto s = sidecar::WriteIn(dir->get(), *file, meta, env.Now); !s) return s;

    if (!tagsUnsupported) {
      // Tags are an extra: a failure to set them becomes a warning and the document still counts.
      // When the file system has no extended attributes, the flag stops further attempts, so one
      // warning stands for the whole vault rather than one per document.
      if (auto s = env.Tags.Write(*file, *meta.Tags); !s) {
        if (s.error().Is(tags::ErrXattrUnsupported)) {
          tagsUnsupported = true;
          out.Warnings.push_back(
              "this filesystem does not support extended attributes; the demo vault has no Finder tags");
        } else {
          out.Warnings.push_back(fmt::format("{}: tags not applied: {}", path::Base(*file), s.error()));
        }
      }
    }
    // Counted only once PDF and sidecar are both in place; count and path list grow together.
    ++out.Documents;
    out.Paths.push_back(*file);
  }

  // A run that skipped every record changed nothing and leaves no audit line. If the line cannot
  // be written, that is only a warning, since the documents are already filed.
  if (out.Documents > 0) {
    audit::Entry e;
    e.Op = "init-demo";
    e.Paths = out.Paths;
    e.Detail["documents"] = std::to_string(out.Documents);
    audit::Log log(cfg.AuditLogPath(), env.Now);
    log.Within(cfg.VaultRoot);
    if (auto s = log.Append(std::move(e)); !s)
      out.Warnings.push_back(fmt::format("audit line not written: {}", s.error()));
  }
  return {};
}

}  // namespace tavro::cli
