// Year inference over a document's text when no field dates it: every way a
// paper states its date in each language tavro reads (labels, rows of labels
// over rows of values, a paper's name and the words after it or on the line
// above, months, tax years, a dated heading or a date alone on its line, a
// letter's closing line, a receipt's day and time, the dates of other things
// the paper names) is looked for, so the whole text (up to the 256 KiB read)
// is passed over. Its cost grows with the text's length alone, also when
// every line states a date to be set aside.
#include <benchmark/benchmark.h>

#include <string>

#include "vaultkit/ingest/internal.hpp"

namespace {

// A household's statement text in several languages with dates that no
// label claims: the worst case, read to its end.
std::string document(size_t bytes) {
  const std::string page =
      "Sparkasse Musterstadt  Kontoauszug Nr. 12  Seite 1 von 3\n"
      "Buchungstag  Wert  Verwendungszweck  Betrag EUR\n"
      "02.11.2019  03.11.2019  Überweisung Miete November  -520,00\n"
      "Relevé de compte  du mois  Opérations  Débit  Crédit  14 février 2020 Virement loyer 520,00\n"
      "Fecha valor 3 de febrero de 2020  Concepto  Importe  Extracto\n"
      "Estratto conto  dal  al  Saldo iniziale  Movimenti  Periodo  Saldo finale\n"
      "Rekeningoverzicht  van  tot en met  Bij  Af  Saldo  Datum  Omschrijving\n"
      "Kontoutdrag  Period  Belopp  Saldo  Inkomstår  Datum  Text\n"
      "Wyciąg  Okres  od  do  Data operacji  Opis  Kwota  Saldo po operacji\n"
      "Rechnung Nr. 4711 vom  Facture n° 88213 du  Fattura n. 12 del  Faktura VAT nr 7 z dnia\n"
      "Leistungsdatum  Belegdatum  Date du devis  Mois de paie  Loyer du mois  Revenus de l'année\n"
      "Musterstraße 5  Berlin, den  Fait à Nantes, le  Madrid, a  Beitragsrechnung  Période :\n"
      "Kontoauszug: Postbank Giro plus  Wyciąg z rachunku za  Lunes  Núm. 77  Fecha y Hora:  Data emissione\n"
      "DATUM VYSTAVENÍ      DATUM SPLATNOSTI      Fakturadatum      DATA DA EMISSÃO\n"
      "Jan Novák            Praha 1               Göteborg          MARIA DA SILVA\n"
      "BOLLETTA PER LA FORNITURA\nn. 922403736563 del\nle   Au   Dat:   DTM   vom\n"
      "Data attivazione fornitura:  Admissão:  ai sensi dell'art. 5.3 Decreto\n"
      "MESE RETRIBUITO      COD. AZI      FECHA\n                                        EUR\n"
      "AGOSTO               5014          Kasse\n\f";
  std::string out;
  while (out.size() < bytes) out += page;
  out.resize(bytes);
  return out;
}

void BM_InferYearFromText(benchmark::State& st) {
  const std::string text = document(static_cast<size_t>(st.range(0)));
  const auto mtime = tavro::clock::TimePoint(std::chrono::seconds(1625832000));
  for (auto _ : st) benchmark::DoNotOptimize(tavro::ingest::inferYear({}, text, mtime, 1, mtime));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_InferYearFromText)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

// Every line a stated date that is set aside (a day no calendar has), in
// each of the ways: every one found is weighed and named in the reason.
std::string datesSetAside(size_t bytes) {
  const std::string page =
      "Rechnungsdatum: 31.02.2019\nRechnung Nr. 4711 vom 30.02.2019\nLeistungsdatum\n31.04.2019\n"
      "Période : 31/06/2019 au 31/09/2019\nBerlin, den 31. Juni 2019\n"
      "Núm. 77  Lunes 31 de junio de 2019  Sec. I\n31.02.2019 17:25 Bon-Nr.:933\n"
      "DATUM VYSTAVENÍ      DATUM SPLATNOSTI\n31. 2. 2019          31. 4. 2019\n"
      "BOLLETTA PER LA FORNITURA\nn. 922403736563 del 30/02/2019\nle 31/02/2019\n14:47 31-02-19\n"
      "31.02.2019   Miete   -520,00\nData attivazione fornitura: 31/02/2019\n31/02/2019 - 17:25:09\n"
      "Ref        FECHA\n                 EUR\nA-1        31/02/2019\n";
  std::string out;
  while (out.size() < bytes) out += page;
  out.resize(bytes);
  return out;
}

void BM_InferYearFromDatesSetAside(benchmark::State& st) {
  const std::string text = datesSetAside(static_cast<size_t>(st.range(0)));
  const auto mtime = tavro::clock::TimePoint(std::chrono::seconds(1625832000));
  for (auto _ : st) benchmark::DoNotOptimize(tavro::ingest::inferYear({}, text, mtime, 1, mtime));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_InferYearFromDatesSetAside)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
