#include "cli/init.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/demo.hpp"

namespace tavro::cli {

namespace {

struct initOptions {
  std::string root;
  std::string name;
  int64_t fyStart = 1;
  bool demo = false;
  bool force = false;
};

struct InitPayload final : Payload {
  std::string Vault;                  // vault
  std::string Root;                   // root
  std::string Name;                   // name
  std::vector<std::string> Created;   // created: [] when none
  bool Demo = false;                  // demo
  int64_t Documents = 0;              // documents
  int64_t FiscalYearStartMonth = 0;   // fiscal_year_start_month
  bool Existing = false;              // existing
  // Never written: how the next-step lines name the program.
  std::string Program = "tavro";

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("vault").String(Vault);
    w.Key("root").String(Root);
    w.Key("name").String(Name);
    w.Key("created").Strings(Created);
    w.Key("demo").Bool(Demo);
    w.Key("documents").Int(Documents);
    w.Key("fiscal_year_start_month").Int(FiscalYearStartMonth);
    w.Key("existing").Bool(Existing);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.InitPayload"; }
};

const Renderer humanInit = HumanFor<InitPayload>("init", [](Writer& w, const InitPayload& p) -> Status {
  if (p.Existing) return Fprintf(w, "vault already configured: {} ({})\n", p.Vault, p.Name);
  std::string text = fmt::format("wrote {}\nvault name: {}\ncreated {} category folders under {}\n", p.Vault,
                                 p.Name, p.Created.size(), p.Root);
  if (p.Demo) {
    text += fmt::format("populated {} demo documents with sidecars and Finder tags\n", p.Documents);
    text += fmt::format("\nTry:\n  {0} --vault {1} find\n  {0} --vault {1} lint\n  {0} --vault {1} doctor\n",
                        p.Program, str::ShellQuote(p.Vault));
  } else {
    // Pasted whole into a shell, the steps run: the people step is a
    // comment, and once `use` has saved the vault no --vault is needed.
    text += fmt::format(
        "\nNext:\n"
        "  # Name everyone whose papers live here: in {1}, replace \"people: []\"\n"
        "  # with a list, one \"- name:\" line each:\n"
        "  #   people:\n"
        "  #     - name: Your Name\n"
        "  {0} use {2}\n"
        "  {0} doctor\n"
        "  {0} ingest <file>\n",
        p.Program, p.Vault, str::ShellQuote(p.Vault));
  }
  return w.Write(text);
});

// "tavro" when that name on PATH runs this very program; else the program's
// own path, so a printed command line runs as printed.
std::string programForHints() {
  const std::string self = proc::ExecutablePath();
  if (self.empty()) return "tavro";
  const std::string onPath = proc::LookPath("tavro");
  if (!onPath.empty() && fs::ResolveExisting(onPath) == fs::ResolveExisting(self)) return "tavro";
  return str::ShellQuote(self);
}

// "name" double-quoted: its double quotes and backslashes escaped.
std::string yamlDoubleQuoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void appendTagList(std::string& out, std::string_view key, const std::vector<std::string>& tags) {
  if (tags.empty()) {
    out += fmt::format("  {}: []\n", key);
    return;
  }
  out += fmt::format("  {}:\n", key);
  for (const auto& t : tags) out += fmt::format("    - {}\n", t);
}

Status runInit(Runtime& rt, const initOptions& o) {
  if (o.fyStart < 1 || o.fyStart > 12) return Failf("--fy-start must be 1-12, got {}", o.fyStart);
  const std::string name(str::TrimSpace(o.name));
  if (auto s = config::ValidateName(name); !s) return s;

  auto root = path::Abs(config::ExpandHome(o.root.empty() ? "~/Documents" : o.root));
  if (!root) return Fail(root.error());
  const std::string vaultFile = path::Join(*root, "vault.yaml");

  auto payload = std::make_shared<InitPayload>();
  payload->Vault = vaultFile;
  payload->Root = *root;
  payload->Demo = o.demo;
  payload->FiscalYearStartMonth = o.fyStart;
  payload->Program = programForHints();

  if (fs::Exists(vaultFile) && !o.force) {
    payload->Existing = true;
    auto existing = config::LoadFile(vaultFile);
    payload->Name = existing ? existing->DisplayName() : path::Base(*root);
    return rt.Emit(Response{
        "init", "ok", payload,
        {fmt::format("{} already exists; nothing was overwritten (use --force to rewrite it)", vaultFile)},
        humanInit, 0});
  }

  std::vector<std::string> warnings;
  auto occupants = occupantsOf(*root);
  if (!occupants) return Fail(occupants.error());
  if (!occupants->empty()) {
    if (o.demo && !o.force) {
      return Failf(
          "{} already holds {}; --demo writes 18 invented documents and would mix them in among these. Point "
          "--root at an empty folder, or pass --force to do it here anyway (nothing existing is overwritten "
          "either way)",
          *root, describeOccupants(*occupants));
    }
    if (!o.demo) {
      warnings.push_back(fmt::format(
          "{} already holds {}; tavro adopts this folder and files alongside them, moving nothing on its own",
          *root, describeOccupants(*occupants)));
    }
  }
  if (auto s = fs::MkdirAll(*root, 0755); !s) return s;
  // Written through a temporary file and a rename: a link planted at the
  // vault file is replaced, never written through.
  const std::string text =
      vaultYAML(name, o.fyStart, o.demo, o.demo ? demoVocabulary(o.fyStart) : VaultVocabulary{});
  if (auto s = fs::WriteFileAtomic(vaultFile, text, 0644); !s) return s;

  auto cfg = config::LoadFile(vaultFile);
  if (!cfg) return Fail(Wrapf(cfg.error(), "the vault.yaml just written does not load"));
  payload->Name = cfg->DisplayName();
  std::vector<const config::Category*> cats;
  for (const auto& [key, cat] : cfg->Structure) cats.push_back(&cat);
  std::stable_sort(cats.begin(), cats.end(),
                   [](const config::Category* a, const config::Category* b) { return a->Path < b->Path; });
  const std::string vaultRoot = cfg->VaultRoot;
  rt.SetConfig(std::move(*cfg));
  for (const config::Category* cat : cats) {
    // Made inside the root only: a folder on the way that is a link to
    // elsewhere is left alone.
    const std::string folder = path::Join(vaultRoot, cat->Path);
    if (auto d = fs::OpenDirBeneath(vaultRoot, folder, fs::Create::yes); !d) {
      if (!d.error().Is(fs::ErrLinkOnPath)) return Fail(d.error());
      warnings.push_back(fmt::format("{} is outside the vault ({}); not created", folder, d.error()));
      continue;
    }
    payload->Created.push_back(cat->Path);
  }
  if (o.demo) {
    auto cfgNow = rt.Config();
    if (!cfgNow) return Fail(cfgNow.error());
    DemoResult demo;
    if (auto s = writeDemoVault(rt.Ctx, **cfgNow, demo); !s)
      return Fail(Wrapf(s.error(), "populate demo vault"));
    payload->Documents = demo.Documents;
    warnings.insert(warnings.end(), demo.Warnings.begin(), demo.Warnings.end());
  }
  return rt.Emit(Response{"init", "ok", payload, std::move(warnings), humanInit, 0});
}

}  // namespace

Result<std::vector<std::string>> occupantsOf(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    if (errno == ENOENT) return names;
    return Fail(Error::FromErrno(errno, "open", dir));
  }
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (!n.starts_with(".")) names.emplace_back(n);
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) return Fail(Error::FromErrno(err, "readdirent", dir));
  std::sort(names.begin(), names.end());
  return names;
}

