// The document types every vault knows, in their fixed order. A vault gets
// those whose category its structure defines; its own doctypes: entries may
// replace any of them. Every keyword and expression here is exact: field names
// become sidecar keys, and the expressions decide what is extracted.
#include "vaultkit/doctypes/internal.hpp"

namespace tavro::doctypes::detail {
namespace {

// Expressions several doctypes share.
// The amount's keywords are whole words, and one preceded by "sub" (Subtotal,
// Sub-total, Sub Total) is not the amount: the expression language has no
// look-behind, so the word before the keyword is matched and must not be "sub".
constexpr char kAmount[] =
    R"re((?i)(?:\A\s*|[^\w\s-]\s*|\b(?:\w{1,2}|\w{4,}|[^\Ws]\w\w|s[^\Wu]\w|su[^\Wb])\s+)(?:total|amount\s+due|grand\s+total|balance\s+due|net\s+payable|amount\s+payable)\b[^\d\-]{0,20}([0-9][0-9,]*(?:\.[0-9]{1,2})?))re";
// After the label come one to four colons or blanks, then the date. The first form takes three
// runs of digits, so 28/02/2025 and 2025-02-28 both fit; the second takes a month in letters, as
// in 28 Feb 2025, where the first form stops at the F. Only the shape is tested: 45/45/2025 passes
// too, and the text is captured as written, not converted. The label alternatives sit in a
// non-capturing group because field extraction returns the first capture group; a plain
// parenthesis there would hand back the label instead of the date.
constexpr char kIssueDate[] =
    R"re((?i)(?:date(?:d)?|issued(?:\s+on)?|invoice\s+date)[:\s]{1,4}([0-9]{1,4}[-/. ][0-9]{1,2}[-/. ][0-9]{2,4}|[0-9]{1,2}\s+[A-Za-z]{3,9}\s+[0-9]{4}))re";
// The label must read "due date", though its two words may stand on different lines, since \s+
// also takes line breaks. "Due Date: 2025-03-15" yields 2025-03-15, while "Due 15/03/2025" yields
// nothing and the field is left out. The date group is a copy of the one in kIssueDate, so a
// change to the accepted forms must be made in both to keep them alike. With a month in letters
// the year needs four digits; the all-digit form also takes two, as in 15/03/25. Invoice and bill
// share this expression, so an edit reaches both.
constexpr char kDueDate[] =
    R"re((?i)due\s+date[:\s]{1,4}([0-9]{1,4}[-/. ][0-9]{1,2}[-/. ][0-9]{2,4}|[0-9]{1,2}\s+[A-Za-z]{3,9}\s+[0-9]{4}))re";
// A date as documents write it after its label: 28/02/2025, 2025-02-28,
// 28 Feb 2025, 28th February 2025, 28-Feb-2025, February 28, 2025.
constexpr char kStatedDate[] =
    R"re([:\s]{1,4}([0-9]{1,4}[-/. ][0-9]{1,2}[-/. ][0-9]{2,4}|)re"
    R"re([0-9]{1,2}(?:st|nd|rd|th)?[ \-/.]+[A-Za-z]{3,9}\.?[ \-/.,]+[0-9]{4}|)re"
    R"re([A-Za-z]{3,9}\.?\s+[0-9]{1,2}(?:st|nd|rd|th)?,?\s+[0-9]{4}))re";

// The date after any of the labels (alternatives of an expression).
std::string labelledDate(std::string_view labels) {
  // The group around the labels makes the word boundary and the date apply to each alternative;
  // without it the date would belong to the last label alone, and a match on another would capture
  // nothing. The leading (?i) holds to the end, so it covers month names too. Labels must bring no
  // capture group of their own, since the first group has to be the date. With the bill's labels,
  // "Bill Date: 28th February 2025" gives "28th February 2025": the all-digit form fails at "th"
  // and the second form takes it. The boundary keeps "Rebill date" from counting as "bill date".
  return std::string(R"re((?i)\b(?:)re").append(labels).append(")").append(kStatedDate);
}

// The day must come first, with one or two digits, so 2030-05-14 is not taken. The middle part is
// two to nine letters or digits, which lets one class serve both "05" and "September"; a month
// written as a single digit does not fit. "Valid until: 14 May 2030" gives "14 May 2030". The date
// must follow the label directly: "Date of expiry: 14/05/2030" matches through its last word, but
// "Expiry date: 14/05/2030" does not. Passport, insurance-policy and compliance-certificate repeat
// this date group behind labels of their own, so changing it here leaves them as they are.
constexpr char kValidity[] =
    R"re((?i)(?:valid\s+until|expiry|expires)[:\s]{1,4}([0-9]{1,2}[ /.\-][A-Za-z0-9]{2,9}[ /.\-][0-9]{2,4}))re";

// The machine-readable zone's first line; matched case-sensitively against the
// text as extracted.
constexpr char kPassportMRZ[] = R"re(P<[A-Z]{3}[A-Z<]{5,})re";

}  // namespace

// Builds the list anew on each call and returns it by value; Resolve holds the result in a
// reference while its workers read the entries. Resolve compiles each entry, even one whose
// category the vault lacks, so a single bad expression here makes it fail for every vault. Names
// go into the catalog unchanged while lookups turn theirs into a slug, so a name must already be
// written as a slug to be found. If two entries shared a name, the first with a category in the
// structure would win. A vault entry of the same slug replaces the whole entry; keywords and
// fields are not merged.
std::vector<config::DocType> BuiltinDocTypes() {
  // Each entry gives name, category, keywords with patterns, then fields to extract. Keywords are
  // literal phrases, matched in any case and across line breaks; patterns run as written, so they
  // respect case unless they say (?i). Overlapping keywords each count: "Passport No" hits both
  // "passport" and "passport no", and with the machine-readable line the strength is 2 + 3 × 1 =
  // 5. An extract expression without a capture group fails to compile. Money fields allow up to 20
  // characters before the number but no hyphen: "Net pay: EUR 2,450.00" gives "2,450.00", while
  // "Closing balance: -120.50" gives nothing rather than a positive amount.
  return {
      {"invoice", "financial",
       {{"invoice", "tax invoice", "invoice number", "invoice no", "bill to"},
        {}},
       {
           {"invoice_number", R"re((?i)invoice\s*(?:number|no\.?|#)[:\s]{0,4}([A-Z0-9][A-Z0-9\-/]{2,30}))re"},
           {"amount", kAmount},
           {"date", kIssueDate},
           {"due_date", kDueDate},
       }},
      {"receipt", "financial",
       {{"receipt", "payment received", "paid in full", "transaction receipt", "thank you for your payment"},
        {}},
       {
           {"receipt_number", R"re((?i)receipt\s*(?:number|no\.?|#)[:\s]{0,4}([A-Z0-9][A-Z0-9\-/]{2,30}))re"},
           {"amount", kAmount},
           {"date", kIssueDate},
       }},
      {"bill", "utility",
       {{"bill", "billing period", "amount due", "meter reading", "previous balance"},
        {}},
       {
           {"account_number", R"re((?i)account\s*(?:number|no\.?|#)[:\s]{0,4}([A-Z0-9][A-Z0-9\-/]{3,30}))re"},
           {"amount", kAmount},
           {"issue_date", labelledDate(R"re(bill\s+date|date\s+of\s+issue|invoice\s+date)re")},
           {"due_date", kDueDate},
       }},
      {"statement", "financial",
       {{"account statement", "bank statement", "statement of account", "opening balance", "closing balance", "statement period"},
        {}},
       {
           {"account_number", R"re((?i)account\s*(?:number|no\.?|#)[:\s]{0,4}([A-Z0-9X\*]{4,30}))re"},
           {"closing_balance", R"re((?i)closing\s+balance[^\d\-]{0,20}([0-9][0-9,]*(?:\.[0-9]{1,2})?))re"},
           // What dates a statement: its year is its period's end, not the day it was downloaded.
           {"statement_period", R"re((?i)statement\s+period[:\s]{1,4}([0-9][0-9A-Za-z ,/.\-]{5,40}))re"},
           {"statement_date", labelledDate(R"re(statement\s+date|date\s+of\s+statement|statement\s+as\s+at)re")},
       }},
      {"payslip", "financial",
       {{"payslip", "pay slip", "salary slip", "earnings statement", "net pay", "gross pay", "pay period"},
        {}},
       {
           {"net_pay", R"re((?i)net\s+pay[^\d\-]{0,20}([0-9][0-9,]*(?:\.[0-9]{1,2})?))re"},
           {"gross_pay", R"re((?i)gross\s+(?:pay|earnings)[^\d\-]{0,20}([0-9][0-9,]*(?:\.[0-9]{1,2})?))re"},
           {"pay_period", R"re((?i)pay\s+period[:\s]{1,4}([A-Za-z0-9 ,\-/]{4,40}))re"},
           {"employee_id", R"re((?i)employee\s*(?:id|number|no\.?|code)[:\s]{0,4}([A-Z0-9\-]{2,20}))re"},
       }},
      {"tax-return", "financial",
       {{"tax return", "income tax return", "taxable income", "assessment year", "tax year", "self assessment"},
        {}},
       {
           {"tax_year", R"re((?i)(?:assessment|tax)\s+year[:\s]{1,4}([0-9]{4}(?:\s*[-/]\s*[0-9]{2,4})?))re"},
           {"taxable_income", R"re((?i)taxable\s+income[^\d\-]{0,20}([0-9][0-9,]*(?:\.[0-9]{1,2})?))re"},
       }},
      {"tax-certificate", "financial",
       {{"tax deducted at source", "withholding tax certificate", "tax certificate", "certificate of tax"},
        {}},
       {}},
      {"passport", "identity",
       {{"passport", "passport no", "passport number", "type p", "date of expiry", "place of issue"},
        {kPassportMRZ}},
       {
           {"passport_number", R"re((?i)passport\s*(?:number|no\.?)[:\s]{0,4}([A-Z0-9]{6,12}))re"},
           {"expiry", R"re((?i)date\s+of\s+expiry[:\s]{1,4}([0-9]{1,2}[ /.\-][A-Za-z0-9]{2,9}[ /.\-][0-9]{2,4}))re"},
           {"nationality", R"re((?i)nationality[:\s]{1,4}([A-Z][A-Za-z ]{3,30}))re"},
       }},
      {"visa", "identity",
       {{"visa", "visa number", "entries", "duration of stay", "visa type"},
        {}},
       {
           {"visa_number", R"re((?i)visa\s*(?:number|no\.?)[:\s]{0,4}([A-Z0-9]{6,20}))re"},
           {"expiry", kValidity},
       }},
      {"national-id", "identity",
       {{"national identity card", "national id", "identity card", "citizen card"},
        {}},
       {}},
      {"drivers-license", "identity",
       {{"driving licence", "driver's license", "drivers license", "driving license", "licence to drive"},
        {}},
       {
           {"licence_number", R"re((?i)(?:licence|license)\s*(?:number|no\.?)[:\s]{0,4}([A-Z0-9\-]{5,25}))re"},
           {"expiry", kValidity},
       }},
      {"birth-certificate", "identity",
       {{"birth certificate", "certificate of birth", "date of birth registered"},
        {}},
       {}},
      {"marriage-certificate", "legal",
       {{"marriage certificate", "certificate of marriage", "solemnized"},
        {}},
       {}},
      {"itinerary", "travel",
       {{"itinerary", "travel itinerary", "booking reference", "departure", "arrival", "trip summary"},
        {}},
       {
           {"booking_reference", R"re((?i)(?:booking\s+reference|pnr|confirmation\s+(?:number|code))[:\s]{0,4}([A-Z0-9]{5,10}))re"},
       }},
      {"ticket", "travel",
       {{"e-ticket", "eticket", "ticket number", "passenger name", "fare basis"},
        {}},
       {
           {"ticket_number", R"re((?i)ticket\s*(?:number|no\.?)[:\s]{0,4}([0-9\-]{9,20}))re"},
       }},
      {"boarding-pass", "travel",
       {{"boarding pass", "boarding time", "seat", "gate", "group boarding"},
        {}},
       {
           {"flight", R"re((?i)flight[:\s]{1,4}([A-Z0-9]{2}\s?[0-9]{1,4}))re"},
           {"seat", R"re((?i)seat[:\s]{1,4}([0-9]{1,2}[A-Z]))re"},
       }},
      {"hotel-booking", "travel",
       {{"hotel booking", "reservation confirmation", "check-in", "check-out", "room type"},
        {}},
       {}},
      {"insurance-policy", "insurance",
       {{"insurance policy", "policy schedule", "policy number", "sum insured", "policy holder", "coverage period"},
        {}},
       {
           {"policy_number", R"re((?i)policy\s*(?:number|no\.?)[:\s]{0,4}([A-Z0-9][A-Z0-9\-/]{4,30}))re"},
           {"sum_insured", R"re((?i)sum\s+insured[^\d\-]{0,20}([0-9][0-9,]*(?:\.[0-9]{1,2})?))re"},
           {"expiry", R"re((?i)(?:valid\s+until|expiry|expires|period\s+of\s+insurance\s+to)[:\s]{1,4}([0-9]{1,2}[ /.\-][A-Za-z0-9]{2,9}[ /.\-][0-9]{2,4}))re"},
       }},
      {"insurance-claim", "insurance",
       {{"insurance claim", "claim number", "claim form", "claim settlement"},
        {}},
       {
           {"claim_number", R"re((?i)claim\s*(?:number|no\.?)[:\s]{0,4}([A-Z0-9][A-Z0-9\-/]{4,30}))re"},
       }},
      {"prescription", "medical",
       {{"prescription", "rx", "dosage", "prescribed by", "refills"},
        {}},
       {}},
      {"lab-report", "medical",
       {{"lab report", "laboratory report", "test report", "reference range", "specimen", "pathology"},
        {}},
       {}},
      {"medical-record", "medical",
       {{"discharge summary", "medical record", "diagnosis", "consultation note", "treatment plan"},
        {}},
       {}},
      {"vaccination-certificate", "medical",
       {{"vaccination certificate", "immunisation record", "immunization record", "dose administered"},
        {}},
       {}},
      {"contract", "legal",
       {{"this agreement", "agreement is made", "terms and conditions", "hereinafter referred to as", "in witness whereof"},
        {}},
       {
           {"effective_date", R"re((?i)effective\s+date[:\s]{1,4}([0-9]{1,2}[ /.\-][A-Za-z0-9]{2,9}[ /.\-][0-9]{2,4}))re"},
       }},
      {"nda", "legal",
       {{"non-disclosure agreement", "confidentiality agreement", "confidential information means"},
        {}},
       {}},
      {"power-of-attorney", "legal",
       {{"power of attorney", "attorney-in-fact", "hereby appoint"},
        {}},
       {}},
      {"court-document", "legal",
       {{"in the court of", "case number", "petitioner", "respondent", "hereby ordered"},
        {}},
       {}},
      {"lease-agreement", "property",
       {{"lease agreement", "rental agreement", "tenancy agreement", "lessor", "lessee", "monthly rent"},
        {}},
       {
           {"rent", R"re((?i)(?:monthly\s+)?rent[^\d\-]{0,20}([0-9][0-9,]*(?:\.[0-9]{1,2})?))re"},
       }},
      {"property-deed", "property",
       {{"sale deed", "title deed", "conveyance deed", "property registration", "schedule of property"},
        {}},
       {}},
      {"property-tax", "property",
       {{"property tax", "municipal tax", "assessment number", "holding tax"},
        {}},
       {}},
      {"vehicle-registration", "vehicles",
       {{"vehicle registration", "registration certificate", "chassis number", "engine number", "vehicle identification number"},
        {}},
       {
           {"registration_number", R"re((?i)registration\s*(?:number|no\.?|mark)[:\s]{0,4}([A-Z0-9\- ]{5,15}))re"},
           {"vin", R"re((?i)(?:vin|chassis\s*(?:number|no\.?))[:\s]{0,4}([A-HJ-NPR-Z0-9]{11,17}))re"},
       }},
      {"vehicle-service", "vehicles",
       {{"service record", "vehicle service", "odometer", "next service due"},
        {}},
       {}},
      {"incorporation-certificate", "company",
       {{"certificate of incorporation", "incorporated under", "company registration number", "certificate of formation"},
        {}},
       {}},
      {"purchase-order", "company",
       {{"purchase order", "po number", "ship to", "ordered by"},
        {}},
       {
           {"po_number", R"re((?i)(?:purchase\s+order|p\.?o\.?)\s*(?:number|no\.?|#)[:\s]{0,4}([A-Z0-9][A-Z0-9\-/]{2,30}))re"},
           {"amount", kAmount},
       }},
      {"quotation", "company",
       {{"quotation", "quote number", "quote valid until", "estimate for", "prices quoted"},
        {}},
       {}},
      {"proposal", "company",
       {{"business proposal", "project proposal", "commercial proposal", "technical proposal", "pitch deck", "proposal prepared for", "proposal valid until"},
        {}},
       {
           {"prepared_for", R"re((?i)prepared\s+for[:\s]{1,4}([A-Z][A-Za-z0-9 &.,'\-]{2,60}))re"},
           {"prepared_by", R"re((?i)prepared\s+by[:\s]{1,4}([A-Z][A-Za-z0-9 &.,'\-]{2,60}))re"},
       }},
      {"scope-of-work", "company",
       {{"scope of work", "statement of work", "scope of services", "work breakdown structure", "deliverables and milestones"},
        {}},
       {}},
      {"compliance-certificate", "company",
       {{"iso 9001", "iso 14001", "iso 45001", "iso 27001", "management system certificate", "certificate of conformity", "certificate of compliance", "quality management system", "certification body"},
        {}},
       {
           {"certificate_number", R"re((?i)certificate\s*(?:number|no\.?|#)[:\s]{0,4}([A-Z0-9][A-Z0-9\-/]{3,30}))re"},
           {"valid_until", R"re((?i)(?:valid\s+until|expiry\s+date|expires\s+on)[:\s]{1,4}([0-9]{1,2}[ /.\-][A-Za-z0-9]{2,9}[ /.\-][0-9]{2,4}))re"},
       }},
      {"tax-registration", "company",
       {{"gst registration", "vat registration", "tax registration certificate", "goods and services tax identification number", "value added tax registration", "taxpayer identification number"},
        {}},
       {}},
      {"annual-report", "company",
       {{"annual report", "directors' report", "auditor's report", "balance sheet as at"},
        {}},
       {}},
      {"certificate", "personal",
       {{"certificate of completion", "hereby certifies", "certificate of achievement"},
        {}},
       {}},
      {"transcript", "personal",
       {{"academic transcript", "transcript of records", "grade point average", "marks obtained"},
        {}},
       {}},
      {"resume", "personal",
       {{"curriculum vitae", "work experience", "professional summary"},
        {}},
       {}},
      {"correspondence", "personal",
       {{"dear sir", "dear madam", "yours sincerely", "yours faithfully"},
        {}},
       {}},
  };
}

}  // namespace tavro::doctypes::detail
