// A Vaults screen over an app model whose registry runs a fake tavro: a
// Python script that answers doctor, find, lint and doctypes for each vault
// path as the test describes it, and logs every run.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/theme.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app::test {

// How the fake answers for one vault path.
struct FakeVault {
  QString path;
  QString name;  // the name doctor reports
  // The vault.yaml the fake reports is written under the world's folder,
  // with a `name:` of its own when authored.
  bool authored = false;
  qint64 documents = 18;
  QStringList lint;  // one finding per severity listed
  qint64 doctypes = 14;
  QJsonObject counts{{"ok", 9}, {"warn", 1}};
  // Doctor fails the vault check with this detail.
  std::optional<QString> missing;
  // This command waits for VaultsWorld::release().
  std::optional<QString> waits;
  // Once VaultsWorld::vanish(path) ran, tavro finds no vault here, for this
  // reason.
  std::optional<QString> goneReason;
  // Doctor names a vault root made under the world's folder, and find counts
  // one more document for each file in its manifests folder.
  bool rooted = false;
};

// The fake's script: one JSON plan per path, read by the Python body.
inline QString fakeVaultsBody(const QJsonObject& plans) {
  return QStringLiteral(
             "PLANS = json.loads(r'''%1''')\n"
             "args = sys.argv[1:]\n"
             "path = ''\n"
             "if args[:1] == ['--vault']:\n"
             "    path, args = args[1], args[2:]\n"
             "cmd = args[0]\n"
             "plan = PLANS.get(path, {'missing': 'no vault.yaml found at ' + path})\n"
             "if 'gone' in plan and os.path.exists(plan['gone']):\n"
             "    plan = {'missing': plan['goneReason']}\n"
             "def out(payload, status='ok', code=0):\n"
             "    payload.update({'command': cmd, 'status': status, 'schema_version': 1})\n"
             "    print(json.dumps(payload))\n"
             "    sys.exit(code)\n"
             "if plan.get('waits') == cmd:\n"
             "    import time\n"
             "    while not os.path.exists(plan['gate']):\n"
             "        time.sleep(0.02)\n"
             "if 'missing' in plan:\n"
             "    out({'ok': False, 'checks': [{'name': 'vault', 'status': 'fail', 'detail': plan['missing']}],\n"
             "         'counts': {'ok': 0, 'warn': 0, 'fail': 1}}, 'error', 1)\n"
             "if cmd == 'doctor':\n"
             "    name = plan['name']\n"
             "    for line in open(plan['yaml'], encoding='utf-8'):\n"
             "        if line.startswith('name: '):\n"
             "            name = line[6:].strip()\n"
             "    checks = [{'name': 'vault', 'status': 'ok', 'detail': plan['yaml']}]\n"
             "    if 'root' in plan:\n"
             "        checks.append({'name': 'vault-root', 'status': 'ok', 'detail': plan['root']})\n"
             "    out({'ok': True, 'checks': checks, 'vault_name': name, 'counts': plan['counts']})\n"
             "if cmd == 'find':\n"
             "    filed = 0\n"
             "    if 'root' in plan and os.path.isdir(os.path.join(plan['root'], 'manifests')):\n"
             "        filed = len(os.listdir(os.path.join(plan['root'], 'manifests')))\n"
             "    out({'count': plan['documents'] + filed, 'results': []})\n"
             "if cmd == 'lint':\n"
             "    counts = {}\n"
             "    for s in plan['lint']:\n"
             "        counts[s] = counts.get(s, 0) + 1\n"
             "    out({'findings': [{'rule': 'naming', 'severity': s, 'path': 'a.pdf', 'message': 'm',\n"
             "                       'fixable': False} for s in plan['lint']], 'counts': counts})\n"
             "if cmd == 'doctypes':\n"
             "    out({'doctypes': [], 'counts': {'total': plan['doctypes']}})\n"
             "sys.exit(2)\n")
      .arg(QString::fromUtf8(QJsonDocument(plans).toJson(QJsonDocument::Compact)));
}

