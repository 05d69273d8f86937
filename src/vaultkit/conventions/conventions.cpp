/*
 * Turns the facts of a document into its folder and file name in the vault, and reads such a name
 * back into facts. New parses the configured pattern once into segments, listed as required or
 * optional; Render joins their values with the field separator, Dir builds the folder from the
 * category's layout, and Path joins the two. Parse goes the other way: it cuts a name at the field
 * separator, hands the parts out through Assign and lets ResolveOwners match them to configured
 * people. Both directions compare text as Word reduces it, so a change to Word changes what names
 * already on disk match.
 */
#include "vaultkit/conventions/conventions.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/fycal/fycal.hpp"

namespace tavro::conventions {
namespace {

// The only names a pattern may use. FieldValue and Assign branch on the same names: one added here
// alone would render as empty and be dropped on parsing.
constexpr std::string_view kFields[] = {"DocType", "Names", "Identifier", "Year", "Modifier"};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether "{" + name + "}" holds "{", one or more ASCII letters and "}".
// The name holds no "}", so only its last "{" can start such a run: a name
// like 'Doc{Type' passes here and is then reported as unknown.
bool LettersOnly(std::string_view name) {
  std::string braced = "{";
  braced += name;
  const std::string_view run = std::string_view(braced).substr(braced.rfind('{') + 1);
  // all_of holds for an empty range, so the empty name of "{}" needs its own test.
  return !run.empty() && std::all_of(run.begin(), run.end(), IsAsciiLetter);
}

// Characters outside braces and brackets are skipped, as Render puts the configured field
// separator between fields itself. "{DocType}_{Names}[_{Year}]" gives DocType and Names as
// required and Year as optional.
Result<std::vector<Segment>> ParsePattern(std::string_view pattern) {
  std::vector<Segment> segments;
  bool open = false;
  bool sawOptional = false;
  bool outOfOrder = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '[') {
      if (open) return Failf("filename.pattern: nested [ at offset {}", i);
      open = true;
    } else if (c == ']') {
      if (!open) return Failf("filename.pattern: unmatched ] at offset {}", i);
      open = false;
    } else if (c == '{') {
      const size_t close = pattern.find('}', i + 1);
      if (close == std::string_view::npos) {
        return Failf("filename.pattern: unterminated {{ at offset {}", i);
      }
      const std::string_view name = pattern.substr(i + 1, close - i - 1);
      if (!LettersOnly(name)) {
        return Failf("filename.pattern: invalid field {}", str::Quote(name));
      }
      if (std::find(std::begin(kFields), std::end(kFields), name) == std::end(kFields)) {
        return Failf("filename.pattern: unknown field {{{}}}", name);
      }
      if (open) {
        sawOptional = true;
      } else if (sawOptional) {
        // Only noted here, so that a syntax error further on is reported first. The order matters
        // because Parse gives the leading parts of a name to the required fields.
        outOfOrder = true;
      }
      segments.push_back(Segment{std::string(name), open});
      // The loop's own increment then steps past the closing brace.
      i = close;
    }
  }
  if (open) return Failf("filename.pattern: unmatched [");
  if (outOfOrder) return Failf("filename.pattern: required fields must precede optional ones");
  if (segments.empty()) return Failf("filename.pattern: no fields");
  return segments;
}

// Four characters holding a year from 1900 to 2999.
bool LooksLikeYear(std::string_view part) {
  // The length test keeps out padded forms such as "02023", which would parse to a number in
  // range.
  if (part.size() != 4) return false;
  const auto y = str::ParseInt(part);
  return y && *y >= 1900 && *y <= 2999;
}

// Whether a word taken from outside data may stand as one path element.
bool UsableElement(std::string_view e) {
  // A NUL would end the name early once it reaches a system call as a C string.
  return !e.empty() && e != "." && e != ".." && e.find('/') == std::string_view::npos &&
         e.find('\0') == std::string_view::npos;
}

// Each character of the field separator breaks a word by itself: with "--" as the separator, a
// single "-" does so too.
bool IsWordBreak(char32_t r, std::u32string_view fieldSep) {
  return r == ' ' || r == '\t' || r == '\n' || r == '/' || r == '\\' || r == '_' ||
         fieldSep.find(r) != std::u32string_view::npos;
}

}  // namespace

