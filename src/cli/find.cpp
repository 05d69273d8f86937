#include <algorithm>
#include <chrono>

#include "base/clock.hpp"
#include "base/pool.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "vaultkit/search/search.hpp"

namespace tavro::cli {

namespace {

struct findOptions {
  std::string person, company, area, doctype, period;
  std::vector<std::string> tags;
  bool active = false;
  int64_t limit = 0;
};

// The query exactly as received on the command line.
struct FindQuery {
  std::string Text, Person, Company, Area, DocType;
  std::vector<std::string> Tags;
  bool Active = false;
  std::string Period;

  void WriteJSON(json::Writer& w) const {
    w.BeginObject();
    if (!Text.empty()) w.Key("text").String(Text);
    if (!Person.empty()) w.Key("person").String(Person);
    if (!Company.empty()) w.Key("company").String(Company);
    if (!Area.empty()) w.Key("area").String(Area);
    if (!DocType.empty()) w.Key("doctype").String(DocType);
    if (!Tags.empty()) w.Key("tags").Strings(Tags);
    if (Active) w.Key("active").Bool(true);
    if (!Period.empty()) w.Key("period").String(Period);
    w.EndObject();
  }
};

struct FindResult {
  std::string Path, RelPath, Name, Category, DocType;
  std::vector<std::string> Owners;
  std::string Identifier;
  int64_t Year = 0;
  std::string Modifier;
  std::vector<std::string> Tags;
  bool Parsed = false, HasSidecar = false, Evicted = false;
  int64_t Size = 0;
  std::string ModTime;  // left out when empty