std::string describeOccupants(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  if (names.size() == 1) return str::Quote(names[0]);
  if (names.size() == 2) return fmt::format("{} and {}", str::Quote(names[0]), str::Quote(names[1]));
  return fmt::format("{}, {} and {} more", str::Quote(names[0]), str::Quote(names[1]), names.size() - 2);
}

std::string structureBlock() {
  std::string out =
      "# Where each category of document is filed, beneath vault_root.\n"
      "# layout is a template of {Owner} and {FY} segments; shared names the folder\n"
      "# used instead of {Owner} for a document owned by several people or by nobody\n"
      "# (a third party's certificate, say). Clearing shared makes Tavro refuse to\n"
      "# file an unowned document in that category rather than invent an owner.\n"
      "structure:\n";
  const config::Structure def = config::DefaultStructure();
  std::vector<std::string> keys = config::DefaultCategories();
  std::vector<std::string> extra;
  for (const auto& [key, cat] : def)
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) extra.push_back(key);
  keys.insert(keys.end(), extra.begin(), extra.end());  // the map keeps them sorted
  for (const auto& key : keys) {
    auto it = def.find(key);
    if (it == def.end()) continue;
    const config::Category& c = it->second;
    out += fmt::format("  {}:\n    path: {}\n", key, c.Path);
    if (!c.Shared.empty()) out += fmt::format("    shared: {}\n", c.Shared);
    out += fmt::format("    layout: \"{}\"\n", c.Layout);
  }
  return out;
}