Result<Conventions> New(const config::Config& cfg) {
  auto segments = ParsePattern(cfg.Filename.Pattern);
  if (!segments) return Fail(segments.error());
  Conventions c;
  // Only the address is kept, so the Config must outlive this object and stay where it is.
  c.cfg_ = &cfg;
  // Must be set, like cfg_, before the first call of Word, which the shared labels and
  // OrderedPeople below depend on.
  c.fieldSepRunes_ = str::Runes(cfg.Filename.FieldSep);
  c.segments_ = std::move(*segments);
  // The lists hold indexes into segments_, in pattern order, which Render and Parse both follow.
  for (size_t i = 0; i < c.segments_.size(); ++i) {
    (c.segments_[i].optional ? c.optional_ : c.required_).push_back(i);
  }
  for (const auto& [key, category] : cfg.Structure) {
    if (category.Shared.empty()) continue;
    std::string label = str::ToLower(c.Word(category.Shared));
    // An empty label would make IsSharedLabel accept any value that reduces to nothing.
    if (!label.empty()) c.shared_.insert(std::move(label));
  }
  c.people_ = c.OrderedPeople();
  return c;
}

// Cuts the text at word breaks and joins what is left with the word separator. With "-" between
// words and "_" between fields, " Power_of  Attorney " becomes "Power-of-Attorney"; text made of
// breaks alone becomes empty, which callers take as no value.
std::string Conventions::Word(std::string_view text) const {
  // An invisible format character (a right-to-left override, a zero-width
  // space) makes a name show as another, or as nothing: none enters one.
  std::string visible;
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    visible = str::DropFormat(text);
    // From here text is a view into visible, which is why that string is declared outside this
    // block.
    text = visible;
  }
  const std::string& sep = cfg_->Filename.WordSeparator;
  const std::u32string_view fieldSep = fieldSepRunes_;
  std::string out;
  out.reserve(text.size());
  bool any = false;
  auto word = [&](size_t from, size_t to) {
    // Two breaks in a row, or one at either end, give an empty range, which adds neither a word
    // nor a separator.
    if (to <= from) return;
    if (any) out += sep;
    out.append(text.data() + from, to - from);
    any = true;
  };
  size_t start = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = pos;
    const auto b = static_cast<unsigned char>(text[pos]);
    char32_t r = b;
    if (b < 0x80) {
      ++pos;
    } else {
      r = str::DecodeRune(text, pos);
    }
    if (IsWordBreak(r, fieldSep)) {
      word(start, at);
      // pos already stands behind the break, however many bytes it took.
      start = pos;
    }
  }
  word(start, text.size());

  // An empty separator is found in every string, so the loop below would never end.
  if (sep.empty()) return out;
  // Words can bring separators of their own: "Jones- Smith" is joined as "Jones--Smith". The
  // replacement repeats because one pass can leave a pair behind, as "----" first becomes "--".
  std::string doubled(sep);
  doubled.append(sep);
  while (out.find(doubled) != std::string::npos) out = str::ReplaceAll(out, doubled, sep);
  const std::string_view trimmed = str::Trim(out, sep);
  if (trimmed.size() == out.size()) return out;
  return std::string(trimmed);
}

// Raises only the first character of each piece between hyphens and leaves the rest:
// "bank-statement" becomes "Bank-Statement", "IRS-form" becomes "IRS-Form".
std::string TitleCase(std::string_view text) {
  std::vector<std::string> pieces = str::Split(text, "-");
  for (std::string& piece : pieces) {
    if (piece.empty()) continue;
    size_t width = 0;
    // Starting from 0, width ends as the byte length of the first character. A genuine U+FFFD
    // takes three bytes, so a width of 1 marks a stray byte.
    const char32_t r = str::DecodeRune(piece, width);
    // A stray byte stays as it was rather than turning into U+FFFD.
    if (r == str::kReplacement && width == 1) continue;
    std::string first;
    str::AppendRune(first, str::ToUpperRune(r));
    piece = first + piece.substr(width);
  }
  return str::Join(pieces, "-");
}

// Reduces the value as New reduced the labels, so that a folder "_Shared", rendered in a name as
// "Shared", is recognised there whatever its case.
bool Conventions::IsSharedLabel(std::string_view value) const {
  if (value.empty() || shared_.empty()) return false;
  return shared_.contains(str::ToLower(Word(value)));
}

