// The Lint screen under test: an app model over the in-process runner, the
// screen in a themed 1000 × 700 window beside a second page (another tab),
// and lint answers like the demo vault's.
#pragma once

#include <QApplication>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/shell/model_fixture.hpp"
#include "app/support/shots.hpp"
#include "app/ui/design/design_support.hpp"
#include "ui/vaults/lint_list.hpp"
#include "ui/vaults/lint_view.hpp"

namespace tavro::app::test {

using namespace Qt::StringLiterals;

inline LintFinding lintFinding(const QString& rule, const QString& severity, const QString& path,
                               const QString& message, bool fixable = false,
                               std::optional<LintRepair> repair = std::nullopt) {
  LintFinding f{.rule = rule, .severity = severity, .path = path, .message = message, .fixable = fixable,
                .repair = std::move(repair)};
  f.id = rule + QChar(0x1F) + path;
  return f;
}

inline LintPayload lintPayload(QList<LintFinding> findings) {
  LintPayload p;
  for (const LintFinding& f : findings) {
    p.counts[f.severity] += 1;
    p.fixable += f.fixable;
  }
  p.findings = std::move(findings);
  return p;
}

// The demo vault with the lab report in the wrong folder and a password in a
// file name, as `tavro lint` reports it.
inline const QString kLabReport = u"Legal/Jonah-Vesk/Lab-Report_Nina-Vesk_City-Clinic_2026.pdf"_s;
inline const QString kNotes = u"Legal/Jonah-Vesk/notes password.txt"_s;

inline LintFinding wrongFolder() {
  return lintFinding(u"wrong-folder"_s, u"warning"_s, kLabReport,
                     u"a lab-report belongs in Medical/Nina-Vesk for this owner and period, not Legal/Jonah-Vesk"_s,
                     true, LintRepair{u"Medical/Nina-Vesk/Lab-Report_Nina-Vesk_City-Clinic_2026.pdf"_s, {}});
}
inline QList<LintFinding> demoFindings() {
  return {wrongFolder(),
          lintFinding(u"name-grammar"_s, u"error"_s, kNotes,
                      u"filename does not match the vault grammar \"{DocType}_{Names}_{Identifier}[_{Year}]"
                      u"[_{Modifier}]\"; no sidecar supplies the missing facts, so --fix leaves it alone (rename it "
                      u"yourself, or re-ingest it)"_s),
          lintFinding(u"password-in-filename"_s, u"error"_s, kNotes,
                      u"filename contains a password-looking token \"password\"; a secret belongs in the Keychain, "
                      u"never in a filename (rename the file, then remove the secret from wherever it came from)"_s)};
}

class LintViewTest : public ModelTest {
 protected:
  void TearDown() override {
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A new screen in a new window, shown.
  LintView* show(bool dark = false, TavroDensity density = TavroDensity::standard) {
    window_.reset();
    window_ = std::make_unique<QWidget>();
    Theme::apply(window_.get(), dark ? TavroPalette::dark(TavroAccent::indigo, density)
                                     : TavroPalette::light(TavroAccent::indigo, density));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QStackedWidget;
    layout->addWidget(tabs_);
    view_ = new LintView(model());
    tabs_->addWidget(view_);
    other_ = new QWidget;
    tabs_->addWidget(other_);
    window_->resize(1000, 700);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    turns(2);
    return view_;
  }

  // A new model that has run nothing (the screen goes with the old one).
  void freshModel() {
    window_.reset();
    model_.reset();
    turns();
    auto cli = std::make_unique<FakeModelCLI>();
    fake_ = cli.get();
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
  }

  void leaveAndComeBack() {
    tabs_->setCurrentWidget(other_);
    turns(2);
    tabs_->setCurrentWidget(view_);
    turns(2);
  }

  // Answers the open `lint` call with `payload`, and lets the activity end.
  void answerLint(const LintPayload& payload) {
    const qsizetype i = next("lint");
    ASSERT_GE(i, 0);
    fake().answer(i, FakeModelCLI::envelope(payload, {}, payload.findings.isEmpty() ? u"ok"_s : u"findings"_s));
    waitUntil([&] { return !model().isBusy(); }, 60s);
  }

  LintList* list() const { return view_->list(); }
  // Clicks the header of `rule`.
  void clickHeader(const QString& rule) {
    const int row = view_->rows().headerRow(rule);
    ASSERT_GE(row, 0) << rule.toStdString();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualRect(view_->rows().index(row)).center());
    turns();
  }
  // The header rules in list order.
  QStringList headers() const {
    QStringList out;
    for (const RuleGroup& g : view_->rows().groups()) out.append(g.rule);
    return out;
  }
  QImage shot(const QString& name) {
    turns(2);
    return shoot(window_.get(), name);
  }

  std::unique_ptr<QWidget> window_;
  QStackedWidget* tabs_ = nullptr;
  LintView* view_ = nullptr;
  QWidget* other_ = nullptr;
};

}  // namespace tavro::app::test