std::string vaultYAML(std::string_view name, int64_t startMonth, bool demo, const VaultVocabulary& demoVocab) {
  std::string out =
      "# Tavro vault configuration. Every field has a default (docs/configuration.md);\n"
      "# examples/vault.yaml shows every available knob. Both come with Tavro: in its\n"
      "# repository, and installed from the .deb under /usr/share/doc/tavro.\n"
      "version: 1\n"
      "\n"
      "# A human label for this vault, shown by `tavro doctor` and at the top of the\n"
      "# generated INDEX.md and AGENTS.md. Display only: it never becomes a folder\n"
      "# name or any part of a path. Omitted, the vault_root folder name is used.\n";
  out += name.empty() ? std::string("# name: Personal & Family KYC\n") : "name: " + yamlDoubleQuoted(name) + "\n";
  out +=
      "\n"
      "# The vault root, relative to this file, so the vault stays portable.\n"
      "vault_root: .\n"
      "\n"
      "fiscal_year:\n";
  out += fmt::format("  start_month: {}\n", startMonth);
  out += fmt::format("  label_format: \"{}\"\n", config::DefaultLabelFormat(startMonth));
  out +=
      "\n"
      "# The people this vault files documents for. `tag` defaults to a slug of `name`.\n";
  if (!demo) {
    out +=
        "# Add yourself and anyone whose documents live here: replace \"[]\" with a\n"
        "# list, one \"- name:\" line each, for example:\n"
        "#   people:\n"
        "#     - name: Your Name\n"
        "#     - name: Another Name\n"
        "#       tag: another\n"
        "# Owner inference reads this list: until a name is here, Tavro cannot\n"
        "# recognise it in a document and files what it finds as shared instead.\n"
        "people: []\n";
  } else {
    out += "people:\n";
    for (const auto& p : demoVocab.People) out += fmt::format("  - name: {}\n    tag: {}\n", p.Name, p.Tag);
  }
  out += '\n';
  out += structureBlock();
  out += '\n';
  out +=
      "# The controlled Finder-tag vocabulary. A tag outside it is a `tavro lint`\n"
      "# finding: an uncontrolled vocabulary makes saved searches unreliable.\n"
      "tags:\n";
  static const std::vector<std::string> none;
  appendTagList(out, "companies", demo ? demoVocab.Companies : none);
  appendTagList(out, "areas", demo ? demoVocab.Areas : none);
  appendTagList(out, "fiscal_years", demo ? demoVocab.FiscalYears : none);
  out +=
      "\n"
      "lint:\n"
      "  require_lifecycle_tag: false\n"
      "  single_active_per_doctype_per_person:\n"
      "    - passport\n"
      "    - drivers-license\n"
      "  forbid_passwords_in_filenames: true\n"
      "\n"
      "confidential:\n"
      "  # Gates `tavro resolve --for-send`: explicit confirmation, always audited.\n"
      "  require_confirmation_on_resolve_for_send: true\n"
      "  audit_log: vault.log\n";
  if (demo) {
    out +=
        "\n"
        "# Per-vault additions to the built-in doctype catalog. This one shows the\n"
        "# mechanism: a document kind Tavro does not ship, matched by its own keywords.\n"
        "doctypes:\n"
        "  - name: warranty-card\n"
        "    category: personal\n"
        "    match:\n"
        "      keywords:\n"
        "        - warranty card\n"
        "        - warranty period\n"
        "        - proof of purchase\n"
        "    extract:\n"
        "      purchase_date: "
        "'(?i)purchase\\s+date[:\\s]{1,4}([0-9]{1,2}[ /.\\-][A-Za-z0-9]{2,9}[ /.\\-][0-9]{2,4})'\n";
  }
  return out;
}

std::unique_ptr<Command> newInitCommand(Runtime& rt) {
  auto o = std::make_shared<initOptions>();
  auto cmd = std::make_unique<Command>(
      "init", "Create a vault",
      "init writes vault.yaml and the category folders it names. With --demo it also\n"
      "fills the vault with synthetic documents, sidecars and Finder tags, so that\n"
      "`tavro find` returns results and `tavro lint` is clean straight away.");
  cmd->args = ArgRule::None();
  auto& f = cmd->Flags();
  f.String(&o->root, "root", "", "vault root directory (default ~/Documents)");
  f.String(&o->name, "name", "",
           "human label for the vault, e.g. \"Personal & Family KYC\" (default: the root folder name)");
  f.Int(&o->fyStart, "fy-start", 1, "fiscal year start month, 1-12");
  f.Bool(&o->demo, "demo", false, "populate an explorable demo vault");
  f.Bool(&o->force, "force", false, "overwrite an existing vault.yaml");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>&) { return runInit(rt, *o); };
  return cmd;
}

}  // namespace tavro::cli