// Any order but "alphabetical" keeps the owners as given. The sort is stable, so names equal but
// for case keep their order too.
std::vector<std::string> Conventions::OrderOwners(const std::vector<std::string>& owners) const {
  std::vector<std::string> out = owners;
  if (cfg_->OwnerGroup.Order == "alphabetical") {
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      return str::ToLower(a) < str::ToLower(b);
    });
  }
  return out;
}

std::string Conventions::RenderOwners(const std::vector<std::string>& owners) const {
  // A name that reduces to nothing is left out: it would only leave a
  // dangling separator that parses back as a nameless owner.
  std::vector<std::string> words;
  for (const std::string& owner : OrderOwners(owners)) {
    if (std::string w = Word(owner); !w.empty()) words.push_back(std::move(w));
  }
  return str::Join(words, cfg_->OwnerGroup.SeparatorFilename);
}

// An empty result means no owner level, and Dir then leaves that level out. The shared folder is
// returned as configured and may nest, while owner names go through Word.
std::string Conventions::OwnerFolder(const std::vector<std::string>& owners,
                                     const config::Category& category) const {
  if (owners.empty()) return category.Shared;
  if (owners.size() == 1) return Word(owners[0]);
  if (!category.Shared.empty()) return category.Shared;
  std::vector<std::string> words;
  for (const std::string& owner : OrderOwners(owners)) {
    if (std::string w = Word(owner); !w.empty()) words.push_back(std::move(w));
  }
  return str::Join(words, cfg_->OwnerGroup.SeparatorFolder);
}

// Supplies the word that stands for {Names} in a document without owners. Assign recognises it
// through IsSharedLabel and leaves the owners empty again.
Result<std::string> Conventions::SharedName(const Doc& doc) const {
  if (doc.Category.empty()) {
    return Failf(
        "filename: this document has no owner and the pattern requires {{Names}}, but it has no "
        "category either, so no shared folder name can be resolved; set an owner");
  }
  const config::Category* category = cfg_->CategoryFor(doc.Category);
  if (!category) {
    return Failf(
        "filename: this document has no owner and the pattern requires {{Names}}, but category {} "
        "is not defined in structure",
        str::Quote(doc.Category));
  }
  std::string word = Word(category->Shared);
  if (word.empty()) {
    return Failf(
        "filename: this document has no owner and the pattern requires {{Names}}, but category {} "
        "defines no shared folder; add `shared: _Shared` under `structure.{}` in vault.yaml, or "
        "give the document an owner",
        str::Quote(doc.Category), doc.Category);
  }
  return word;
}

std::string Conventions::FieldValue(const std::string& field, const Doc& doc) const {
  // TitleCase goes first because it needs the hyphens, and Word breaks at them when the field
  // separator contains one.
  if (field == "DocType") return Word(TitleCase(doc.DocType));
  if (field == "Names") return RenderOwners(doc.Owners);
  if (field == "Identifier") return Word(doc.Identifier);
  if (field == "Year") return doc.Year == 0 ? std::string() : fmt::format("{}", doc.Year);
  if (field == "Modifier") return Word(doc.Modifier);
  return {};
}

Result<std::string> Conventions::Render(const Doc& doc) const {
  std::vector<std::string> texts;
  for (const Segment& seg : segments_) {
    std::string text = FieldValue(seg.field, doc);
    if (text.empty()) {
      // The field vanishes together with its separator, leaving no gap, so Parse has to work out
      // from the remaining parts which optional fields are present.
      if (seg.optional) continue;
      // Owners that are given but reduce to nothing are an error, not a reason to name the
      // document as shared.
      if (seg.field == "Names" && doc.Owners.empty()) {
        auto shared = SharedName(doc);
        if (!shared) return Fail(shared.error());
        text = std::move(*shared);
      } else {
        return Failf("filename: required field {{{}}} is empty", seg.field);
      }
    }
    texts.push_back(std::move(text));
  }
  std::string name = str::Join(texts, cfg_->Filename.FieldSep);
  // The extension is added as given, not through Word, so a slash in it is caught only by the
  // check below.
  if (!doc.Ext.empty()) {
    if (!doc.Ext.starts_with('.')) name += '.';
    name += doc.Ext;
  }
  // Facts come from outside data (file names, extracted text); whatever they
  // hold, the result must be one plain element of its folder.
  if (!UsableElement(name)) {
    return Failf("filename: rendered name {} is not a usable file name", str::Quote(name));
  }
  return name;
}

