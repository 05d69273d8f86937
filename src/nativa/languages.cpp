#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "nativa/nativa.hpp"

namespace tavro::nativa {

namespace {

// ISO 639-1 primary subtags and the Tesseract language of each. Chinese and
// Serbian depend on the script and are decided in TesseractLanguage.
constexpr std::array<std::pair<std::string_view, std::string_view>, 68> kByPrimary = {{
    {"af", "afr"}, {"am", "amh"}, {"ar", "ara"}, {"az", "aze"}, {"be", "bel"}, {"bg", "bul"},
    {"bn", "ben"}, {"bs", "bos"}, {"ca", "cat"}, {"cs", "ces"}, {"cy", "cym"}, {"da", "dan"},
    {"de", "deu"}, {"el", "ell"}, {"en", "eng"}, {"eo", "epo"}, {"es", "spa"}, {"et", "est"},
    {"eu", "eus"}, {"fa", "fas"}, {"fi", "fin"}, {"fr", "fra"}, {"ga", "gle"}, {"gl", "glg"},
    {"gu", "guj"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"}, {"hy", "hye"},
    {"id", "ind"}, {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"}, {"ka", "kat"}, {"kk", "kaz"},
    {"km", "khm"}, {"kn", "kan"}, {"ko", "kor"}, {"lb", "ltz"}, {"lo", "lao"}, {"lt", "lit"},
    {"lv", "lav"}, {"mk", "mkd"}, {"ml", "mal"}, {"mr", "mar"}, {"ms", "msa"}, {"mt", "mlt"},
    {"nb", "nor"}, {"nl", "nld"}, {"nn", "nor"}, {"no", "nor"}, {"pa", "pan"}, {"pl", "pol"},
    {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"}, {"sl", "slv"}, {"sq", "sqi"},
    {"sv", "swe"}, {"sw", "swa"}, {"ta", "tam"}, {"te", "tel"}, {"th", "tha"}, {"tr", "tur"},
    {"uk", "ukr"}, {"vi", "vie"},
}};

bool isTesseractName(std::string_view s) {
  if (s.size() < 3) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

}  // namespace

std::optional<std::string> TesseractLanguage(std::string_view tag) {
  std::string t = str::AsciiLower(str::TrimSpace(tag));
  // A Tesseract name with a script ("chi_sim", "srp_latn") as it stands; a
  // tag written with "_" ("en_GB") has a two-letter language.
  if (size_t u = t.find('_'); u != std::string::npos && u >= 3 && isTesseractName(t)) return t;
  std::replace(t.begin(), t.end(), '_', '-');
  std::vector<std::string> sub = str::Split(t, "-");
  const std::string& primary = sub[0];
  if (primary.empty()) return std::nullopt;
  auto has = [&sub](std::string_view s) { return std::find(sub.begin() + 1, sub.end(), s) != sub.end(); };

  if (primary == "zh") {
    if (has("hant") || has("tw") || has("hk") || has("mo")) return "chi_tra";
    return "chi_sim";
  }
  if (primary == "sr") return has("latn") ? "srp_latn" : "srp";
  for (const auto& [bcp, tess] : kByPrimary) {
    if (primary == bcp) return std::string(tess);
  }
  // A Tesseract name given as it stands ("deu"), or a three-letter language
  // with a region ("deu-AT").
  if (sub.size() == 1 && isTesseractName(primary)) return primary;
  if (sub.size() == 2 && primary.size() == 3 && isTesseractName(primary)) return primary;
  return std::nullopt;
}

std::string LanguagePackage(std::string_view lang) {
  std::string pkg = "tesseract-ocr-" + std::string(lang);
  std::replace(pkg.begin(), pkg.end(), '_', '-');
  return pkg;
}

std::string TessdataDir() {
  if (const char* v = std::getenv("TESSDATA_PREFIX"); v && *v) return v;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

Result<LanguageChoice> ResolveLanguages(std::string_view tags, const std::string& tessdata) {
  LanguageChoice out;
  std::vector<std::string> langs;
  bool asked = false, english = false;
  for (const std::string& raw : str::Split(tags, ",")) {
    std::string_view tag = str::TrimSpace(raw);
    if (tag.empty()) continue;
    asked = true;
    auto lang = TesseractLanguage(tag);
    // A language that cannot be read is left out rather than leaving every
    // page unread: the others, English among them, still read.
    if (!lang) {
      out.Missing.push_back({std::string(tag), ""});
      continue;
    }
    english = english || *lang == "eng";
    if (!fs::Exists(path::Join(tessdata, *lang + ".traineddata"))) {
      out.Missing.push_back({std::string(tag), LanguagePackage(*lang)});
      continue;
    }
    if (std::find(langs.begin(), langs.end(), *lang) == langs.end()) langs.push_back(*lang);
  }
  if (langs.empty()) {
    if (!fs::Exists(path::Join(tessdata, "eng.traineddata"))) {
      std::vector<std::string> packages;
      for (const MissingLanguage& m : out.Missing) {
        if (!m.Package.empty() && std::find(packages.begin(), packages.end(), m.Package) == packages.end()) {
          packages.push_back(m.Package);
        }
      }
      if (!asked || packages.empty()) packages.emplace_back("tesseract-ocr-eng");
      const std::string which = !asked    ? std::string("English")
                                : english ? str::Quote(str::TrimSpace(tags))
                                          : fmt::format("{} nor for English", str::Quote(str::TrimSpace(tags)));
      return Fail(Failure("language_unavailable",
                          fmt::format("no Tesseract data for {} in {}: install the Debian package{} {} "
                                      "(apt-get install {})",
                                      which, tessdata, packages.size() > 1 ? "s" : "", str::Join(packages, ", "),
                                      str::Join(packages, " "))));
    }
    langs.emplace_back("eng");
  }
  out.Tesseract = str::Join(langs, "+");
  return out;
}

}  // namespace tavro::nativa
