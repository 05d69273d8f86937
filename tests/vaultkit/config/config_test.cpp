#include "vaultkit/config/config.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/path.hpp"
#include "base/problem.hpp"
#include "support/support.hpp"

namespace tavro::config {
namespace {

using test::TempDir;
using test::WriteFile;

// Sets (or unsets) HOME for one test and puts the old value back.
class ScopedHome {
 public:
  explicit ScopedHome(const char* value) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (value) {
      ::setenv("HOME", value, 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~ScopedHome() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

std::string ErrOf(std::string_view yaml) {
  auto r = Parse(yaml);
  return r ? std::string("<ok>") : r.error().Message();
}

TEST(LoadFile, VersionOnlyGetsEveryDefault) {
  TempDir t;
  ScopedHome home(t.Path().c_str());
  const std::string file = t.Sub("vault/vault.yaml");
  WriteFile(file, "version: 1\n");
  auto c = LoadFile(file);
  ASSERT_TRUE(c) << c.error().Message();

  EXPECT_EQ(c->Path, file);
  EXPECT_EQ(c->Version, 1);
  EXPECT_EQ(c->VaultRoot, t.Sub("Documents"));
  EXPECT_EQ(c->Structure.size(), 11u);
  for (const std::string& key : DefaultCategories()) {
    const Category* cat = c->CategoryFor(key);
    ASSERT_NE(cat, nullptr) << key;
    EXPECT_EQ(cat->Shared, "_Shared") << key;
  }
  EXPECT_EQ(c->CategoryFor("utility")->Path, "Utilities");
  EXPECT_EQ(c->CategoryFor("utility")->Layout, "{Owner}/{FY}");
  EXPECT_EQ(c->CategoryFor("financial")->Layout, "{Owner}/{FY}");
  EXPECT_EQ(c->CategoryFor("company")->Layout, "{Owner}/{FY}");
  EXPECT_EQ(c->CategoryFor("vehicles")->Path, "Vehicles");
  EXPECT_EQ(c->CategoryFor("vehicles")->Layout, "{Owner}");
  EXPECT_EQ(c->CategoryFor("Utility"), nullptr);  // keys compare exactly
  EXPECT_EQ(c->FiscalYear.StartMonth, 1);
  EXPECT_EQ(c->FiscalYear.LabelFormat, "FY {yyyy1}");
  EXPECT_EQ(c->Filename.Pattern, "{DocType}_{Names}_{Identifier}[_{Year}][_{Modifier}]");
  EXPECT_EQ(c->Filename.WordSeparator, "-");
  EXPECT_EQ(c->Filename.FieldSep, "_");
  EXPECT_EQ(c->OwnerGroup.SeparatorFolder, "+");
  EXPECT_EQ(c->OwnerGroup.SeparatorFilename, "+");
  EXPECT_EQ(c->OwnerGroup.Order, "alphabetical");
  EXPECT_EQ(c->Tags.Lifecycle, DefaultLifecycleTags());
  EXPECT_EQ(c->OCR.VisionLanguages, std::vector<std::string>{"en-US"});
  EXPECT_EQ(c->OCR.Ollama.Enabled, "false");
  EXPECT_EQ(c->OCR.Ollama.Endpoint, kDefaultOllamaEndpoint);
  EXPECT_EQ(c->Classify.Engine, "apple");
  EXPECT_EQ(c->Classify.Endpoint, kDefaultOllamaEndpoint);
  EXPECT_EQ(c->Classify.MinConfidence, 0.5);
  EXPECT_EQ(c->Encrypted.PasswordStore, "keychain");
  EXPECT_FALSE(c->Encrypted.KeepEncrypted.has_value());
  EXPECT_TRUE(c->Confidence.ConfirmationRequired());
  EXPECT_EQ(c->AuditLogPath(), t.Sub("Documents/vault.log"));
  EXPECT_EQ(c->ManifestDir(), t.Sub("Documents/manifests"));
  EXPECT_EQ(c->StagingDir(), t.Sub("Documents/_To-Delete-After-Verification"));
  EXPECT_EQ(c->DisplayName(), "Documents");
  // The default endpoint passes the loopback rule it is checked by.
  EXPECT_TRUE(RequireLocalhost(kDefaultOllamaEndpoint));
}

TEST(Parse, DefaultsFillOnlyWhatIsEmpty) {
  auto c = Parse(
      "vault_root: /v\n"
      "name: '  Family Papers  '\n"
      "fiscal_year: {start_month: 4}\n"
      "people:\n  - name: Nina Vesk\n  - name: Jonah Vesk\n    tag: jv\n"
      "structure:\n  utility: {}\n  tax-docs:\n  my_stuff: {path: Mine, shared: Both, layout: '{FY}'}\n"
      "classify: {min_confidence: 0}\n"
      "ocr: {ollama: {enabled: true}}\n"
      "encrypted_docs: {keep_encrypted: false}\n"
      "confidential: {require_confirmation_on_resolve_for_send: false, audit_log: /var/log/v.log}\n"
      "doctypes:\n  - name: Bill\n    category: utility\n    match: {keywords: [kwh], patterns: ['\\d+']}\n"
      "    extract:\n      total: 'x'\n      account: 'y'\n");
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->Name, "Family Papers");
  EXPECT_EQ(c->DisplayName(), "Family Papers");
  EXPECT_EQ(c->FiscalYear.LabelFormat, "FY {yy1}-{yy2}");
  EXPECT_EQ(c->People[0].Tag, "nina-vesk");
  EXPECT_EQ(c->People[1].Tag, "jv");
  ASSERT_EQ(c->Structure.size(), 3u);  // no default category is added
  EXPECT_EQ(c->CategoryFor("utility")->Path, "Utility");
  EXPECT_EQ(c->CategoryFor("utility")->Layout, "{Owner}/{FY}");
  EXPECT_EQ(c->CategoryFor("utility")->Shared, "");
  EXPECT_EQ(c->CategoryFor("tax-docs")->Path, "Tax-Docs");
  EXPECT_EQ(c->CategoryFor("tax-docs")->Layout, "{Owner}");
  EXPECT_EQ(c->CategoryFor("my_stuff")->Path, "Mine");
  EXPECT_EQ(c->CategoryFor("my_stuff")->Shared, "Both");
  EXPECT_EQ(c->CategoryFor("my_stuff")->Layout, "{FY}");
  EXPECT_EQ(c->Classify.MinConfidence, 0.5);
  EXPECT_EQ(c->OCR.Ollama.Enabled, "true");
  EXPECT_EQ(c->Encrypted.KeepEncrypted, std::optional<bool>(false));
  EXPECT_FALSE(c->Confidence.ConfirmationRequired());
  EXPECT_EQ(c->AuditLogPath(), "/var/log/v.log");
  ASSERT_EQ(c->DocTypes.size(), 1u);
  EXPECT_EQ(c->DocTypes[0].Match.Keywords, std::vector<std::string>{"kwh"});
  EXPECT_EQ(c->DocTypes[0].Match.Patterns, std::vector<std::string>{"\\d+"});
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(c->DocTypes[0].Extract, (std::vector<P>{{"total", "x"}, {"account", "y"}}));
}

TEST(Parse, StrictDecodingFailures) {
  struct Case {
    const char* yaml;
    const char* want;
  } cases[] = {
      {"version: 1\nvaultroot: /x\n", "parse: yaml: line 2: unknown key \"vaultroot\""},
      {"classify:\n  engin: rules\n", "parse: yaml: line 2: unknown key \"classify.engin\""},
      {"structure:\n  bills:\n    paht: Bills\n", "parse: yaml: line 3: unknown key \"structure.bills.paht\""},
      {"people:\n  - name: A\n    tags: a\n", "parse: yaml: line 3: unknown key \"people[0].tags\""},
      {"doctypes:\n  - name: X\n    match: {keyword: [a]}\n",
       "parse: yaml: line 3: unknown key \"doctypes[0].match.keyword\""},
      {"fiscal_year:\n  start_month: abc\n",
       "parse: yaml: line 2: key \"fiscal_year.start_month\": want an integer, got \"abc\""},
      {"version: 1\nname: a\nversion: 1\n", "parse: yaml: line 3: duplicate key \"version\" (first at line 1)"},
      {"structure:\n  a: {}\n  a: {}\n", "parse: yaml: line 3: duplicate key \"a\" (first at line 2)"},
      {"", "parse: yaml: no document found (the text is empty)"},
      {"# nothing here\n", "parse: yaml: no document found (the text is empty)"},
      {"people: Ann\n", "parse: yaml: line 1: key \"people\": want a list, got \"Ann\""},
      {"version: 1\n  name: x\n", "parse: yaml: line 2: mapping values are not allowed in this context"},
      {"version: 1\nname: \"Family\nvault_root: .\nfiscal_year:\n  start_month: 4\n",
       "parse: yaml: line 2: while scanning a quoted scalar: found unexpected end of stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrOf(c.yaml), c.want) << c.yaml;
}

TEST(LoadFile, ErrorsNameTheFile) {
  TempDir t;
  const std::string file = t.Sub("vault.yaml");
  WriteFile(file, "version: 1\nvaultroot: /x\n");
  auto c = LoadFile(file);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Message(), file + ": parse: yaml: line 2: unknown key \"vaultroot\"");

  WriteFile(file, "");
  c = LoadFile(file);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Message(), file + ": parse: yaml: no document found (the text is empty)");

  WriteFile(file, "vault_root: /v\nfiscal_year: {start_month: 13}\n");
  c = LoadFile(file);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Message(), file + ": fiscal_year.start_month must be 1-12, got 13");

  c = LoadFile(t.Sub("missing.yaml"));
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().Message().find(t.Sub("missing.yaml")), std::string::npos);
  EXPECT_NE(c.error().Errno(), 0);
}

TEST(LoadFile, RelativeRootResolvesAgainstTheFileFolder) {
  TempDir t;
  const std::string dir = t.Sub("My Vault");
  const std::string file = dir + "/vault.yaml";
  for (const char* root : {".", "Files/..", "./", "Files/../Files/"}) {
    WriteFile(file, std::string("vault_root: '") + root + "'\n");
    auto c = LoadFile(file);
    ASSERT_TRUE(c) << root << ": " << c.error().Message();
    std::string want = std::string(root).starts_with("Files/../Files") ? dir + "/Files" : dir;
    EXPECT_EQ(c->VaultRoot, want) << root;
  }
  // A relative path to the file still gives an absolute root.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  auto rel = path::Rel(cwd, file);
  ASSERT_TRUE(rel);
  WriteFile(file, "vault_root: .\n");
  auto c = LoadFile(*rel);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->Path, *rel);
  EXPECT_EQ(c->VaultRoot, dir);
  EXPECT_EQ(c->DisplayName(), "My Vault");
  EXPECT_EQ(c->AuditLogPath(), dir + "/vault.log");
}

// The audit log is written only to a file beneath the vault root, reached
// without a link: any other place, however it is written, fails the load
// naming the key; an absolute path naming the root through a link to it is
// read beneath the root as loaded.
TEST(LoadFile, TheAuditLogLiesBeneathTheVaultRoot) {
  TempDir t;
  const std::string root = t.Sub("vault");
  WriteFile(root + "/vault.yaml", "");
  WriteFile(t.Sub("outside/x.log"), "");
  ASSERT_EQ(::symlink(root.c_str(), t.Sub("vlink").c_str()), 0);
  ASSERT_EQ(::symlink(t.Sub("outside").c_str(), (root + "/out").c_str()), 0);
  ASSERT_EQ(::symlink(t.Sub("outside/x.log").c_str(), (root + "/linked.log").c_str()), 0);
  const struct {
    std::string written, path;  // path: where it is read, "" when refused
    std::string says = "does not lie inside the vault";
  } cases[] = {
      {"vault.log", root + "/vault.log"},
      {"logs/deep/audit.jsonl", root + "/logs/deep/audit.jsonl"},
      {root + "/logs/a.log", root + "/logs/a.log"},
      {t.Sub("vlink/logs/a.log"), root + "/logs/a.log"},
      {"../outside/x.log", ""},
      {"logs/../../outside/x.log", ""},
      {t.Sub("outside/x.log"), ""},
      {".", ""},
      {root, ""},
      {"out/x.log", "", "leads through the link " + root + "/out"},
      {"linked.log", "", "leads through the link " + root + "/linked.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    WriteFile(root + "/vault.yaml", "vault_root: .\nconfidential:\n  audit_log: '" + c.written + "'\n");
    auto cfg = LoadFile(root + "/vault.yaml");
    if (!c.path.empty()) {
      ASSERT_TRUE(cfg) << cfg.error().Message();
      EXPECT_EQ(cfg->AuditLogPath(), c.path);
      continue;
    }
    ASSERT_FALSE(cfg);
    const std::string said = cfg.error().Message();
    EXPECT_NE(said.find("confidential.audit_log \"" + c.written + "\" " + c.says), std::string::npos) << said;
    EXPECT_NE(said.find("such as \"vault.log\""), std::string::npos) << said;
    const Problem* p = cfg.error().As<Problem>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Key, "confidential.audit_log");
    EXPECT_EQ(p->Line, 3);
  }
}

// The log is a file of its own: none that tavro keeps for another use
// (compared without regard to case, as a vault may lie on a file system
// that does not tell it), not the file vault.yaml was read from under
// another name, and no file there that holds no audit lines, as a document.
// A file there of audit lines, or none yet, is the log.
TEST(LoadFile, TheAuditLogIsAFileOfItsOwn) {
  TempDir t;
  const std::string root = t.Sub("vault");
  WriteFile(root + "/Legal/contract.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
  WriteFile(root + "/Legal/notes.txt", "Call the notary on Monday.\n");
  WriteFile(root + "/records/old.log", "damaged\n{\"time\":\"2026-01-01T00:00:00Z\",\"op\":\"tag\"}\n");
  WriteFile(root + "/records/empty.log", "");
  const struct {
    std::string written;
    std::string names;  // empty: taken as the log
  } cases[] = {
      {"vault.yaml", "the vault's configuration, vault.yaml"},
      {"Vault.YAML", "the vault's configuration, vault.yaml"},
      {"INDEX.md", "the vault's index, INDEX.md"},
      {"agents.md", "the vault's guide for agents, AGENTS.md"},
      {"manifests/audit.log", "a file in the vault's manifests folder"},
      {"_To-Delete-After-Verification/audit.log", "a file in the vault's staging folder"},
      {".tavro.lock", "one of the hidden files tavro keeps for itself"},
      {"Legal/.contract.pdf.meta.yaml", "a document's sidecar"},
      {"config.log", "the vault's configuration, " + root + "/vault.yaml"},
      {"Legal/contract.pdf", root + "/Legal/contract.pdf, a file that holds no audit lines"},
      {root + "/Legal/notes.txt", root + "/Legal/notes.txt, a file that holds no audit lines"},
      {"records/old.log", ""},
      {"records/empty.log", ""},
      {"Legal/not-yet.log", ""},
      {"INDEX.md.log", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    WriteFile(root + "/vault.yaml", "vault_root: .\nconfidential:\n  audit_log: '" + c.written + "'\n");
    ::unlink((root + "/config.log").c_str());
    ASSERT_EQ(::link((root + "/vault.yaml").c_str(), (root + "/config.log").c_str()), 0);
    auto cfg = LoadFile(root + "/vault.yaml");
    if (c.names.empty()) {
      EXPECT_TRUE(cfg) << cfg.error().Message();
      continue;
    }
    ASSERT_FALSE(cfg);
    const std::string said = cfg.error().Message();
    EXPECT_NE(said.find("confidential.audit_log \"" + c.written + "\" names " + c.names), std::string::npos) << said;
    EXPECT_NE(said.find("must be a file of its own; set it to a path of its own inside the vault, such as "
                        "\"vault.log\""),
              std::string::npos)
        << said;
    const Problem* p = cfg.error().As<Problem>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Key, "confidential.audit_log");
    EXPECT_EQ(p->Line, 3);
  }
}

TEST(Validate, EachRuleInOrder) {
  const std::string ok = "vault_root: /v\n";
  struct Case {
    std::string yaml;
    std::string want;
  } cases[] = {
      {"version: 2\nname: a/b\n", "vault.yaml version 2 is newer than this build supports (1); upgrade tavro"},
      {"name: a/b\nfiscal_year: {start_month: 13}\n",
       "name \"a/b\" may not contain a path separator; it is a label, never a folder name"},
      {"fiscal_year: {start_month: 13}\n", "fiscal_year.start_month must be 1-12, got 13"},
      {"fiscal_year: {start_month: -1}\n", "fiscal_year.start_month must be 1-12, got -1"},
      {"fiscal_year: {label_format: FY}\n", "fiscal_year.label_format \"FY\" contains no placeholder"},
      {"fiscal_year: {label_format: '{yyyy1}'}\n", "<ok>"},
      {"filename: {word_separator: _}\n", "filename.word_separator and filename.field_separator must differ"},
      {"filename: {pattern: '{Names}_{Year}'}\n", "filename.pattern must contain {DocType}"},
      {"people: [{tag: x}]\n", "people: entry with empty name"},
      {"people: [{name: Ann-Marie}, {name: Ann Marie}]\n",
       "people: \"Ann-Marie\" and \"Ann Marie\" share tag \"ann-marie\""},
      {"people: [{name: Ann, tag: ann}, {name: Anne, tag: ANN}]\n",
       "people: \"Ann\" and \"Anne\" share tag \"ANN\""},
      {"people: [{name: Ann}, {name: Bo}]\n", "<ok>"},
      {"structure: {a: {path: ../Outside}}\n", "structure.a.path \"../Outside\" must be a relative path inside the vault"},
      {"structure: {a: {path: /Users/x}}\n", "structure.a.path \"/Users/x\" must be a relative path inside the vault"},
      {"structure: {a: {path: a..b}}\n", "structure.a.path \"a..b\" must be a relative path inside the vault"},
      {"structure: {a: {path: Finance/Reports, layout: '{Owner}//{FY}/'}}\n", "<ok>"},
      {"structure: {a: {layout: '{owner}'}}\n",
       "structure.a.layout: unknown segment \"{owner}\" (want {Owner} or {FY})"},
      {"classify: {engine: auto}\n",
       "classify.engine \"auto\" no longer exists: use \"apple\" (Apple's on-device model, then rules -- what "
       "auto did), or \"mlx\", \"ollama\", or \"rules\" (rules only, no model)"},
      {"classify: {engine: Apple}\n", "classify.engine \"Apple\" must be one of apple, mlx, ollama, rules"},
      {"classify: {engine: rules, min_confidence: 1}\n", "<ok>"},
      {"classify: {min_confidence: 1.5}\n", "classify.min_confidence must be 0-1, got 1.5"},
      {"classify: {min_confidence: -0.25}\n", "classify.min_confidence must be 0-1, got -0.25"},
      {"classify: {min_confidence: .nan}\n", "classify.min_confidence must be 0-1, got NaN"},
      {"classify: {model: org/model, endpoint: 'http://10.0.0.1'}\nocr: {ollama: {endpoint: 'http://10.0.0.1'}}\n",
       "classify.model \"org/model\" looks like a Hugging Face repo path, not an Ollama model name: "
       "classify.model now configures the \"ollama\" engine only, and \"mlx\" is pinned to "
       "mlx-community/Qwen2.5-3B-Instruct-4bit with no key to change it. Remove classify.model, or set an "
       "Ollama model name such as \"qwen2.5:3b\""},
      {"classify: {endpoint: 'http://10.0.0.1:11434'}\nocr: {ollama: {endpoint: 'http://0.0.0.0'}}\n",
       "classify.endpoint: \"http://10.0.0.1:11434\" is not localhost; Tavro never sends document text off the "
       "machine"},
      {"ocr: {ollama: {endpoint: '0.0.0.0:11434', enabled: yes}}\n",
       "ocr.ollama.endpoint: \"0.0.0.0:11434\" is a bind address, not a destination; use "
       "http://127.0.0.1:11434 (or 127.0.0.1)"},
      {"ocr: {ollama: {enabled: yes}}\n", "ocr.ollama.enabled must be auto, true, false, got \"yes\""},
      {"ocr: {ollama: {enabled: auto}}\n", "<ok>"},
      {"doctypes: [{category: personal}]\n", "doctypes: entry with empty name"},
      {"doctypes: [{name: Bill}]\n", "doctypes.Bill: category is required"},
      {"doctypes: [{name: Bill, category: bills}]\n", "doctypes.Bill: category \"bills\" is not defined in structure"},
      {"doctypes: [{name: Bill, category: utility}]\n", "<ok>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrOf(ok + c.yaml), c.want) << c.yaml;

  // A Config built by hand can lack every category; loading never gets here.
  auto c = Parse(ok);
  ASSERT_TRUE(c);
  c->Structure.clear();
  auto st = c->Validate();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "structure: at least one category is required");
}

// A name makes its tag of ASCII letters. Where that tag is another person's
// but the one an earlier tavro made (dropping the letters outside ASCII) was
// not, the name keeps the earlier one: a vault that loaded then loads, and
// loading notes it. A name with no Latin form makes no tag, noted too; two
// such names share none.
TEST(Parse, PeopleTagsOfNamesBeyondASCII) {
  const struct {
    std::string people;
    std::vector<std::string> tags;
    std::vector<std::string> notices;  // code and key
    std::string error;
  } cases[] = {
      {"[{name: Zoë Smith}, {name: Zoe Smith}]", {"zo-smith", "zoe-smith"}, {"shared_tag people[0].tag"}},
      {"[{name: Zoe Smith}, {name: Zoë Smith}]", {"zoe-smith", "zo-smith"}, {"shared_tag people[1].tag"}},
      {"[{name: Zoë Smith}, {name: Ann, tag: Zoe-Smith}]", {"zo-smith", "Zoe-Smith"}, {"shared_tag people[0].tag"}},
      {"[{name: Zoë Smith}, {name: Bo}]", {"zoe-smith", "bo"}, {}},
      {"[{name: Zoë Smith}, {name: Zoé Smith}]", {}, {}, "people: \"Zoë Smith\" and \"Zoé Smith\" share tag \"zo-smith\""},
      {"[{name: Ann-Marie}, {name: Ann Marie}]", {}, {}, "people: \"Ann-Marie\" and \"Ann Marie\" share tag \"ann-marie\""},
      {"[{name: 王芳}, {name: 김민준}, {name: Bo}]", {"", "", "bo"}, {"no_tag people[0].tag", "no_tag people[1].tag"}},
      {"[{name: 王芳, tag: wang-fang}]", {"wang-fang"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.people);
    auto cfg = Parse("vault_root: /v\npeople: " + c.people + "\n");
    if (!c.error.empty()) {
      ASSERT_FALSE(cfg);
      EXPECT_EQ(cfg.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(cfg) << cfg.error().Message();
    std::vector<std::string> tags, notices;
    for (const auto& p : cfg->People) tags.push_back(p.Tag);
    for (const auto& n : cfg->Notices) notices.push_back(n.Detail.Code + " " + n.Detail.Key);
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(notices, c.notices);
  }

  auto cfg = Parse("vault_root: /v\npeople:\n  - name: Zoe Smith\n  - name: Zoë Smith\n  - name: 王芳\n");
  ASSERT_TRUE(cfg);
  ASSERT_EQ(cfg->Notices.size(), 2u);
  EXPECT_EQ(cfg->Notices[0].Message,
            "people[1]: the tag \"zoe-smith\" made of the name \"Zoë Smith\" would also be the tag of \"Zoe Smith\", so "
            "the person keeps the tag \"zo-smith\" an earlier tavro made of the name; to choose their tags, give each "
            "of them a tag in vault.yaml (tag:)");
  EXPECT_EQ(cfg->Notices[0].Detail.Line, 4);
  EXPECT_EQ(cfg->Notices[0].Detail.Value, "Zoë Smith");
  EXPECT_EQ(cfg->Notices[1].Message,
            "people[2]: the name \"王芳\" has no letters that can be written in Latin, so tavro makes no tag of it and "
            "the person's documents get no person tag; give the person a tag in vault.yaml (tag: with a-z, 0-9 and -)");
  EXPECT_EQ(cfg->Notices[1].Detail.Line, 5);
}

// Beside its sentence, every mistake says what kind it is, which key and
// line it stands on and the value written there: the fields a program
// reads, never the sentence.
TEST(Problem, EachMistakeNamesItsKindKeyAndLine) {
  struct Case {
    std::string yaml;
    std::string code, key;
    int line;
    std::string value;
  } cases[] = {
      {"version: 1\nvaultroot: /x\n", "unknown_key", "vaultroot", 2, ""},
      {"structure:\n  bills:\n    paht: Bills\n", "unknown_key", "structure.bills.paht", 3, ""},
      {"people:\n  - name: A\n    tags: a\n", "unknown_key", "people[0].tags", 3, ""},
      {"fiscal_year:\n  start_month: abc\n", "wrong_type", "fiscal_year.start_month", 2, ""},
      {"people: Ann\n", "wrong_type", "people", 1, ""},
      {"structure:\n  a: {}\n  a: {}\n", "duplicate_key", "structure.a", 3, ""},
      {"doctypes:\n  - name: A\n    category: personal\n    category: legal\n", "duplicate_key",
       "doctypes[0].category", 4, ""},
      {"version: 1\n  name: x\n", "syntax", "", 2, ""},
      // A quote left open is placed where it opened, not on the line where
      // the next quote closed it and the reading stopped.
      {"version: 1\nname: \"Anna's papers\npeople:\n  - name: Ann\n    tag: ann\ntags:\n  status: [\"active\"]\n",
       "syntax", "", 2, ""},
      {"version: 1\nname: 'Anna\nfiscal_year:\n  start_month: 4\nclassify: {engine: 'rules'}\n", "syntax", "", 2, ""},
      {"version: 1\nname: \"Anna's papers\nfiscal_year:\n  start_month: 4\n", "syntax", "", 2, ""},
      // A value quoted over two lines on purpose is no such mistake.
      {"name: \"Anna's\n  papers\"\nversion: 1\n  fiscal_year: 4\n", "syntax", "", 4, ""},
      {"", "empty", "", 0, ""},
      {"vault_root: /v\nversion: 2\n", "unsupported_version", "version", 2, "2"},
      {"vault_root: /v\nfiscal_year:\n  start_month: 13\n", "out_of_range", "fiscal_year.start_month", 3, "13"},
      {"vault_root: /v\npeople:\n  - name: Ann\n  - name: Bo\n    tag: ann\n", "duplicate_value", "people[1].tag",
       5, "ann"},
      {"vault_root: /v\nstructure:\n  a:\n    layout: '{owner}'\n", "invalid_value", "structure.a.layout", 4,
       "{owner}"},
      {"vault_root: /v\nclassify:\n  engine: auto\n", "invalid_value", "classify.engine", 3, "auto"},
      {"vault_root: /v\nclassify:\n  endpoint: 'http://10.0.0.1'\n", "not_loopback", "classify.endpoint", 3,
       "http://10.0.0.1"},
      {"vault_root: /v\nocr:\n  ollama:\n    enabled: yes\n", "invalid_value", "ocr.ollama.enabled", 4, "yes"},
      // A key left out is placed at the entry it belongs in.
      {"vault_root: /v\ndoctypes:\n  - name: Bill\n  - name: Tax\n    category: legal\n", "missing_value",
       "doctypes[0].category", 3, ""},
      {"vault_root: /v\ndoctypes:\n  - name: Bill\n    category: utility\n  - name: Tax\n    category: bills\n",
       "undefined_category", "doctypes[1].category", 6, "bills"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto r = Parse(c.yaml);
    ASSERT_FALSE(r);
    const Problem* p = r.error().As<Problem>();
    ASSERT_NE(p, nullptr) << r.error().Message();
    EXPECT_EQ(p->Code, c.code);
    EXPECT_EQ(p->Key, c.key);
    EXPECT_EQ(p->Line, c.line);
    EXPECT_EQ(p->Value, c.value);
    EXPECT_EQ(p->File, "");
  }

  // Read from a file, the problem names it, and the sentence stays as it was.
  TempDir t;
  const std::string file = t.Sub("vault.yaml");
  WriteFile(file, "vault_root: /v\nfiscal_year:\n  start_month: 13\n");
  auto c = LoadFile(file);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Message(), file + ": fiscal_year.start_month must be 1-12, got 13");
  const Problem* p = c.error().As<Problem>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->File, file);
  EXPECT_EQ(p->Line, 3);
  // A file that cannot be read is no mistake in what it holds.
  c = LoadFile(t.Sub("missing.yaml"));
  ASSERT_FALSE(c);
  ASSERT_NE(c.error().As<Problem>(), nullptr);
  EXPECT_EQ(c.error().As<Problem>()->Code, "unreadable");
  EXPECT_NE(c.error().Errno(), 0);
}

TEST(ValidateName, Rules) {
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"", "<ok>"},
      {std::string(80, 'a'), "<ok>"},
      {std::string(81, 'a'), "name is 81 characters; the maximum is 80"},
      {[] { std::string s; for (int i = 0; i < 80; ++i) s += "é"; return s; }(), "<ok>"},  // code points, not bytes
      {"a\\b", "name \"a\\\\b\" may not contain a path separator; it is a label, never a folder name"},
      {"Ann..s vault", "name \"Ann..s vault\" may not contain \"..\""},
      {"tab\there", "name contains a control character (U+0009); it must be a single line of plain text"},
      {"two\nlines", "name contains a control character (U+000A); it must be a single line of plain text"},
      {"del\x7f", "name contains a control character (U+007F); it must be a single line of plain text"},
      {"bad \xff byte", "<ok>"},
  };
  for (const auto& c : cases) {
    auto st = ValidateName(c.name);
    EXPECT_EQ(st ? std::string("<ok>") : st.error().Message(), c.want) << c.name;
  }
}

TEST(RequireLocalhost, HostForms) {
  const std::string notLocal = " is not localhost; Tavro never sends document text off the machine";
  struct Case {
    std::string endpoint;
    std::string want;
  } cases[] = {
      {"", "<ok>"},
      {"localhost", "<ok>"},
      {"http://LOCALHOST:11434", "<ok>"},
      {"127.0.0.1:11434/api", "<ok>"},
      {"https://[::1]:11434", "<ok>"},
      {"[::1]", "<ok>"},
      {"ftp://127.0.0.1?x=1", "<ok>"},
      {"http://localhost/a@b", "<ok>"},  // "@" in the path names no user
      {"::1", "\"::1\"" + notLocal},
      {"http://127.0.0.2:11434", "\"http://127.0.0.2:11434\"" + notLocal},
      {"localhost.localdomain", "\"localhost.localdomain\"" + notLocal},
      {"http://192.168.1.20:11434", "\"http://192.168.1.20:11434\"" + notLocal},
      {"0.0.0.0:11434",
       "\"0.0.0.0:11434\" is a bind address, not a destination; use http://127.0.0.1:11434 (or 127.0.0.1)"},
      {"http://user@localhost:8080", "\"http://user@localhost:8080\" carries user information; give a plain "
                                     "loopback address"},
      {"http://localhost:11434@example.com", "\"http://localhost:11434@example.com\" carries user information; "
                                             "give a plain loopback address"},
      {"http://example.com\\@localhost", "\"http://example.com\\\\@localhost\" contains a backslash; give a "
                                         "plain loopback address"},
  };
  for (const auto& c : cases) {
    auto st = RequireLocalhost(c.endpoint);
    EXPECT_EQ(st ? std::string("<ok>") : st.error().Message(), c.want) << c.endpoint;
  }
}

TEST(Find, SameVaultFromAnyStartAndNoneOutside) {
  TempDir t;
  const std::string vault = t.Sub("vault");
  const std::string file = vault + "/vault.yaml";
  WriteFile(file, "version: 1\n");
  WriteFile(vault + "/Financial/Ann/FY 2026/Statement.pdf", "pdf");
  // A folder named vault.yaml is not a vault file.
  WriteFile(vault + "/Financial/vault.yaml/keep", "");
  for (const std::string& start : {vault + "/Financial/Ann/FY 2026/Statement.pdf", vault + "/Financial/Ann",
                                   vault, vault + "/", file, vault + "/Financial/./Ann/../Ann"}) {
    auto got = Find(start);
    ASSERT_TRUE(got) << start << ": " << got.error().Message();
    EXPECT_EQ(*got, file) << start;
  }
  auto none = Find(t.Sub("elsewhere/deep"));
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(ErrNoVaultFound));
  EXPECT_EQ(none.error().Message(), "no vault.yaml found");
}

TEST(ExpandHome, OnlyTildeAndTildeSlash) {
  {
    ScopedHome home("/home/nina");
    struct Case {
      const char* in;
      const char* want;
    } cases[] = {{"~", "/home/nina"},     {"~/", "/home/nina"},        {"~/Documents", "/home/nina/Documents"},
                 {"~//a/./b/", "/home/nina/a/b"}, {"~nina/x", "~nina/x"}, {"/abs/~", "/abs/~"},
                 {"rel", "rel"},        {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(ExpandHome(c.in), c.want) << c.in;
  }
  ScopedHome none(nullptr);
  EXPECT_EQ(ExpandHome("~/Documents"), "~/Documents");
}

TEST(Accessors, TitleCasePersonDisplayNameSlug) {
  struct {
    const char* in;
    const char* want;
  } titles[] = {{"tax-docs", "Tax-Docs"}, {"tax_docs", "Tax_docs"}, {"my docs", "My Docs"},
                {"utility", "Utility"},   {"2nd-floor", "2nd-Floor"}, {"élan vital", "Élan Vital"},
                {"a.b/c", "A.B/C"},       {"caféau", "Caféau"},     {"", ""}};
  for (const auto& c : titles) EXPECT_EQ(TitleCaseKey(c.in), c.want) << c.in;

  auto c = Parse("vault_root: /Users/x/Vault\npeople:\n  - name: Nina Vesk\n  - name: Jonah\n    tag: jv\n");
  ASSERT_TRUE(c) << c.error().Message();
  for (const char* q : {"NINA-VESK", "nina vesk", "Nina Vesk"}) {
    auto p = c->FindPerson(q);
    ASSERT_TRUE(p) << q;
    EXPECT_EQ(p->Name, "Nina Vesk");
  }
  ASSERT_TRUE(c->FindPerson("JV"));
  EXPECT_EQ(c->FindPerson("JV")->Name, "Jonah");
  EXPECT_FALSE(c->FindPerson(" nina vesk"));  // no trimming
  EXPECT_FALSE(c->FindPerson("nobody"));
  EXPECT_EQ(c->DisplayName(), "Vault");

  Config bare;
  EXPECT_EQ(bare.DisplayName(), "vault");
  bare.VaultRoot = "/";
  EXPECT_EQ(bare.DisplayName(), "vault");

  EXPECT_EQ(Slug("---"), "");
  EXPECT_EQ(Slug("A--B"), "a-b");
  EXPECT_EQ(Slug("  Bank Statement (2026)!"), "bank-statement-2026");
}

}  // namespace
}  // namespace tavro::config
