// The words papers date themselves with, in each language tavro reads:
// English, German, French, Spanish, Italian, Dutch, Swedish and Polish. The
// reader of the date a paper states (stated.cpp) builds its expressions from
// these rows alone, so a language or a label is added by adding rows.
//
// Words are written as papers print them; a blank stands for any run of
// blanks, an apostrophe for either apostrophe, and a letter with an accent
// also for the letter without it, as OCR may read it.

#include "vaultkit/ingest/internal.hpp"

namespace tavro::ingest {

namespace {

using K = DateWordKind;
// Short names for the fourth field of a row. Rows are filled by position, so a month has to spell
// out `apart, false` before it can give its number in the sixth field: `{"de", K::month, "märz",
// apart, false, 3}`. A row that ends after its word, such as "rechnungsdatum", leaves the later
// fields to the defaults of `DateWord`, so a change to those defaults or to the field order
// changes the meaning of rows here without an edit to them. For `K::never` rows a left-out field
// means a match at a word's start, as the note above that group says.
constexpr Stands apart = Stands::apart, anywhere = Stands::anywhere;
// Names the bare `true` in the fifth field, which would otherwise tell a reader of the rows
// nothing. It comes after the `Stands` field, so a compound row must write that one too, even when
// it is plain `apart`: `"zeitraum", apart, compound` is also found at the end of
// "Abrechnungszeitraum". The two marks are independent: `"monat", anywhere, compound` carries
// both. Only German, Dutch and Swedish rows use it, and no month does; a short month such as "mai"
// or "okt" with this mark would also match the tail of unrelated words.
constexpr bool compound = true;

// Labels stand apart unless marked: at the start of a line or a column, or
// after a figure or a stop, never glued to a word that qualifies them
// ("Renewal date", "Due date"). A label marked `anywhere` is a phrase that
// says what it is wherever it stands ("Loyer du mois d'octobre 2017"); one
// marked `compound` also ends a longer word (German "Abrechnungszeitraum").
constexpr DateWord kRows[] = {
    // --- The months' names and the abbreviations papers print.
    {"en", K::month, "january", apart, false, 1},    {"en", K::month, "jan", apart, false, 1},
    {"en", K::month, "february", apart, false, 2},   {"en", K::month, "feb", apart, false, 2},
    {"en", K::month, "march", apart, false, 3},      {"en", K::month, "mar", apart, false, 3},
    {"en", K::month, "april", apart, false, 4},      {"en", K::month, "apr", apart, false, 4},
    {"en", K::month, "may", apart, false, 5},        {"en", K::month, "june", apart, false, 6},
    {"en", K::month, "jun", apart, false, 6},        {"en", K::month, "july", apart, false, 7},
    {"en", K::month, "jul", apart, false, 7},        {"en", K::month, "august", apart, false, 8},
    {"en", K::month, "aug", apart, false, 8},        {"en", K::month, "september", apart, false, 9},
    {"en", K::month, "sep", apart, false, 9},        {"en", K::month, "sept", apart, false, 9},
    {"en", K::month, "october", apart, false, 10},   {"en", K::month, "oct", apart, false, 10},
    {"en", K::month, "november", apart, false, 11},  {"en", K::month, "nov", apart, false, 11},
    {"en", K::month, "december", apart, false, 12},  {"en", K::month, "dec", apart, false, 12},

    {"de", K::month, "januar", apart, false, 1},     {"de", K::month, "jänner", apart, false, 1},
    {"de", K::month, "februar", apart, false, 2},    {"de", K::month, "feber", apart, false, 2},
    {"de", K::month, "märz", apart, false, 3},       {"de", K::month, "mär", apart, false, 3},
    {"de", K::month, "mrz", apart, false, 3},        {"de", K::month, "mai", apart, false, 5},
    {"de", K::month, "juni", apart, false, 6},       {"de", K::month, "juli", apart, false, 7},
    {"de", K::month, "oktober", apart, false, 10},   {"de", K::month, "okt", apart, false, 10},
    {"de", K::month, "dezember", apart, false, 12},  {"de", K::month, "dez", apart, false, 12},

    {"fr", K::month, "janvier", apart, false, 1},    {"fr", K::month, "janv", apart, false, 1},
    {"fr", K::month, "février", apart, false, 2},    {"fr", K::month, "févr", apart, false, 2},
    {"fr", K::month, "fév", apart, false, 2},        {"fr", K::month, "mars", apart, false, 3},
    {"fr", K::month, "avril", apart, false, 4},      {"fr", K::month, "avr", apart, false, 4},
    {"fr", K::month, "juin", apart, false, 6},       {"fr", K::month, "juillet", apart, false, 7},
    {"fr", K::month, "juil", apart, false, 7},       {"fr", K::month, "août", apart, false, 8},
    {"fr", K::month, "septembre", apart, false, 9},  {"fr", K::month, "octobre", apart, false, 10},
    {"fr", K::month, "novembre", apart, false, 11},  {"fr", K::month, "décembre", apart, false, 12},
    {"fr", K::month, "déc", apart, false, 12},

    {"es", K::month, "enero", apart, false, 1},      {"es", K::month, "ene", apart, false, 1},
    {"es", K::month, "febrero", apart, false, 2},    {"es", K::month, "marzo", apart, false, 3},
    {"es", K::month, "abril", apart, false, 4},      {"es", K::month, "abr", apart, false, 4},
    {"es", K::month, "mayo", apart, false, 5},       {"es", K::month, "junio", apart, false, 6},
    {"es", K::month, "julio", apart, false, 7},      {"es", K::month, "agosto", apart, false, 8},
    {"es", K::month, "ago", apart, false, 8},        {"es", K::month, "septiembre", apart, false, 9},
    {"es", K::month, "setiembre", apart, false, 9},  {"es", K::month, "octubre", apart, false, 10},
    {"es", K::month, "noviembre", apart, false, 11}, {"es", K::month, "diciembre", apart, false, 12},
    {"es", K::month, "dic", apart, false, 12},

    {"it", K::month, "gennaio", apart, false, 1},    {"it", K::month, "gen", apart, false, 1},
    {"it", K::month, "febbraio", apart, false, 2},   {"it", K::month, "marzo", apart, false, 3},
    {"it", K::month, "aprile", apart, false, 4},     {"it", K::month, "maggio", apart, false, 5},
    {"it", K::month, "mag", apart, false, 5},        {"it", K::month, "giugno", apart, false, 6},
    {"it", K::month, "giu", apart, false, 6},        {"it", K::month, "luglio", apart, false, 7},
    {"it", K::month, "lug", apart, false, 7},        {"it", K::month, "agosto", apart, false, 8},
    {"it", K::month, "settembre", apart, false, 9},  {"it", K::month, "set", apart, false, 9},
    {"it", K::month, "ottobre", apart, false, 10},   {"it", K::month, "ott", apart, false, 10},
    {"it", K::month, "novembre", apart, false, 11},  {"it", K::month, "dicembre", apart, false, 12},
    {"it", K::month, "dic", apart, false, 12},

    {"nl", K::month, "januari", apart, false, 1},    {"nl", K::month, "februari", apart, false, 2},
    {"nl", K::month, "maart", apart, false, 3},      {"nl", K::month, "mrt", apart, false, 3},
    {"nl", K::month, "april", apart, false, 4},      {"nl", K::month, "mei", apart, false, 5},
    {"nl", K::month, "juni", apart, false, 6},       {"nl", K::month, "juli", apart, false, 7},
    {"nl", K::month, "augustus", apart, false, 8},   {"nl", K::month, "september", apart, false, 9},
    {"nl", K::month, "oktober", apart, false, 10},   {"nl", K::month, "november", apart, false, 11},
    {"nl", K::month, "december", apart, false, 12},

    {"sv", K::month, "januari", apart, false, 1},    {"sv", K::month, "februari", apart, false, 2},
    {"sv", K::month, "mars", apart, false, 3},       {"sv", K::month, "april", apart, false, 4},
    {"sv", K::month, "maj", apart, false, 5},        {"sv", K::month, "juni", apart, false, 6},
    {"sv", K::month, "juli", apart, false, 7},       {"sv", K::month, "augusti", apart, false, 8},
    {"sv", K::month, "september", apart, false, 9},  {"sv", K::month, "oktober", apart, false, 10},
    {"sv", K::month, "november", apart, false, 11},  {"sv", K::month, "december", apart, false, 12},

    // Polish writes a day's month in the genitive: "3 lutego 2020".
    {"pl", K::month, "styczeń", apart, false, 1},    {"pl", K::month, "stycznia", apart, false, 1},
    {"pl", K::month, "sty", apart, false, 1},        {"pl", K::month, "luty", apart, false, 2},
    {"pl", K::month, "lutego", apart, false, 2},     {"pl", K::month, "lut", apart, false, 2},
    {"pl", K::month, "marzec", apart, false, 3},     {"pl", K::month, "marca", apart, false, 3},
    {"pl", K::month, "kwiecień", apart, false, 4},   {"pl", K::month, "kwietnia", apart, false, 4},
    {"pl", K::month, "kwi", apart, false, 4},        {"pl", K::month, "maj", apart, false, 5},
    {"pl", K::month, "maja", apart, false, 5},       {"pl", K::month, "czerwiec", apart, false, 6},
    {"pl", K::month, "czerwca", apart, false, 6},    {"pl", K::month, "cze", apart, false, 6},
    {"pl", K::month, "lipiec", apart, false, 7},     {"pl", K::month, "lipca", apart, false, 7},
    {"pl", K::month, "lip", apart, false, 7},        {"pl", K::month, "sierpień", apart, false, 8},
    {"pl", K::month, "sierpnia", apart, false, 8},   {"pl", K::month, "sie", apart, false, 8},
    {"pl", K::month, "wrzesień", apart, false, 9},   {"pl", K::month, "września", apart, false, 9},
    {"pl", K::month, "wrz", apart, false, 9},        {"pl", K::month, "październik", apart, false, 10},
    {"pl", K::month, "października", apart, false, 10}, {"pl", K::month, "paź", apart, false, 10},
    {"pl", K::month, "listopad", apart, false, 11},  {"pl", K::month, "listopada", apart, false, 11},
    {"pl", K::month, "lis", apart, false, 11},       {"pl", K::month, "grudzień", apart, false, 12},
    {"pl", K::month, "grudnia", apart, false, 12},   {"pl", K::month, "gru", apart, false, 12},

    // --- Weekdays, passed over before a date ("le lundi 5 mai 2022").
    {"en", K::weekday, "monday"},    {"en", K::weekday, "tuesday"},  {"en", K::weekday, "wednesday"},
    {"en", K::weekday, "thursday"},  {"en", K::weekday, "friday"},   {"en", K::weekday, "saturday"},
    {"en", K::weekday, "sunday"},    {"en", K::weekday, "mon"},      {"en", K::weekday, "tue"},
    {"en", K::weekday, "tues"},      {"en", K::weekday, "wed"},      {"en", K::weekday, "thu"},
    {"en", K::weekday, "thur"},      {"en", K::weekday, "thurs"},    {"en", K::weekday, "fri"},
    {"en", K::weekday, "sat"},       {"en", K::weekday, "sun"},
    {"de", K::weekday, "montag"},    {"de", K::weekday, "dienstag"}, {"de", K::weekday, "mittwoch"},
    {"de", K::weekday, "donnerstag"}, {"de", K::weekday, "freitag"}, {"de", K::weekday, "samstag"},
    {"de", K::weekday, "sonnabend"}, {"de", K::weekday, "sonntag"},
    {"fr", K::weekday, "lundi"},     {"fr", K::weekday, "mardi"},    {"fr", K::weekday, "mercredi"},
    {"fr", K::weekday, "jeudi"},     {"fr", K::weekday, "vendredi"}, {"fr", K::weekday, "samedi"},
    {"fr", K::weekday, "dimanche"},
    {"es", K::weekday, "lunes"},     {"es", K::weekday, "martes"},   {"es", K::weekday, "miércoles"},
    {"es", K::weekday, "jueves"},    {"es", K::weekday, "viernes"},  {"es", K::weekday, "sábado"},
    {"es", K::weekday, "domingo"},
    {"it", K::weekday, "lunedì"},    {"it", K::weekday, "martedì"},  {"it", K::weekday, "mercoledì"},
    {"it", K::weekday, "giovedì"},   {"it", K::weekday, "venerdì"},  {"it", K::weekday, "sabato"},
    {"it", K::weekday, "domenica"},
    {"nl", K::weekday, "maandag"},   {"nl", K::weekday, "dinsdag"},  {"nl", K::weekday, "woensdag"},
    {"nl", K::weekday, "donderdag"}, {"nl", K::weekday, "vrijdag"},  {"nl", K::weekday, "zaterdag"},
    {"nl", K::weekday, "zondag"},
    {"sv", K::weekday, "måndag"},    {"sv", K::weekday, "tisdag"},   {"sv", K::weekday, "onsdag"},
    {"sv", K::weekday, "torsdag"},   {"sv", K::weekday, "fredag"},   {"sv", K::weekday, "lördag"},
    {"sv", K::weekday, "söndag"},
    {"pl", K::weekday, "poniedziałek"}, {"pl", K::weekday, "wtorek"}, {"pl", K::weekday, "środa"},
    {"pl", K::weekday, "czwartek"},  {"pl", K::weekday, "piątek"},   {"pl", K::weekday, "sobota"},
    {"pl", K::weekday, "niedziela"},

    // --- Labels of the day the paper was written or issued.
    {"en", K::issued, "date of issue"},  {"en", K::issued, "issue date"},     {"en", K::issued, "invoice date"},
    {"en", K::issued, "document date"},  {"en", K::issued, "issued on"},      {"en", K::issued, "issued"},
    {"en", K::issued, "dated"},          {"en", K::issued, "date"},
    {"de", K::issued, "rechnungsdatum"}, {"de", K::issued, "ausstellungsdatum"}, {"de", K::issued, "belegdatum"},
    {"de", K::issued, "beleg-datum"},    {"de", K::issued, "ausgestellt am"}, {"de", K::issued, "ausgestellt"},
    {"de", K::issued, "datum"},
    {"fr", K::issued, "date d'émission"}, {"fr", K::issued, "date de facturation"},
    {"fr", K::issued, "date de la facture"}, {"fr", K::issued, "date de facture"},
    {"fr", K::issued, "date du devis"},  {"fr", K::issued, "date du document"}, {"fr", K::issued, "émis le"},
    {"fr", K::issued, "émise le"},       {"fr", K::issued, "date"},
    {"es", K::issued, "fecha de emisión"}, {"es", K::issued, "fecha de expedición"},
    {"es", K::issued, "fecha de la factura"}, {"es", K::issued, "fecha de factura"},
    {"es", K::issued, "fecha factura"},  {"es", K::issued, "fecha del presupuesto"}, {"es", K::issued, "fecha"},
    {"it", K::issued, "data di emissione"}, {"it", K::issued, "data della fattura"},
    {"it", K::issued, "data fattura"},   {"it", K::issued, "data documento"}, {"it", K::issued, "data"},
    {"nl", K::issued, "factuurdatum"},   {"nl", K::issued, "uitgiftedatum"},  {"nl", K::issued, "datum van uitgifte"},
    {"nl", K::issued, "dagtekening"},    {"nl", K::issued, "offertedatum"},   {"nl", K::issued, "datum"},
    {"sv", K::issued, "fakturadatum"},   {"sv", K::issued, "utfärdandedatum"}, {"sv", K::issued, "utfärdad"},
    {"sv", K::issued, "offertdatum"},    {"sv", K::issued, "datum"},
    {"pl", K::issued, "data wystawienia"}, {"pl", K::issued, "data faktury"}, {"pl", K::issued, "data dokumentu"},
    {"pl", K::issued, "data"},

    // --- Labels of the day a service or a delivery was given, or of the
    // period the paper covers (also a month alone: "Période : avril 2019").
    {"en", K::service, "service date"},  {"en", K::service, "date of service"}, {"en", K::service, "delivery date"},
    {"en", K::service, "date of supply"}, {"en", K::service, "period of insurance"},
    {"en", K::service, "policy period"}, {"en", K::service, "billing period"}, {"en", K::service, "pay period"},
    {"en", K::service, "period"},        {"en", K::service, "month", anywhere},
    {"de", K::service, "liefer- und leistungsdatum"}, {"de", K::service, "leistungsdatum"},
    {"de", K::service, "lieferdatum"},   {"de", K::service, "zeitraum", apart, compound},
    {"de", K::service, "monat", anywhere, compound},
    {"fr", K::service, "date de livraison"}, {"fr", K::service, "date de prestation"},
    {"fr", K::service, "date de la prestation"}, {"fr", K::service, "période de facturation"},
    {"fr", K::service, "période de consommation"}, {"fr", K::service, "période de paie"},
    {"fr", K::service, "mois de paie"},  {"fr", K::service, "période"},       {"fr", K::service, "mois", anywhere},
    {"es", K::service, "fecha de entrega"}, {"es", K::service, "fecha de prestación"},
    {"es", K::service, "periodo de facturación"}, {"es", K::service, "periodo de consumo"},
    {"es", K::service, "período de facturación"}, {"es", K::service, "período de consumo"},
    {"es", K::service, "periodo"},       {"es", K::service, "período"},       {"es", K::service, "mes", anywhere},
    {"it", K::service, "data di consegna"}, {"it", K::service, "periodo di fatturazione"},
    {"it", K::service, "periodo di riferimento"}, {"it", K::service, "mese di competenza"},
    {"it", K::service, "competenza"},    {"it", K::service, "mese", anywhere},
    {"nl", K::service, "leverdatum"},    {"nl", K::service, "leveringsdatum"}, {"nl", K::service, "factuurperiode"},
    {"nl", K::service, "periode"},       {"nl", K::service, "maand", anywhere},
    {"sv", K::service, "leveransdatum"}, {"sv", K::service, "faktureringsperiod"}, {"sv", K::service, "löneperiod"},
    {"sv", K::service, "period"},        {"sv", K::service, "månad", anywhere},
    {"pl", K::service, "data sprzedaży"}, {"pl", K::service, "data dostawy"},
    {"pl", K::service, "data wykonania usługi"}, {"pl", K::service, "okres rozliczeniowy"},
    {"pl", K::service, "okres"},         {"pl", K::service, "miesiąc", anywhere},

    // --- Labels of the year the income or the tax is of.
    {"en", K::taxYear, "tax year", anywhere},    {"en", K::taxYear, "income year", anywhere},
    {"en", K::taxYear, "year of income", anywhere}, {"en", K::taxYear, "fiscal year", anywhere},
    {"de", K::taxYear, "steuerjahr", anywhere},  {"de", K::taxYear, "veranlagungsjahr", anywhere},
    {"de", K::taxYear, "veranlagungszeitraum", anywhere}, {"de", K::taxYear, "kalenderjahr", anywhere},
    {"de", K::taxYear, "beitragsjahr", anywhere},
    {"fr", K::taxYear, "année d'imposition", anywhere}, {"fr", K::taxYear, "année fiscale", anywhere},
    {"fr", K::taxYear, "revenus de l'année", anywhere}, {"fr", K::taxYear, "année des revenus", anywhere},
    {"fr", K::taxYear, "année de revenus", anywhere},
    {"es", K::taxYear, "ejercicio fiscal", anywhere}, {"es", K::taxYear, "ejercicio", anywhere},
    {"es", K::taxYear, "año fiscal", anywhere},
    {"it", K::taxYear, "anno d'imposta", anywhere}, {"it", K::taxYear, "anno di imposta", anywhere},
    {"it", K::taxYear, "periodo d'imposta", anywhere}, {"it", K::taxYear, "anno fiscale", anywhere},
    {"it", K::taxYear, "redditi dell'anno", anywhere},
    {"nl", K::taxYear, "belastingjaar", anywhere}, {"nl", K::taxYear, "boekjaar", anywhere},
    {"sv", K::taxYear, "inkomstår", anywhere},   {"sv", K::taxYear, "inkomståret", anywhere},
    {"sv", K::taxYear, "beskattningsår", anywhere},
    {"pl", K::taxYear, "rok podatkowy", anywhere}, {"pl", K::taxYear, "za rok", anywhere},

    // --- Labels of the day what the paper records begins or takes place.
    {"en", K::event, "valid from"},      {"en", K::event, "effective date"},  {"en", K::event, "travel date"},
    {"en", K::event, "check-in"},        {"en", K::event, "check in"},        {"en", K::event, "checkin"},
    {"de", K::event, "gültig ab"},       {"de", K::event, "versicherungsbeginn"}, {"de", K::event, "reisedatum"},
    {"fr", K::event, "date d'effet"},    {"fr", K::event, "date de voyage"},  {"fr", K::event, "date d'arrivée"},
    {"es", K::event, "fecha de efecto"}, {"es", K::event, "fecha de viaje"},  {"es", K::event, "fecha de entrada"},
    {"it", K::event, "data di decorrenza"}, {"it", K::event, "decorrenza"},   {"it", K::event, "data del viaggio"},
    {"nl", K::event, "ingangsdatum"},    {"nl", K::event, "reisdatum"},       {"nl", K::event, "aankomstdatum"},
    {"sv", K::event, "giltig från"},     {"sv", K::event, "resdatum"},        {"sv", K::event, "ankomstdatum"},
    {"pl", K::event, "ważny od"},        {"pl", K::event, "data podróży"},    {"pl", K::event, "data przyjazdu"},

    // --- A paper's own name, which its number and date may follow
    // ("Rechnung Nr. 4711 vom 12.05.2019", "Beitragsrechnung 3. Februar 2016").
    // German, Dutch and Swedish join words, so theirs also end longer ones.
    {"en", K::paper, "invoice"},         {"en", K::paper, "tax invoice"},     {"en", K::paper, "bill"},
    {"en", K::paper, "receipt"},         {"en", K::paper, "credit note"},     {"en", K::paper, "statement"},
    {"en", K::paper, "quotation"},       {"en", K::paper, "quote"},           {"en", K::paper, "estimate"},
    {"en", K::paper, "payslip"},         {"en", K::paper, "pay slip"},        {"en", K::paper, "letter"},
    {"en", K::paper, "notice"},
    {"de", K::paper, "rechnung", apart, compound}, {"de", K::paper, "gutschrift", apart, compound},
    {"de", K::paper, "quittung", apart, compound}, {"de", K::paper, "beleg", apart, compound},
    {"de", K::paper, "mahnung", apart, compound},  {"de", K::paper, "erinnerung", apart, compound},
    {"de", K::paper, "bescheid", apart, compound}, {"de", K::paper, "auszug", apart, compound},
    {"de", K::paper, "angebot", apart, compound},  {"de", K::paper, "kostenvoranschlag", apart, compound},
    {"de", K::paper, "bestätigung", apart, compound}, {"de", K::paper, "bestellung", apart, compound},
    {"de", K::paper, "vertrag", apart, compound},  {"de", K::paper, "schreiben", apart, compound},
    {"de", K::paper, "lieferschein", apart, compound}, {"de", K::paper, "police", apart, compound},
    {"de", K::paper, "bescheinigung", apart, compound}, {"de", K::paper, "nachweis", apart, compound},
    {"fr", K::paper, "facture"},         {"fr", K::paper, "avoir"},           {"fr", K::paper, "reçu"},
    {"fr", K::paper, "quittance"},       {"fr", K::paper, "devis"},           {"fr", K::paper, "relevé de compte"},
    {"fr", K::paper, "relevé"},          {"fr", K::paper, "avis d'imposition"}, {"fr", K::paper, "avis"},
    {"fr", K::paper, "bulletin de paie"}, {"fr", K::paper, "bulletin de salaire"}, {"fr", K::paper, "fiche de paie"},
    {"fr", K::paper, "contrat"},         {"fr", K::paper, "courrier"},        {"fr", K::paper, "lettre"},
    {"fr", K::paper, "bon de commande"}, {"fr", K::paper, "commande"},        {"fr", K::paper, "attestation"},
    {"fr", K::paper, "note d'honoraires"},
    {"es", K::paper, "factura"},         {"es", K::paper, "recibo"},          {"es", K::paper, "presupuesto"},
    {"es", K::paper, "albarán"},         {"es", K::paper, "extracto"},        {"es", K::paper, "abono"},
    {"es", K::paper, "contrato"},        {"es", K::paper, "carta"},           {"es", K::paper, "pedido"},
    {"es", K::paper, "certificado"},     {"es", K::paper, "nómina"},
    {"it", K::paper, "fattura"},         {"it", K::paper, "ricevuta"},        {"it", K::paper, "preventivo"},
    {"it", K::paper, "estratto conto"},  {"it", K::paper, "nota di credito"}, {"it", K::paper, "bolletta"},
    {"it", K::paper, "contratto"},       {"it", K::paper, "lettera"},         {"it", K::paper, "ordine"},
    {"it", K::paper, "busta paga"},      {"it", K::paper, "cedolino"},
    {"nl", K::paper, "factuur", apart, compound}, {"nl", K::paper, "nota", apart, compound},
    {"nl", K::paper, "kwitantie", apart, compound}, {"nl", K::paper, "offerte", apart, compound},
    {"nl", K::paper, "afschrift", apart, compound}, {"nl", K::paper, "overzicht", apart, compound},
    {"nl", K::paper, "aanmaning", apart, compound}, {"nl", K::paper, "herinnering", apart, compound},
    {"nl", K::paper, "brief", apart, compound},    {"nl", K::paper, "overeenkomst", apart, compound},
    {"nl", K::paper, "polis", apart, compound},    {"nl", K::paper, "aanslag", apart, compound},
    {"nl", K::paper, "loonstrook", apart, compound},
    {"sv", K::paper, "faktura", apart, compound},  {"sv", K::paper, "kvitto", apart, compound},
    {"sv", K::paper, "offert", apart, compound},   {"sv", K::paper, "utdrag", apart, compound},
    {"sv", K::paper, "kreditnota", apart, compound}, {"sv", K::paper, "avtal", apart, compound},
    {"sv", K::paper, "brev", apart, compound},     {"sv", K::paper, "beställning", apart, compound},
    {"sv", K::paper, "lönebesked", apart, compound}, {"sv", K::paper, "lönespecifikation", apart, compound},
    {"pl", K::paper, "faktura vat"},     {"pl", K::paper, "faktura korygująca"}, {"pl", K::paper, "faktura"},
    {"pl", K::paper, "rachunek"},        {"pl", K::paper, "paragon"},         {"pl", K::paper, "nota korygująca"},
    {"pl", K::paper, "nota"},            {"pl", K::paper, "korekta"},         {"pl", K::paper, "wyciąg"},
    {"pl", K::paper, "umowa"},           {"pl", K::paper, "pismo"},           {"pl", K::paper, "zamówienie"},
    {"pl", K::paper, "oferta"},          {"pl", K::paper, "polisa"},          {"pl", K::paper, "decyzja"},

    // --- What introduces a paper's number.
    {"en", K::number, "number"},  {"en", K::number, "no."},    {"en", K::number, "no"},
    {"en", K::number, "#"},       {"de", K::number, "nummer"}, {"de", K::number, "nr."},
    {"de", K::number, "nr"},      {"fr", K::number, "numéro"}, {"fr", K::number, "n°"},
    {"fr", K::number, "nº"},      {"fr", K::number, "n.º"},    {"es", K::number, "número"},
    {"es", K::number, "núm."},    {"es", K::number, "núm"},    {"it", K::number, "numero"},
    {"it", K::number, "num."},    {"it", K::number, "n."},     {"nl", K::number, "nummer"},
    {"sv", K::number, "nummer"},  {"pl", K::number, "numer"},

    // --- What joins a paper, or its number, to its date.
    {"en", K::connector, "dated"},    {"en", K::connector, "of"},      {"en", K::connector, "from"},
    {"de", K::connector, "vom"},      {"de", K::connector, "von"},     {"de", K::connector, "v."},
    {"fr", K::connector, "en date du"}, {"fr", K::connector, "daté du"}, {"fr", K::connector, "datée du"},
    {"fr", K::connector, "du"},
    {"es", K::connector, "de fecha"}, {"es", K::connector, "con fecha"}, {"es", K::connector, "del"},
    {"it", K::connector, "in data"},  {"it", K::connector, "datata"},  {"it", K::connector, "del"},
    {"nl", K::connector, "d.d."},     {"nl", K::connector, "de dato"}, {"nl", K::connector, "gedateerd"},
    {"nl", K::connector, "van"},
    {"sv", K::connector, "daterad"},  {"sv", K::connector, "från"},    {"sv", K::connector, "den"},
    {"pl", K::connector, "z dnia"},   {"pl", K::connector, "z dn."},   {"pl", K::connector, "dnia"},
    {"pl", K::connector, "z"},

    // --- What may open a period before its first day, and what joins its
    // days ("Période du 01/01/2010 au 31/12/2010"); a dash joins them in
    // every language.
    {"en", K::periodStart, "from"},      {"de", K::periodStart, "vom"},       {"de", K::periodStart, "von"},
    {"fr", K::periodStart, "du"},        {"es", K::periodStart, "del"},       {"es", K::periodStart, "desde"},
    {"it", K::periodStart, "dal"},       {"nl", K::periodStart, "van"},       {"sv", K::periodStart, "från"},
    {"pl", K::periodStart, "od"},
    {"en", K::periodJoin, "-"},          {"en", K::periodJoin, "–"},          {"en", K::periodJoin, "—"},
    {"en", K::periodJoin, "to"},         {"en", K::periodJoin, "until"},      {"en", K::periodJoin, "till"},
    {"en", K::periodJoin, "through"},    {"en", K::periodJoin, "thru"},       {"de", K::periodJoin, "bis zum"},
    {"de", K::periodJoin, "bis"},        {"fr", K::periodJoin, "jusqu'au"},   {"fr", K::periodJoin, "au"},
    {"es", K::periodJoin, "hasta"},      {"es", K::periodJoin, "al"},         {"it", K::periodJoin, "fino al"},
    {"it", K::periodJoin, "al"},         {"nl", K::periodJoin, "tot en met"}, {"nl", K::periodJoin, "tot"},
    {"nl", K::periodJoin, "t/m"},        {"sv", K::periodJoin, "t.o.m."},     {"sv", K::periodJoin, "t.o.m"},
    {"sv", K::periodJoin, "till"},       {"pl", K::periodJoin, "do"},

    // --- A letter's closing line: its place, then its date ("Fait à Nantes,
    // le 5 mai 2022", "Berlin, den 4. März 2020"). What may come before the
    // place, and what joins the place to the date; a comma alone joins them
    // in every language.
    {"fr", K::closingLead, "fait à"},    {"es", K::closingLead, "en"},       {"it", K::closingLead, "fatto a"},
    {"nl", K::closingLead, "gedaan te"}, {"nl", K::closingLead, "opgemaakt te"},
    {"en", K::closingJoin, ","},         {"de", K::closingJoin, ", den"},    {"fr", K::closingJoin, ", le"},
    {"es", K::closingJoin, ", a"},       {"it", K::closingJoin, ", lì"},     {"it", K::closingJoin, ", addì"},
    {"nl", K::closingJoin, ", op"},      {"sv", K::closingJoin, "den"},      {"sv", K::closingJoin, ", den"},
    {"pl", K::closingJoin, ", dnia"},    {"pl", K::closingJoin, ", dn."},

    // --- Words that make a date another's: a birth, an expiry, a payment
    // due. A date whose line holds one, or whose label follows one, never
    // dates the paper. Matched at a word's start, or marked `anywhere` also
    // inside a longer word ("Geburtsdatum").
    {"en", K::never, "birth"},          {"en", K::never, "born"},           {"en", K::never, "expir"},
    {"en", K::never, "valid until"},    {"en", K::never, "valid till"},     {"en", K::never, "valid to"},
    {"en", K::never, "valid thru"},     {"en", K::never, "due"},            {"en", K::never, "renewal"},
    {"en", K::never, "payable"},
    {"de", K::never, "geburt", anywhere}, {"de", K::never, "geboren"},      {"de", K::never, "ablauf", anywhere},
    {"de", K::never, "gültig bis"},     {"de", K::never, "gültigkeit", anywhere},
    {"de", K::never, "fällig", anywhere}, {"de", K::never, "zahlbar", anywhere},
    {"de", K::never, "verfall", anywhere}, {"de", K::never, "zahlungsziel", anywhere},
    {"fr", K::never, "naissance"},      {"fr", K::never, "né le"},          {"fr", K::never, "née le"},
    {"fr", K::never, "expiration"},     {"fr", K::never, "échéance"},       {"fr", K::never, "valable jusqu"},
    {"fr", K::never, "exigible"},       {"fr", K::never, "renouvellement"}, {"fr", K::never, "limite"},
    {"es", K::never, "nacimiento"},     {"es", K::never, "caducidad"},      {"es", K::never, "vencimiento"},
    {"es", K::never, "válido hasta"},   {"es", K::never, "renovación"},
    {"it", K::never, "nascita"},        {"it", K::never, "scadenza"},       {"it", K::never, "valido fino"},
    {"it", K::never, "rinnovo"},
    {"nl", K::never, "geboorte", anywhere}, {"nl", K::never, "verval", anywhere}, {"nl", K::never, "geldig tot"},
    {"nl", K::never, "uiterste"},
    {"sv", K::never, "födelse", anywhere}, {"sv", K::never, "född"},        {"sv", K::never, "förfallo", anywhere},
    {"sv", K::never, "giltig till"},
    {"pl", K::never, "urodz", anywhere}, {"pl", K::never, "ważnoś", anywhere}, {"pl", K::never, "ważny do"},
    {"pl", K::never, "termin płatności"},
};

}  // namespace

// Hands out a view of the whole table without copying; `kRows` is a namespace-scope constant, so
// the view stays valid for the life of the program. Callers must select by kind, as a word is no
// unique key: "dated" is both `issued` and `connector`, "marzo" both Spanish and Italian. A month
// word that recurs keeps the same number, and new rows must too. German has no rows for "april",
// "august", "september" or "november", which stand under English, so selecting months by "de"
// alone misses them. Nor is the order longest first: "sep" precedes "sept", "maj" precedes "maja".
std::span<const DateWord> DateWords() { return kRows; }

}  // namespace tavro::ingest