  void WriteJSON(json::Writer& w) const {
    w.BeginObject();
    w.Key("path").String(Path);
    w.Key("rel_path").String(RelPath);
    w.Key("name").String(Name);
    w.Key("category").String(Category);
    w.Key("doctype").String(DocType);
    if (!Owners.empty()) w.Key("owners").Strings(Owners);
    if (!Identifier.empty()) w.Key("identifier").String(Identifier);
    if (Year != 0) w.Key("year").Int(Year);
    if (!Modifier.empty()) w.Key("modifier").String(Modifier);
    w.Key("tags").Strings(Tags);
    w.Key("parsed").Bool(Parsed);
    w.Key("has_sidecar").Bool(HasSidecar);
    w.Key("evicted").Bool(Evicted);
    w.Key("size").Int(Size);
    if (!ModTime.empty()) w.Key("mod_time").String(ModTime);
    w.EndObject();
  }
};

struct FindPayload final : Payload {
  std::string VaultRoot;
  FindQuery Query;
  int64_t Count = 0;
  bool Truncated = false;
  std::vector<FindResult> Results;

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("vault_root").String(VaultRoot);
    w.Key("query");
    Query.WriteJSON(w);
    w.Key("count").Int(Count);
    w.Key("truncated").Bool(Truncated);
    w.Key("results").BeginArray();
    w.Elements(Results.size(), [this](json::Writer& e, size_t i) { Results[i].WriteJSON(e); });
    w.EndArray();
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.FindPayload"; }
};

constexpr std::string_view kNoXattrWarning =
    "this filesystem does not support extended attributes; no Finder tags could be read";

// Takes the document's strings rather than copying them: with every document
// of a large vault matched, a second copy of each would be held until output.
FindResult toFindResult(search::Document&& d) {
  FindResult r;
  r.DocType = d.DocType();
  r.Owners = d.Owners();
  r.Year = d.Year();
  r.Path = std::move(d.Path);
  r.RelPath = std::move(d.RelPath);
  r.Name = std::move(d.Name);
  r.Category = std::move(d.Category);
  r.Identifier = std::move(d.Doc.Identifier);
  r.Modifier = std::move(d.Doc.Modifier);
  r.Tags = std::move(d.Tags);
  r.Parsed = d.Parsed;
  r.HasSidecar = d.HasSidecar;
  r.Evicted = d.Evicted;
  r.Size = d.Size;
  if (d.ModTime) r.ModTime = clock::RFC3339UTC(std::chrono::floor<std::chrono::seconds>(*d.ModTime));
  return r;
}

const Renderer humanFind = HumanFor<FindPayload>("find", [](Writer& w, const FindPayload& p) -> Status {
  if (p.Count == 0 && p.Results.empty()) return w.Write("no documents matched\n");
  std::string text;
  for (const auto& r : p.Results) {
    text += str::OneLine(r.RelPath) + "\n";
    std::vector<std::string> parts{r.DocType};
    if (!r.Owners.empty()) parts.push_back(str::Join(r.Owners, "+"));
    if (r.Year > 0) parts.push_back(std::to_string(r.Year));
    if (!r.Tags.empty()) parts.push_back("tags: " + str::Join(r.Tags, ", "));
    if (r.Evicted) parts.emplace_back("iCloud placeholder (not downloaded)");
    text += "    " + str::Join(parts, "  |  ") + "\n";
  }
  if (p.Truncated) {
    text += fmt::format("\n{} shown of {} matches (--limit)\n", p.Results.size(), p.Count);
  } else {
    text += fmt::format("\n{} document(s)\n", p.Count);
  }
  return w.Write(text);
});

Status runFind(Runtime& rt, const findOptions& o, const std::vector<std::string>& args) {
  std::string text(str::TrimSpace(str::Join(args, " ")));
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  auto searcher = search::New(**cfg);
  if (!searcher) return Fail(searcher.error());
  searcher->Spotlight = search::NewMDFind();

  search::Query q{.Text = text,
                  .Person = o.person,
                  .Company = o.company,
                  .Area = o.area,
                  .DocType = o.doctype,
                  .Tags = o.tags,
                  .Active = o.active,
                  .Period = o.period};
  auto matches = searcher->Find(rt.Ctx, q);
  if (!matches) return Fail(matches.error());

  auto payload = std::make_shared<FindPayload>();
  payload->VaultRoot = (*cfg)->VaultRoot;
  payload->Query = FindQuery{text, o.person, o.company, o.area, o.doctype, o.tags, o.active, o.period};
  payload->Count = static_cast<int64_t>(matches->size());
  const bool noXattr = std::any_of(matches->begin(), matches->end(),
                                   [](const search::Document& d) { return d.TagsUnsupported; });
  size_t shown = matches->size();
  if (o.limit > 0 && static_cast<size_t>(o.limit) < shown) {
    shown = static_cast<size_t>(o.limit);
    payload->Truncated = true;
  }
  // Converted on the workers, each document's memory released where it is
  // converted: with a large vault matched, this is no small part of the run.
  payload->Results.resize(shown);
  pool::ForEach(shown, pool::DefaultWorkers(), [&](size_t, size_t i) {
    payload->Results[i] = toFindResult(std::move((*matches)[i]));
    (*matches)[i] = search::Document();
  });
  std::vector<search::Document>().swap(*matches);
  std::vector<std::string> warnings;
  if (noXattr) warnings.emplace_back(kNoXattrWarning);
  return rt.Emit(Response{"find", "ok", std::move(payload), std::move(warnings), humanFind, 0});
}

}  // namespace

std::unique_ptr<Command> newFindCommand(Runtime& rt) {
  auto o = std::make_shared<findOptions>();
  auto cmd = std::make_unique<Command>(
      "find [query]", "Query the vault (read-only)",
      "find is the read-only query command. Filters combine with AND; a bare\n"
      "positional query is matched against the filename, path, sidecar text and\n"
      "extracted fields.");
  cmd->args = ArgRule::Any();
  auto& f = cmd->Flags();
  f.String(&o->person, "person", "", "person display name or tag");
  f.String(&o->company, "company", "", "company tag from the vocabulary");
  f.String(&o->area, "area", "", "area tag from the vocabulary");
  f.String(&o->doctype, "doctype", "", "catalog doctype name");
  f.CommaList(&o->tags, "tag", "Finder tag that must be present (repeatable)");
  f.Bool(&o->active, "active", false, "only documents tagged active");
  f.String(&o->period, "period", "", "calendar or fiscal period, e.g. 2026, FY2026, FY2026Q3");
  f.Int(&o->limit, "limit", 0, "stop after this many results (0 means no limit)");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runFind(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