Result<std::string> Conventions::Dir(const Doc& doc) const {
  const config::Category* category = cfg_->CategoryFor(doc.Category);
  if (!category) return Failf("category {} is not defined in structure", str::Quote(doc.Category));

  const std::string root = path::Clean(cfg_->VaultRoot);
  const std::string categoryDir = path::Join(root, category->Path);
  if (!path::Within(root, categoryDir)) {
    return Failf("category {}: folder {} lies outside the vault root {}", str::Quote(doc.Category),
                 str::Quote(categoryDir), str::Quote(root));
  }
  std::string dir = categoryDir;
  // An empty segment, such as an empty layout yields, matches neither placeholder and adds no
  // level.
  for (const std::string& seg : str::Split(category->Layout, "/")) {
    if (seg == "{FY}") {
      // Year 0 means unknown, and the document then goes one level higher.
      if (doc.Year == 0) continue;
      const fycal::Calendar cal =
          fycal::New(cfg_->FiscalYear.StartMonth, cfg_->FiscalYear.LabelFormat);
      dir = path::Join(dir, cal.YearOf(doc.Year).Label());
    } else if (seg == "{Owner}") {
      const std::string folder = OwnerFolder(doc.Owners, *category);
      if (folder.empty()) continue;
      // An owner named ".." (or holding a NUL) must not pick the folder; the
      // separators and shared folder come from vault.yaml and may nest.
      for (const std::string& element : str::Split(folder, "/")) {
        if (element.empty()) continue;
        if (!UsableElement(element)) {
          return Failf("owner folder {} is not a usable folder name", str::Quote(folder));
        }
      }
      dir = path::Join(dir, folder);
    }
  }
  if (!path::Within(categoryDir, dir)) {
    return Failf("destination folder {} lies outside the category folder {}", str::Quote(dir),
                 str::Quote(categoryDir));
  }
  return dir;
}

Result<std::string> Conventions::Path(const Doc& doc) const {
  auto dir = Dir(doc);
  if (!dir) return Fail(dir.error());
  auto name = Render(doc);
  if (!name) return Fail(name.error());
  return path::Join(*dir, *name);
}

void Conventions::Assign(const std::string& field, std::string_view part, Doc& doc) const {
  const std::string& wordSep = cfg_->Filename.WordSeparator;
  if (field == "Year") {
    // A part that is no number leaves the year as it was.
    if (auto y = str::ParseInt(part)) doc.Year = *y;
  } else if (field == "Names") {
    if (part.empty() || IsSharedLabel(part)) return;
    const std::string& sep = cfg_->OwnerGroup.SeparatorFilename;
    std::vector<std::string> pieces =
        sep.empty() ? std::vector<std::string>{std::string(part)} : str::Split(part, sep);
    // This also splits a hyphenated name, "Mary-Ann" becoming "Mary Ann" when "-" joins words;
    // ResolveOwners brings back the configured spelling if that person is listed.
    for (std::string& piece : pieces) piece = str::ReplaceAll(piece, wordSep, " ");
    doc.Owners = std::move(pieces);
  } else if (field == "DocType") {
    doc.DocType = config::Slug(part);
  } else if (field == "Identifier") {
    doc.Identifier = str::ReplaceAll(part, wordSep, " ");
  } else if (field == "Modifier") {
    doc.Modifier = str::ReplaceAll(part, wordSep, " ");
  }
}

// Returns nothing for a name that does not fit the pattern. Folders before the last slash are
// ignored, and the extension starts at the last dot, so "a.tar.gz" keeps "a.tar" as its base.
std::optional<Doc> Conventions::Parse(std::string_view name) const {
  const size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = last.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : last.substr(dot);
  const std::string_view base = last.substr(0, last.size() - ext.size());

  // Views into the name: a scan parses every file name of the vault.
  const std::string& fieldSep = cfg_->Filename.FieldSep;
  // Backs the views in parts when the separator is empty, so it must not change once they are
  // taken.
  std::vector<std::string> owned;
  std::vector<std::string_view> parts;
  if (fieldSep.empty()) {
    owned = str::Split(base, fieldSep);
    parts.assign(owned.begin(), owned.end());
  } else {
    size_t from = 0;
    for (;;) {
      const size_t at = base.find(fieldSep, from);
      if (at == std::string_view::npos) break;
      parts.push_back(base.substr(from, at - from));
      from = at + fieldSep.size();
    }
    parts.push_back(base.substr(from));
  }
  // The lower bound also keeps the indexing of parts for the required fields in range.
  if (parts.size() < required_.size() || parts.size() > required_.size() + optional_.size()) {
    return std::nullopt;
  }

  Doc doc;
  doc.Ext = std::string(ext);
  size_t next = 0;
  for (size_t i : required_) Assign(segments_[i].field, parts[next++], doc);
  for (size_t i : optional_) {
    if (next == parts.size()) break;
    const Segment& seg = segments_[i];
    // Only Year can pass a part on to the next field; the other optional fields take whatever
    // comes. With [Year] and [Modifier] optional, "Invoice_Jane-Doe_final.pdf" skips Year and
    // "final" becomes the modifier.
    if (seg.field == "Year" && !LooksLikeYear(parts[next])) continue;
    Assign(seg.field, parts[next++], doc);
  }
  // A part is left over when Year passed it on and no later field took it.
  if (next != parts.size() || doc.DocType.empty()) return std::nullopt;

  ResolvedOwners resolved = ResolveOwners(doc.Owners);
  doc.Owners = std::move(resolved.Owners);
  doc.OwnersAmbiguous = resolved.Ambiguous;
  return doc;
}

