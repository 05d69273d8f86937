// Years of papers brought in at once, copied from an old disk so that every
// file carries the day of the copy: each is proposed under the year it
// states, and the summary tells apart files of one name in different folders.

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/support.hpp"

namespace tavro {
namespace {

using nlohmann::json;
using test::RunResult;

// 2021-07-09 12:00 UTC: the day of the copy, the same calendar day in every
// zone near UTC.
constexpr time_t kCopied = 1625832000;

class Backlog : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(Vault() + "/vault.yaml", "version: 1\nvault_root: " + Vault() +
                                                 "\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                                 "classify:\n  engine: rules\n");
  }

  std::string Vault() const { return dir_.Sub("vault"); }

  // A file of the backlog, dated as the copy left it.
  void Paper(const std::string& rel, const std::string& text) const {
    const std::string file = dir_.Sub("backlog/" + rel);
    test::WriteFile(file, text);
    const timespec times[2] = {{kCopied, 0}, {kCopied, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
  }

  RunResult Tavro(std::vector<std::string> args, std::optional<std::string> workDir = std::nullopt) const {
    args.insert(args.begin(), {"--vault", Vault()});
    test::RunOptions o;
    o.root = dir_.Sub("world");
    o.workDir = std::move(workDir);
    return test::RunTavro(args, o);
  }

  // The proposals of a --propose-only run over the backlog, by their source.
  std::map<std::string, json> Proposed(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args = {"ingest", dir_.Sub("backlog"), "--propose-only", "--json"};
    args.insert(args.end(), more.begin(), more.end());
    RunResult run = Tavro(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const json all = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(all.is_discarded()) << run.out;
    std::map<std::string, json> bySource;
    if (all.is_discarded()) return bySource;
    for (const json& p : all["proposals"]) bySource[p["source"]] = p;
    return bySource;
  }

  test::TempDir dir_;
};

// Papers whose type extracts no date: each labelled line that says when the
// paper was written gives its year (a period the year it ends in); a birth,
// an expiry, a renewal or a service due never does, nor a date no calendar
// has; with none stated the file's date decides, and the reason says so as
// before.
TEST_F(Backlog, EachPaperIsProposedUnderTheYearItStates) {
  const std::string guess = "year 2021: a guess from the file's modification date (2021-07-09) -- ";
  const std::string older = ", so correct this if the document is older than the file";
  struct Row {
    std::string file, text, doctype;
    int year;
    std::string source, detail;
  };
  const auto stated = [](const std::string& line) {
    return "from the date the document states (\"" + line + "\")";
  };
  const Row rows[] = {
      {"prescription.txt", "Prescription\nRx: amoxicillin\nDosage: 500 mg\nPrescribed by Dr Oak\nDate: 14/03/2019\n",
       "prescription", 2019, "document-text", "year 2019: " + stated("Date: 14/03/2019")},
      {"lab/blood.txt", "Laboratory report\nSpecimen: blood\nReference range 3.5-5.0\nDated 2 May 2018\n",
       "lab-report", 2018, "document-text", "year 2018: " + stated("Dated 2 May 2018")},
      {"ids/passport.txt",
       "Passport\nPassport No: X1234567\nPlace of issue: London\nDate of birth: 02/02/1990\n"
       "Date of issue: 10 MAR 2016\nDate of expiry: 09 MAR 2026\n",
       "passport", 2016, "document-text", "year 2016: " + stated("Date of issue: 10 MAR 2016")},
      {"work/quote.txt", "Quotation\nQuote number Q-77\nPrices quoted include VAT\nIssued: 3rd June 2017\n",
       "quotation", 2017, "document-text", "year 2017: " + stated("Issued: 3rd June 2017")},
      {"work/sow.txt", "Statement of work\nScope of services\nDeliverables and milestones\nIssue date: 2020-11-30\n",
       "scope-of-work", 2020, "document-text", "year 2020: " + stated("Issue date: 2020-11-30")},
      {"car/garage.txt", "Vehicle service\nService record\nOdometer 45,000\nInvoice date: March 5, 2018\n"
       "Next service due: 5 March 2019\n",
       "vehicle-service", 2018, "document-text", "year 2018: " + stated("Invoice date: March 5, 2018")},
      {"house/council.txt", "Property tax\nMunicipal tax\nAssessment number 44\nPeriod: 01/04/2019 - 31/03/2020\n",
       "property-tax", 2020, "document-text",
       "year 2020: from the period the document states (\"Period: 01/04/2019 - 31/03/2020\"), which ends in 2020"},
      {"insurance/home.txt",
       "Insurance policy\nPolicy schedule\nPolicy number: HX-20931\nPeriod of insurance: 01/05/2017 to 30/04/2018\n"
       "Renewal date: 01/05/2018\n",
       "insurance-policy", 2018, "document-text",
       "year 2018: from the period the document states (\"Period of insurance: 01/05/2017 to 30/04/2018\"), which "
       "ends in 2018"},
      {"insurance/car.txt",
       "Insurance policy\nPolicy schedule\nPolicy number: MV-11842\nPolicy period: 1 Jun 2016 until 31 May 2017\n",
       "insurance-policy", 2017, "document-text",
       "year 2017: from the period the document states (\"Policy period: 1 Jun 2016 until 31 May 2017\"), which "
       "ends in 2017"},
      {"health/vaccine.txt",
       "Vaccination certificate\nImmunisation record\nDose administered: 2\nValid from: 01.09.2020\n",
       "vaccination-certificate", 2020, "document-text", "year 2020: " + stated("Valid from: 01.09.2020")},
      {"work/nda.txt",
       "Non-disclosure agreement\nConfidentiality agreement\nConfidential information means all of it\n"
       "Effective date: 15-Jan-2019\n",
       "nda", 2019, "document-text", "year 2019: " + stated("Effective date: 15-Jan-2019")},
      {"car/service.txt",
       "Vehicle service\nService record\nOdometer 52,310\nService date: 22/08/2017\nNext service due: 22/08/2018\n",
       "vehicle-service", 2017, "document-text", "year 2017: " + stated("Service date: 22/08/2017")},
      {"travel/boarding.txt", "Boarding pass\nBoarding time 10:40\nGate 12\nSeat: 14C\nTravel date: Fri, 14 Jun 2019\n",
       "boarding-pass", 2019, "document-text", "year 2019: " + stated("Travel date: Fri, 14 Jun 2019")},
      {"travel/hotel.txt",
       "Hotel booking\nReservation confirmation\nRoom type: double\nCheck-in: 12 July 2018\nCheck-out: 14 July 2018\n",
       "hotel-booking", 2018, "document-text", "year 2018: " + stated("Check-in: 12 July 2018")},
      // A birth and an expiry do not date a paper.
      {"ids/old-passport.txt",
       "Passport\nPassport No: K7654321\nPlace of issue: Leeds\nDate of birth: 02/02/1990\n"
       "Date of expiry: 09 MAR 2016\n",
       "passport", 2021, "file-mtime",
       guess + "the dates extracted from the document (expiry) do not say when it was written" + older},
      // Nor does a day no calendar has.
      {"health/repeat.txt", "Prescription\nRx: salbutamol\nDosage: 2 puffs\nPrescribed by Dr Oak\nDate: 31.02.2025\n",
       "prescription", 2021, "file-mtime",
       guess + "the date the document states (\"Date: 31.02.2025\") was set aside: 31.02.2025 is a day no calendar "
               "has" + older},
      {"lab/urine.txt", "Laboratory report\nSpecimen: urine\nReference range 0-1\n", "lab-report", 2021, "file-mtime",
       guess + "no date was extracted from the document" + older},
  };
  for (const Row& r : rows) Paper(r.file, r.text);

  std::map<std::string, json> bySource = Proposed();
  for (const Row& r : rows) {
    const json& p = bySource[dir_.Sub("backlog/" + r.file)];
    ASSERT_EQ(p["doctype"], r.doctype) << r.file << ": " << p.dump();
    EXPECT_EQ(p["year"], r.year) << r.file;
    EXPECT_EQ(p["why"]["year"]["source"], r.source) << r.file;
    EXPECT_EQ(p["why"]["year"]["detail"], r.detail) << r.file;
  }
  EXPECT_EQ(bySource[dir_.Sub("backlog/insurance/home.txt")]["dest"],
            Vault() + "/Insurance/_Shared/Insurance-Policy_Shared_HX-20931_2018.txt");
}

// A household's papers in the languages it writes, which the rules cannot
// classify: once a person says what they are, each is proposed under the
// year its labelled line states, never under a birth's or an expiry's.
TEST_F(Backlog, PapersInOtherLanguagesAreProposedUnderTheYearTheyState) {
  const std::string guess = "year 2021: a guess from the file's modification date (2021-07-09) -- ";
  struct Row {
    std::string file, text;
    int year;
    std::string detail;
  };
  const Row rows[] = {
      {"de/kontoauszug.txt",
       "Sparkasse Musterstadt\nKontoauszug Nr. 12\nZeitraum 01.01.2020 - 31.12.2020\nAlter Saldo 1.204,00 EUR\n", 2020,
       "year 2020: from the period the document states (\"Zeitraum 01.01.2020 - 31.12.2020\"), which ends in 2020"},
      {"de/steuerbescheid.txt", "Finanzamt Musterstadt\nBescheid über Einkommensteuer\nSteuerjahr 2017\n", 2017,
       "year 2017: from the tax year the document states (\"Steuerjahr 2017\")"},
      {"de/strom.txt", "Stadtwerke\nRechnung\nRechnungsdatum: 14. März 2019\nFällig am 28.03.2019\n", 2019,
       "year 2019: from the date the document states (\"Rechnungsdatum: 14. März 2019\")"},
      {"fr/edf.txt", "Facture d'électricité\nPériode du 01/11/2018 au 31/01/2019\n", 2019,
       "year 2019: from the period the document states (\"Période du 01/11/2018 au 31/01/2019\"), which ends in 2019"},
      {"es/agua.txt", "Factura\nFecha de emisión: 3 de febrero de 2016\n", 2016,
       "year 2016: from the date the document states (\"Fecha de emisión: 3 de febrero de 2016\")"},
      {"it/gas.txt", "Bolletta\nPeriodo dal 01/01/2015 al 31/12/2015\n", 2015,
       "year 2015: from the period the document states (\"Periodo dal 01/01/2015 al 31/12/2015\"), which ends in 2015"},
      {"nl/aanslag.txt", "Belastingdienst\nDagtekening 14 maart 2014\n", 2014,
       "year 2014: from the date the document states (\"Dagtekening 14 maart 2014\")"},
      {"sv/faktura.txt", "Faktura\nFakturadatum: 2013-05-02\n", 2013,
       "year 2013: from the date the document states (\"Fakturadatum: 2013-05-02\")"},
      {"pl/faktura.txt", "Faktura VAT\nData wystawienia: 12.10.2012\n", 2012,
       "year 2012: from the date the document states (\"Data wystawienia: 12.10.2012\")"},
      // An identity card's birth and expiry do not date it.
      {"de/ausweis.txt", "Personalausweis\nGeburtsdatum: 02.02.1990\nGültig bis: 01.01.2019\n", 2021,
       guess + "no date was extracted from the document, so correct this if the document is older than the file"},
  };
  for (const Row& r : rows) Paper(r.file, r.text);

  std::map<std::string, json> bySource = Proposed({"--set-doctype", "statement"});
  for (const Row& r : rows) {
    const json& p = bySource[dir_.Sub("backlog/" + r.file)];
    EXPECT_EQ(p["year"], r.year) << r.file << ": " << p.dump();
    EXPECT_EQ(p["why"]["year"]["detail"], r.detail) << r.file;
  }
  EXPECT_EQ(bySource[dir_.Sub("backlog/de/kontoauszug.txt")]["dest"],
            Vault() + "/Financial/_Shared/FY 2020/Statement_Shared_Kontoauszug_2020.txt");
}

// Each way a paper in one of the languages tavro reads states its date, one
// file each, read whatever the vault's reading languages: after its name
// and number, after a label (also one of a service, one with a clause before
// its colon, one after other text, one alone on the line before), as a
// month without a day, as the year of the income, straight after its name,
// on a letter's closing line. The date it is issued on comes before a
// service's or a period, which come before the closing line; a birth, an
// expiry or a due date never dates it.
TEST_F(Backlog, EachWayAPaperStatesItsDateDatesIt) {
  test::WriteFile(Vault() + "/vault.yaml", "version: 1\nvault_root: " + Vault() +
                                               "\nclassify:\n  engine: rules\nocr:\n  vision_languages: [de-DE]\n");
  const std::string guess = "year 2021: a guess from the file's modification date (2021-07-09) -- ";
  const auto date = [](int year, const std::string& line) {
    return "year " + std::to_string(year) + ": from the date the document states (\"" + line + "\")";
  };
  const auto period = [](int year, const std::string& line) {
    const std::string y = std::to_string(year);
    return "year " + y + ": from the period the document states (\"" + line + "\"), which ends in " + y;
  };
  const auto taxYear = [](int year, const std::string& line) {
    return "year " + std::to_string(year) + ": from the tax year the document states (\"" + line + "\")";
  };
  struct Row {
    std::string file, text;
    int year;
    std::string detail;
  };
  const Row rows[] = {
      // A paper's name, its number and "vom" / "du" / "del" / "z dnia" and the date.
      {"de/rechnung.txt", "Stadtwerke Musterstadt\nRechnung Nr. 4711 vom 12.05.2019\nBetrag 40,00 EUR\n", 2019,
       date(2019, "Rechnung Nr. 4711 vom 12.05.2019")},
      {"fr/facture.txt", "Plomberie Durand\nFacture n° 88213 du 12 mai 2017\nTotal TTC 120,00 €\n", 2017,
       date(2017, "Facture n° 88213 du 12 mai 2017")},
      {"fr/facture-electricite.txt", "Facture d'électricité n° 88213 du 12 mai 2019\nConsommation : 320 kWh\n", 2019,
       date(2019, "Facture d'électricité n° 88213 du 12 mai 2019")},
      {"fr/facture-sans-numero.txt", "Facture du 11/02/2019\nTotal TTC 80,00 €\n", 2019,
       date(2019, "Facture du 11/02/2019")},
      {"it/fattura.txt", "Fattura n. 77 del 03/04/2018\nTotale 50,00 €\n", 2018, date(2018, "Fattura n. 77 del 03/04/2018")},
      {"pl/faktura.txt", "Faktura VAT nr 12/05/2022 z dnia 17.05.2022\nRazem 100,00 zł\n", 2022,
       date(2022, "Faktura VAT nr 12/05/2022 z dnia 17.05.2022")},
      // Labels of a service, of a voucher, of a quote, and one with a clause before its colon.
      {"de/leistung.txt", "Werkstatt Huber\nLeistungsdatum: 03.04.2018\n", 2018, date(2018, "Leistungsdatum: 03.04.2018")},
      {"de/lieferung.txt", "Liefer- und Leistungsdatum 14.06.2016\n", 2016,
       date(2016, "Liefer- und Leistungsdatum 14.06.2016")},
      {"de/beleg.txt", "Kassenbon\nBelegdatum 05.06.2017\n", 2017, date(2017, "Belegdatum 05.06.2017")},
      {"de/beleg-bindestrich.txt", "Kassenbon\nBeleg-Datum: 06.07.2015\n", 2015, date(2015, "Beleg-Datum: 06.07.2015")},
      {"fr/devis.txt", "Menuiserie Petit\nDate du devis : 14/03/2016\n", 2016, date(2016, "Date du devis : 14/03/2016")},
      {"pl/klauzula.txt", "Data wystawienia, z zastrzeżeniem art. 106 ust. 1: 2022-05-17\n", 2022,
       date(2022, "Data wystawienia, z zastrzeżeniem art. 106 ust. 1: 2022-05-17")},
      // A label after other text on its line.
      {"de/adresse.txt", "Hausverwaltung Kern\nMusterstraße 5   Datum 11.07.2018\n", 2018, date(2018, "Datum 11.07.2018")},
      // A month and its year without a day.
      {"fr/periode.txt", "Abonnement internet\nPériode : avril 2019\n", 2019, period(2019, "Période : avril 2019")},
      {"fr/paie.txt", "Bulletin de salaire\nMois de paie : juin 2020\n", 2020, period(2020, "Mois de paie : juin 2020")},
      {"es/periodo.txt", "Suministro de agua\nPeriodo: marzo 2018\n", 2018, period(2018, "Periodo: marzo 2018")},
      {"fr/loyer.txt", "Quittance\nLoyer du mois d'octobre 2017\n", 2017, period(2017, "Loyer du mois d'octobre 2017")},
      // The year of the income or the tax.
      {"fr/impot.txt", "Avis d'impôt 2021 sur les revenus de l'année 2020\n", 2020,
       taxYear(2020, "Avis d'impôt 2021 sur les revenus de l'année 2020")},
      {"de/steuer.txt", "Einkommensteuerbescheid Steuerjahr 2019\n", 2019,
       taxYear(2019, "Einkommensteuerbescheid Steuerjahr 2019")},
      // A date with its month's name straight after the paper's name.
      {"de/beitrag.txt", "Krankenkasse\nBeitragsrechnung 3. Februar 2016\n", 2016,
       date(2016, "Beitragsrechnung 3. Februar 2016")},
      // A letter's closing line.
      {"fr/lettre.txt", "Madame, Monsieur,\nje vous prie d'agréer mes salutations.\nFait à Nantes, le 5 mai 2022\n", 2022,
       date(2022, "Fait à Nantes, le 5 mai 2022")},
      {"de/brief.txt", "Sehr geehrte Damen und Herren,\nanbei die Unterlagen.\nBerlin, den 4. März 2020\n", 2020,
       date(2020, "Berlin, den 4. März 2020")},
      // A label alone on its line, its date on the next.
      {"de/naechste-zeile.txt", "Rechnungsdatum\n14.03.2018\n", 2018, date(2018, "Rechnungsdatum 14.03.2018")},
      // An English label in a German paper, in a vault that reads German.
      {"de/englisch.txt", "Hotel Adler\nInvoice date: 14. März 2014\n", 2014, date(2014, "Invoice date: 14. März 2014")},
      // The issue date before a service date or a period, and these before the closing line.
      {"de/rang.txt",
       "Berlin, den 4. März 2020\nLeistungszeitraum: 01.01.2018 - 31.12.2018\nLeistungsdatum: 03.04.2017\n"
       "Rechnungsdatum: 12.05.2016\n",
       2016, date(2016, "Rechnungsdatum: 12.05.2016")},
      {"de/rang-ohne-datum.txt", "Berlin, den 4. März 2020\nLeistungszeitraum: 01.01.2018 - 31.12.2018\n", 2018,
       period(2018, "Leistungszeitraum: 01.01.2018 - 31.12.2018")},
      // A birth, an expiry, a due date and another paper's date never do.
      {"de/nie.txt",
       "Geburtsdatum\n02.02.1990\nGültigkeitszeitraum: 01.01.2019 - 31.12.2019\nFälligkeitsdatum 12.05.2019\n"
       "Zahlbar bis Monat Juni 2019\nIhre Rechnung vom 12.05.2019\nDate d'échéance : 12/05/2019\n",
       2021, guess + "no date was extracted from the document, so correct this if the document is older than the file"},
  };
  for (const Row& r : rows) Paper(r.file, r.text);

  std::map<std::string, json> bySource = Proposed({"--set-doctype", "statement"});
  for (const Row& r : rows) {
    const json& p = bySource[dir_.Sub("backlog/" + r.file)];
    EXPECT_EQ(p["year"], r.year) << r.file << ": " << p.dump();
    EXPECT_EQ(p["why"]["year"]["detail"], r.detail) << r.file;
  }
}

// Three folders each hold a water.txt: the summary names each by the path
// it was given as, so a person can tell which were filed and which were left.
TEST_F(Backlog, TheSummaryNamesEachFileByThePathGiven) {
  Paper("2019/water.txt", "Water bill\nAccount number: WA-1001\nBill date: 12 May 2019\nAmount due: 40.00\n"
                          "Previous balance 0.00\nJonah Vesk\n");
  Paper("2020/water.txt", "a note about the water meter\n");
  Paper("misc stuff/water.txt", "another note about water\n");
  Paper("misc stuff/given.txt", "a note given by name\n");

  RunResult r = Tavro({"ingest", "backlog", "backlog/misc stuff/given.txt", "--yes"}, dir_.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("filed backlog/2019/water.txt\n   -> " + Vault()), std::string::npos) << r.out;
  for (const std::string left : {"backlog/2020/water.txt", "backlog/misc stuff/water.txt", "backlog/misc stuff/given.txt"}) {
    EXPECT_NE(r.out.find("left " + left + " where it was\n   the document type could not be determined"),
              std::string::npos)
        << left << "\n"
        << r.out;
  }

  // A folder given by its absolute path names them by it.
  Paper("2021/water.txt", "Water bill\nAccount number: WA-1001\nBill date: 14 May 2021\nAmount due: 42.00\n"
                          "Previous balance 0.00\nJonah Vesk\n");
  RunResult abs = Tavro({"ingest", dir_.Sub("backlog/"), "--yes"});
  EXPECT_NE(abs.out.find("filed " + dir_.Sub("backlog/2021/water.txt") + "\n"), std::string::npos) << abs.out;
  EXPECT_NE(abs.out.find("left " + dir_.Sub("backlog/2020/water.txt") + " where it was\n"), std::string::npos)
      << abs.out;
}

}  // namespace
}  // namespace tavro
