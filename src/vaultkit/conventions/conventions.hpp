// The vault's naming engine: renders a document's facts into its
// conventional file name and folder, and parses a file name back into facts.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "vaultkit/config/config.hpp"

namespace tavro::conventions {

// The facts of one conventional name.
struct Doc {
  std::string DocType;              // a slug such as 'bank-statement'
  std::string Category;             // structure key; never filled by Parse
  std::vector<std::string> Owners;  // people's names; empty for a shared document
  std::string Identifier;           // word separators shown as spaces
  int64_t Year = 0;                 // fiscal start year; 0 = none
  std::string Modifier;             // word separators shown as spaces
  std::string Ext;                  // with its dot ('.pdf'); may be empty
  bool OwnersAmbiguous = false;     // owner text could not be split into known people

  bool operator==(const Doc&) const = default;
};

// One field of the file-name pattern.
struct Segment {
  std::string field;  // "DocType", "Names", "Identifier", "Year" or "Modifier"
  bool optional = false;

  bool operator==(const Segment&) const = default;
};

// Owners as returned by ResolveOwners.
struct ResolvedOwners {
  std::vector<std::string> Owners;
  bool Ambiguous = false;
};

class Conventions;
// Parses filename.pattern; its grammar error is returned unchanged. The
// Conventions keeps a pointer to `cfg`, which must outlive it.
Result<Conventions> New(const config::Config& cfg);

// Built once per command and then only read; safe to share.
class Conventions {
 public:
  // The file name of `doc` by the vault's pattern, with its extension.
  Result<std::string> Render(const Doc& doc) const;
  // The absolute folder of `doc`: vault root, category folder, then its layout.
  // Never outside the category folder.
  Result<std::string> Dir(const Doc& doc) const;
  // Dir joined with Render; Dir's error first.
  Result<std::string> Path(const Doc& doc) const;
  // The facts of a file name (only the last path element is read), or
  // nullopt when it does not follow the pattern.
  std::optional<Doc> Parse(std::string_view name) const;

  // One file-name word: split at white space, "/", "\", "_" and the field
  // separator's characters, joined with the word separator ('Jonah Vesk' ->
  // 'Jonah-Vesk'). Case is unchanged; invisible format characters
  // (str::IsFormat) are left out.
  std::string Word(std::string_view text) const;
  // A copy, sorted by lower-cased name when owner_groups.order is "alphabetical".
  std::vector<std::string> OrderOwners(const std::vector<std::string>& owners) const;
  // The ordered owners' words joined with owner_groups.separator_filename.
  std::string RenderOwners(const std::vector<std::string>& owners) const;
  // The owners' folder name in `category`: its shared folder for none or
  // several owners (when it has one), else the owners' words.
  std::string OwnerFolder(const std::vector<std::string>& owners,
                          const config::Category& category) const;
  // Owners written in a file name mapped back to people's names.
  ResolvedOwners ResolveOwners(const std::vector<std::string>& owners) const;

 private:
  friend Result<Conventions> New(const config::Config& cfg);
  Conventions() = default;

  struct OwnerWord {
    std::string word;
    std::string name;
  };

  bool IsSharedLabel(std::string_view value) const;
  Result<std::string> SharedName(const Doc& doc) const;
  std::string FieldValue(const std::string& field, const Doc& doc) const;
  void Assign(const std::string& field, std::string_view part, Doc& doc) const;
  std::vector<OwnerWord> OrderedPeople() const;

  const config::Config* cfg_ = nullptr;
  std::vector<Segment> segments_;
  std::set<std::string> shared_;
  // Derived from the configuration once: every file name of a scan needs them.
  std::u32string fieldSepRunes_;
  std::vector<size_t> required_;  // indices into segments_, in pattern order
  std::vector<size_t> optional_;
  std::vector<OwnerWord> people_;  // OrderedPeople()
};

// Upper-cases the first character of every "-"-separated piece
// ('tax-return' -> 'Tax-Return').
std::string TitleCase(std::string_view text);

// A copy a sync tool made of a file that changed on two computers at once,
// read from the copy's name.
struct ConflictCopy {
  std::string Original;  // the name of the file it copies ("vault.yaml")
  std::string Tool;      // the sync tool whose form the name has ("Syncthing")
};
// Whether `name` (a last path element) has the form a sync tool gives a
// conflict copy, and of which file; a copy of a copy is one of the first file.
std::optional<ConflictCopy> ConflictOf(std::string_view name);
// The conflict copies of `file` that stand beside it, as full paths, sorted;
// none when its folder cannot be listed.
std::vector<std::string> ConflictCopiesOf(const std::string& file);

}  // namespace tavro::conventions