class VaultsWorld {
 public:
  // `vaults` in remembered order, newest first; the entry with the empty
  // path is answered by the one whose path is empty, if any.
  explicit VaultsWorld(const QList<FakeVault>& vaults, const QString& vaultPath = {})
      : tavro_(fakeVaultsBody(plans(vaults))), bin_("TAVRO_BIN", tavro_.program().toUtf8()) {
    QStringList remembered;
    for (const FakeVault& v : vaults) {
      if (!v.path.isEmpty()) remembered.append(v.path);
    }
    RecentVaults::save(prefs_, remembered);
    model_ = std::make_unique<AppModel>(prefs_, std::make_unique<FakeModelCLI>());
    if (!vaultPath.isEmpty()) {
      EXPECT_TRUE(prefs_.setText("vaultPath", vaultPath));
    }
  }
  ~VaultsWorld() {
    root_.reset();
    model_.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The screen in a themed window `width` × `height`, not yet shown.
  VaultsView& view(int width = 1100, int height = 800, const TavroPalette& palette = lightPalette()) {
    if (!root_) {
      root_ = std::make_unique<QWidget>();
      Theme::apply(root_.get(), palette);
      auto* column = new QVBoxLayout(root_.get());
      column->setContentsMargins(0, 0, 0, 0);
      view_ = new VaultsView(*model_, root_.get());
      column->addWidget(view_);
      root_->resize(width, height);
    }
    return *view_;
  }
  QWidget* window() const { return root_.get(); }
  AppModel& model() { return *model_; }
  VaultsRegistry& registry() { return model_->vaults(); }
  const FakeTavro& tavro() const { return tavro_; }
  Preferences& prefs() { return prefs_; }
  QString folder() const { return dir_.path(); }
  // tavro no longer finds the vault of `path` (see FakeVault::goneReason).
  void vanish(const QString& path) {
    QFile file(goneFlag(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The vault root the fake reports for `path` (FakeVault::rooted).
  QString rootOf(const QString& path) const { return roots_.value(path); }
  // The vault.yaml the fake reports for `path`.
  QString yamlOf(const QString& path) const { return yamls_.value(path); }
  // Lets the commands that wait answer.
  void release() {
    QFile file(gate());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  }

  bool settled() {
    for (const VaultFacts* f : registry().cards()) {
      if (!f->settled() || f->probing()) return false;
    }
    return !registry().cards().isEmpty();
  }
  // The card of `path`.
  VaultCard* card(const QString& path) const {
    for (VaultCard* c : view_->cards()) {
      if (c->facts() && c->facts()->path() == path) return c;
    }
    return nullptr;
  }

 private:
  QString gate() const { return dir_.filePath("go"); }
  QString goneFlag(const QString& path) const {
    return dir_.filePath(QStringLiteral("gone-") + QString::number(qHash(path), 16));
  }
  QJsonObject plans(const QList<FakeVault>& vaults) {
    QJsonObject out;
    for (const FakeVault& v : vaults) {
      QJsonObject plan;
      if (v.missing) {
        plan.insert("missing", *v.missing);
      } else {
        const QString yaml = QStringLiteral("%1/yaml-%2.yaml").arg(dir_.path()).arg(out.size());
        QFile file(yaml);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(v.authored ? "name: " + v.name.toUtf8() + "\nversion: 1\n" : QByteArray("version: 1\n"));
        plan = {{"yaml", yaml},
                {"name", v.name},
                {"documents", v.documents},
                {"lint", QJsonArray::fromStringList(v.lint)},
                {"doctypes", v.doctypes},
                {"counts", v.counts}};
      }
      if (v.rooted) {
        const QString root = QStringLiteral("%1/root-%2").arg(dir_.path()).arg(out.size());
        EXPECT_TRUE(QDir().mkpath(root));
        plan.insert("root", root);
        roots_.insert(v.path, root);
      }
      if (v.waits) {
        plan.insert("waits", *v.waits);
        plan.insert("gate", gate());
      }
      if (v.goneReason) {
        plan.insert("gone", goneFlag(v.path));
        plan.insert("goneReason", *v.goneReason);
      }
      if (plan.contains("yaml")) yamls_.insert(v.path, plan.value("yaml").toString());
      out.insert(v.path, plan);
    }
    return out;
  }

  QTemporaryDir dir_;
  QHash<QString, QString> yamls_;  // by path; filled before the fake is written
  QHash<QString, QString> roots_;  // likewise
  FakeTavro tavro_;
  ScopedEnv bin_;
  Preferences prefs_{dir_.filePath("app.conf")};
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<QWidget> root_;
  VaultsView* view_ = nullptr;
};

}  // namespace tavro::app::test