std::vector<Conventions::OwnerWord> Conventions::OrderedPeople() const {
  std::vector<OwnerWord> people;
  for (const config::Person& p : cfg_->People) {
    // A name with no word could match anywhere without consuming anything.
    if (std::string w = Word(p.Name); !w.empty()) people.push_back({std::move(w), p.Name});
  }
  // Longest first, so that the greedy match in ResolveOwners tries "Mary-Ann-Lee" before
  // "Mary-Ann". Equal lengths go by spelling, which makes the result independent of the order in
  // vault.yaml.
  std::stable_sort(people.begin(), people.end(), [](const OwnerWord& a, const OwnerWord& b) {
    if (a.word.size() != b.word.size()) return a.word.size() > b.word.size();
    return a.word < b.word;
  });
  return people;
}

// Replaces owners by the configured names of the people they match. If each owner matches one by
// itself, that settles it; otherwise the owners may be fragments of longer names and are matched
// again as one text. Owners come back unchanged when this fails, marked ambiguous if the
// separators allowed more than one reading.
ResolvedOwners Conventions::ResolveOwners(const std::vector<std::string>& owners) const {
  const std::vector<OwnerWord>& people = people_;
  if (owners.empty() || people.empty()) return {owners, false};

  std::vector<std::string> words;
  std::vector<std::string> names;
  for (const std::string& owner : owners) {
    words.push_back(Word(owner));
    for (const OwnerWord& p : people) {
      if (str::EqualFold(words.back(), p.word)) {
        names.push_back(p.name);
        break;
      }
    }
  }
  if (names.size() == owners.size()) return {names, false};

  // Only when owners and words share a separator can the owner split have
  // cut one name apart; then rebuild the text and match people greedily.
  const std::string& sep = cfg_->OwnerGroup.SeparatorFilename;
  if (sep.empty() || sep != cfg_->Filename.WordSeparator) return {owners, false};

  // With "-" as both separators, "Jane-Doe-Bob" arrives as three owners. Rejoined, it matches
  // "Jane-Doe" at 0, moves on to 9 and matches "Bob" there, which gives two people.
  const std::string text = str::Join(words, sep);
  const std::string_view rest(text);
  std::vector<std::string> taken;
  size_t pos = 0;
  while (pos < rest.size()) {
    const OwnerWord* found = nullptr;
    for (const OwnerWord& p : people) {
      const size_t end = pos + p.word.size();
      if (end > rest.size() || !str::EqualFold(rest.substr(pos, p.word.size()), p.word)) continue;
      // A match must end at a separator or at the end of the text, or "Jan" would match the start
      // of "Jane-Doe".
      if (end == rest.size() || rest.substr(end).starts_with(sep)) {
        found = &p;
        break;
      }
    }
    // One stretch that matches nobody discards the matches before it, so configured names and raw
    // fragments are never mixed.
    if (!found) return {owners, true};
    taken.push_back(found->name);
    // The last match has no separator after it, so the sum would pass the end. The loop always
    // advances, since OrderedPeople leaves out empty words.
    pos = std::min(rest.size(), pos + found->word.size() + sep.size());
  }
  // Reached when every owner reduced to nothing and the joined text is empty.
  if (taken.empty()) return {owners, true};
  return {taken, false};
}

}  // namespace tavro::conventions
