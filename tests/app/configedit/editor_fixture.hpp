// A vault.yaml in a temporary folder, an editor loaded from it through a fake
// doctor, and a private TMPDIR in which the editor's check folders appear.
#pragma once

#include <chrono>
#include <memory>

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/core_support.hpp"
#include "app/support/fake_doctor.hpp"
#include "core/configedit/config_editor_state.hpp"

namespace tavro::app {

inline void PrintTo(const ConfigEditorState::Status& s, std::ostream* os) {
  static const char* const kinds[] = {"saved", "problem", "stale", "idle", "checking", "unsaved"};
  *os << kinds[int(s.kind)];
  if (!s.text.isEmpty()) {
    *os << '(';
    ::PrintTo(s.text, os);
    *os << ')';
  }
}

}  // namespace tavro::app

namespace tavro::app::test {

using namespace Qt::StringLiterals;
using Status = ConfigEditorState::Status;

inline const QString kVaultText =
    u"# Tavro vault configuration.\n"
    u"version: 1\n"
    u"\n"
    u"# A human label for this vault.\n"
    u"name: \"Home\"\n"
    u"\n"
    u"# The vault root, relative to this file.\n"
    u"vault_root: .\n"
    u"\n"
    u"doctypes:\n"
    u"  - name: warranty-card\n"
    u"    category: personal\n"_s;

class EditorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid() && temp_.isValid());
    ASSERT_TRUE(writeFile(kVaultText));
    editor_->setCheckDelay(std::chrono::milliseconds(20));
    QObject::connect(editor_.get(), &ConfigEditorState::statusChanged, editor_.get(),
                     [this] { statuses_.append(editor_->status()); });
  }

  void TearDown() override {
    // Every check folder is gone once the editor is and its runs have ended.
    editor_.reset();
    waitUntil([this] { return QDir(temp_.path()).isEmpty(); }, 60s);
    EXPECT_TRUE(QDir(temp_.path()).isEmpty())
        << QDir(temp_.path())
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
               .join(", ")
               .toStdString();
  }

  QString vaultFile() const { return dir_.filePath(u"vault.yaml"_s); }
  bool writeFile(const QString& text) const {
    QFile f(vaultFile());
    const QByteArray bytes = text.toUtf8();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  }
  QString fileText() const {
    QFile f(vaultFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // Loads the editor and waits for its draft; statuses are recorded from here.
  void load() {
    editor_->load(doctor_);
    ASSERT_TRUE(waitUntil([this] { return editor_->draft() || editor_->loadError(); }));
    ASSERT_TRUE(editor_->draft()) << editor_->loadError()->toStdString();
    statuses_.clear();
  }

  // An edit that replaces `from` with `to` in the draft's text.
  static ConfigEditorState::Transform replacing(const QString& from, const QString& to) {
    return [=](const ConfigDocument& d) {
      return std::optional(ConfigDocument(QString(d.text()).replace(from, to), d.path()));
    };
  }
  void edit(const QString& from, const QString& to) { editor_->mutate(replacing(from, to)); }

  // An AfterSave that counts its calls and finishes at once.
  static ConfigEditorState::AfterSave counting(int& calls) {
    return [&calls](const std::function<void()>& finished) {
      ++calls;
      finished();
    };
  }

  bool waitForCalls(int n, std::chrono::milliseconds limit = 10s) {
    return waitUntil([&] { return doctor_.calls().size() >= n; }, limit);
  }
  // Until no check is pending or running and no save works.
  bool waitForQuiet(std::chrono::milliseconds limit = 10s) {
    return waitUntil(
        [this] {
          return editor_->status().kind != Status::Kind::checking && !editor_->isWorking();
        },
        limit);
  }
  // Lets the event loop run for `span`, for things that must not happen.
  static void idle(std::chrono::milliseconds span) {
    waitUntil([] { return false; }, span);
  }

  QTemporaryDir dir_;
  QTemporaryDir temp_;
  ScopedEnv tmpdir_{"TMPDIR", temp_.path().toUtf8()};
  FakeDoctor doctor_{vaultFile(), u"Home"_s};
  std::unique_ptr<ConfigEditorState> editor_ = std::make_unique<ConfigEditorState>();
  QList<Status> statuses_;
};

}  // namespace tavro::app::test
