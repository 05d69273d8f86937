// The vault page's blocks under test: the editor sections' fixture (a
// vault.yaml loaded into an editing state, a themed page) with a vault's
// facts answered in process by scripted tavro runs.
#pragma once

#include <memory>

#include <QJsonArray>
#include <QJsonObject>

#include "app/ui/editor/section_support.hpp"
#include "app/vaults/scripted_vaults.hpp"
#include "core/vaults/vault_facts.hpp"

namespace tavro::app::test {

class VaultPageTest : public SectionTest {
 protected:
  void TearDown() override {
    SectionTest::TearDown();
    facts_.reset();
  }

  // Facts for `path`, loaded through the scripted runs (good answers unless
  // the test changed `vaults_.answer`) until the load settles.
  VaultFacts& loadFacts(const QString& path = u"/tmp/My Vault"_s) {
    facts_ = std::make_unique<VaultFacts>(path, vaults_.factory());
    facts_->load(true);
    EXPECT_TRUE(waitUntil([this] { return facts_->settled(); }));
    return *facts_;
  }
  // Facts for `path` never asked.
  VaultFacts& unaskedFacts(const QString& path = u"/tmp/My Vault"_s) {
    facts_ = std::make_unique<VaultFacts>(path, vaults_.factory());
    return *facts_;
  }

  // Answers `question` with `output`; every other question as good().
  void answerWith(const QString& question, CommandOutput output) {
    vaults_.answer = [question, output](const QString& path, const QString& asked) {
      return std::optional(asked == question ? output : ScriptedVaults::good(path, asked));
    };
  }

  static CommandOutput doctorWith(const QList<std::pair<QString, QString>>& checks) {
    QJsonArray list;
    for (const auto& [name, status] : checks) {
      list.append(QJsonObject{{"name", name}, {"status", status}, {"detail", name + u" detail"_s}});
    }
    return ScriptedVaults::envelope(u"doctor"_s, {{"ok", true}, {"checks", list}});
  }
  static CommandOutput catalogWith(const QJsonArray& doctypes, const QJsonObject& counts) {
    return ScriptedVaults::envelope(u"doctypes"_s, {{"doctypes", doctypes}, {"counts", counts}});
  }

  ScriptedVaults vaults_;
  std::unique_ptr<VaultFacts> facts_;
};

}  // namespace tavro::app::test
