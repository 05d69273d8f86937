// The editor's sections under test: a vault.yaml in a temporary folder, an
// editing state loaded from it through a fake doctor, a themed page to put
// widgets on, and helpers for pixels and key events.
#pragma once

#include <chrono>
#include <memory>

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/core_support.hpp"
#include "app/support/fake_doctor.hpp"
#include "app/support/shots.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/configedit/config_editor_state.hpp"

namespace tavro::app::test {

using namespace Qt::StringLiterals;

// The vault.yaml `tavro init` writes, cut to what the sections read.
inline const QString kInitVault =
    u"# Tavro vault configuration.\n"
    u"version: 1\n"
    u"\n"
    u"name: \"Home\"\n"
    u"vault_root: .\n"
    u"\n"
    u"# The people this vault files documents for.\n"
    u"people: []\n"
    u"\n"
    u"tags:\n"
    u"  companies: []\n"
    u"  areas: []\n"
    u"  fiscal_years: []\n"
    u"\n"
    u"lint:\n"
    u"  forbid_passwords_in_filenames: true\n"_s;

class SectionTest : public testing::Test {
 protected:
  void TearDown() override {
    root_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QString vaultFile() const { return dir_.filePath(u"vault.yaml"_s); }

  // Writes `text` as the vault's file and loads the editor from it; checks
  // wait `checkDelay` after the last edit.
  void load(const QString& text, std::chrono::milliseconds checkDelay = 20ms) {
    QFile f(vaultFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    editor_.setCheckDelay(checkDelay);
    editor_.load(doctor_);
    ASSERT_TRUE(waitUntil([this] { return editor_.draft() || editor_.loadError(); }));
    ASSERT_TRUE(editor_.draft()) << editor_.loadError()->toStdString();
  }

  QString draftText() const { return editor_.draft() ? editor_.draft()->text() : QString(); }

  // A themed, shown page `width` wide holding `content` at the top.
  template <class W>
  W* place(W* content, int width = 560, bool dark = false,
           TavroDensity density = TavroDensity::standard) {
    root_ = std::make_unique<QWidget>();
    Theme::apply(root_.get(), dark ? TavroPalette::dark(TavroAccent::indigo, density)
                                   : TavroPalette::light(TavroAccent::indigo, density));
    auto* column = new QVBoxLayout(root_.get());
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(content);
    column->addStretch(1);
    root_->resize(width, std::max(60, column->totalHeightForWidth(width)));
    root_->show();
    QApplication::setActiveWindow(root_.get());
    // Shown, the content may ask for more (rows learn their density when
    // they join the window).
    fit();
    return content;
  }
  // The page resized to what it holds now.
  void fit() {
    QCoreApplication::processEvents();
    root_->resize(root_->width(), std::max(60, root_->layout()->totalHeightForWidth(root_->width())));
    QCoreApplication::processEvents();
  }
  // The page fitted, and shot as `name`.
  QImage shootPage(const QString& name) {
    fit();
    return shoot(root_.get(), name);
  }

  QTemporaryDir dir_;
  QTemporaryDir temp_;
  ScopedEnv tmpdir_{"TMPDIR", temp_.path().toUtf8()};
  FakeDoctor doctor_{vaultFile(), u"Home"_s};
  ConfigEditorState editor_;
  std::unique_ptr<QWidget> root_;
};

// Lets the event loop run for `span`, for things that must not happen.
inline void idle(std::chrono::milliseconds span) {
  waitUntil([] { return false; }, span);
}

// Types `text` into `w` one key event per character.
inline void typeKeys(QWidget* w, const QString& text) {
  for (const QChar c : text) QTest::keyClick(w, c.toLatin1());
}

// Makes `w` believe the pointer entered or left it.
inline void hover(QWidget* w, bool inside) {
  if (inside) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent enter(at, w->mapTo(w->window(), at), w->mapToGlobal(at));
    QApplication::sendEvent(w, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
  }
}

}  // namespace tavro::app::test
