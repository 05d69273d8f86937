/*
 * Reports the doctypes a vault resolves to, with the number of documents filed under each, as JSON
 * or as a padded table. A run loads the config, builds a searcher from it, scans the vault to
 * tally documents by doctype, then looks up each catalog entry in that tally by name. A failure in
 * any of these steps ends the run with its error, so a report is emitted only once the scan has
 * succeeded.
 */
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "vaultkit/search/search.hpp"

namespace tavro::cli {

namespace {

struct DoctypeEntry {
  std::string Name;
  std::string Category;  // left out when empty
  std::string Source;    // "vault" or "built-in"
  int64_t Filed = 0;
};

struct DoctypesPayload final : Payload {
  std::vector<DoctypeEntry> Doctypes;
  // Total equals Vault plus BuiltIn, since runDoctypes counts each entry once in Total and once in
  // one of the other two.
  int64_t Total = 0, Vault = 0, BuiltIn = 0;

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("doctypes").BeginArray();
    for (const auto& e : Doctypes) {
      w.BeginObject();
      w.Key("name").String(e.Name);
      if (!e.Category.empty()) w.Key("category").String(e.Category);
      w.Key("source").String(e.Source);
      w.Key("filed").Int(e.Filed);
      w.EndObject();
    }
    w.EndArray();
    w.Key("counts").BeginObject();
    w.Key("total").Int(Total);
    w.Key("vault").Int(Vault);
    w.Key("built_in").Int(BuiltIn);
    w.EndObject();
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.DoctypesPayload"; }
};

// Pads to `width` counted in characters, so a dash in an empty column lines up.
std::string padRight(std::string_view s, size_t width) {
  std::string out(s);
  size_t n = str::RuneCount(s);
  // The test keeps the unsigned width - n from wrapping; text already wider than the column comes
  // back uncut.
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string padLeft(std::string_view s, size_t width) {
  size_t n = str::RuneCount(s);
  return n < width ? std::string(width - n, ' ') + std::string(s) : std::string(s);
}

const Renderer humanDoctypes =
    HumanFor<DoctypesPayload>("doctypes", [](Writer& w, const DoctypesPayload& p) -> Status {
      if (p.Doctypes.empty()) return w.Write("no doctypes resolved\n");
      // The widths start at the lengths of the headings DOCTYPE (7) and CATEGORY (8), so short
      // entries never squeeze them; a 13-letter name widens its column to 13.
      size_t nameW = 7, catW = 8;
      for (const auto& e : p.Doctypes) {
        nameW = std::max(nameW, e.Name.size());
        catW = std::max(catW, e.Category.size());
      }
      std::string text = padRight("DOCTYPE", nameW) + "  " + padRight("CATEGORY", catW) + "  " +
                         padRight("SOURCE", 8) + "  " + padLeft("FILED", 5) + "\n";
      for (const auto& e : p.Doctypes) {
        text += padRight(e.Name, nameW) + "  " +
                padRight(e.Category.empty() ? "\u2014" : e.Category, catW) + "  " +
                padRight(e.Source, 8) + "  " + padLeft(std::to_string(e.Filed), 5) + "\n";
      }
      text += fmt::format("\n{} doctype(s): {} built-in, {} vault-defined\n", p.Total, p.BuiltIn,
                          p.Vault);
      return w.Write(text);
    });

Status runDoctypes(Runtime& rt) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  auto searcher = search::New(**cfg);
  if (!searcher) return Fail(searcher.error());
  // Counted as the scan meets the documents, none of them kept.
  std::map<std::string, int64_t> filed;
  std::mutex mu;
  auto tree = searcher->Scan(rt.Ctx, [&](const search::Document& d) {
    std::string doctype = d.DocType();
    // The scan may call this from several workers at once, so the shared map is changed only under
    // the lock; the doctype is worked out before it to keep the locked part short.
    std::lock_guard lock(mu);
    ++filed[doctype];
  });
  if (!tree) return Fail(tree.error());
  std::set<std::string> own;
  // Slugged so that the vault's names can be matched against the catalog's; a catalog name found
  // here is reported as "vault".
  for (const auto& dt : (*cfg)->DocTypes) own.insert(config::Slug(dt.Name));

  auto payload = std::make_shared<DoctypesPayload>();
  // The catalog decides the rows, not the tally: a doctype without documents stays listed with 0,
  // and a tallied name the catalog lacks gets no row.
  for (const auto& dt : searcher->Catalog().All()) {
    DoctypeEntry e{dt.Name, dt.Category, own.count(dt.Name) ? "vault" : "built-in", 0};
    if (auto it = filed.find(dt.Name); it != filed.end()) e.Filed = it->second;
    payload->Doctypes.push_back(std::move(e));
  }
  std::sort(payload->Doctypes.begin(), payload->Doctypes.end(),
            [](const DoctypeEntry& a, const DoctypeEntry& b) { return a.Name < b.Name; });
  for (const auto& e : payload->Doctypes) {
    ++payload->Total;
    ++(e.Source == "vault" ? payload->Vault : payload->BuiltIn);
  }
  return rt.Emit(
      Response{"doctypes", "ok", std::move(payload), std::move(tree->Warnings), humanDoctypes, 0});
}

}  // namespace

std::unique_ptr<Command> newDoctypesCommand(Runtime& rt) {
  auto cmd = std::make_unique<Command>(
      "doctypes", "List the vault's resolved doctype catalog (read-only)",
      "doctypes reports the catalog this vault actually resolves to: the built-in\n"
      "document kinds whose category the vault's structure defines, plus every entry\n"
      "from its own `doctypes:` block, with how many documents are filed under each.\n"
      "\n"
      "It is read-only, like find: nothing is written, moved or tagged.");
  cmd->args = ArgRule::None();
  // The runtime is captured by reference and must outlive the command.
  cmd->run = [&rt](Command&, const std::vector<std::string>&) { return runDoctypes(rt); };
  return cmd;
}

}  // namespace tavro::cli
