// The Triage screen over an app model with the in-process runner, in a
// themed page, with a recorded revealer; batch4 proposed, and a preview run
// answered with preview2.json (gamma to file as invoice, delta still
// skipped without a reason).
#pragma once

#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include "app/ui/review/review_fixture.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/review/doctype_picker.hpp"
#include "ui/review/triage_table.hpp"
#include "ui/review/triage_view.hpp"

namespace tavro::app::test {

class TriageTest : public ReviewTest {
 protected:
  TriageView* makeTriage(QSize size = {1000, 640}, bool dark = false,
                         TavroDensity density = TavroDensity::standard) {
    triage_ = new TriageView(model(), revealer_);
    page_ = std::make_unique<ReviewPage>(triage_, size, dark, density);
    settle();
    return triage_;
  }
  static void settle() {
    for (int n = 0; n < 3; ++n) QCoreApplication::processEvents();
  }
  TriageList* triageList() const { return triage_->table()->list(); }
  // Presses the row of proposal `index` at `x` (a share of the row's width).
  void pressRow(qint64 index, qreal x = 0.5) {
    const int position = triage_->rows().positionOf(index);
    ASSERT_GE(position, 0) << index;
    const QRect row = triageList()->rowRect(position);
    QTest::mouseClick(triageList()->viewport(), Qt::LeftButton, {},
                      QPoint(row.left() + int(row.width() * x), row.center().y()));
  }
  // Triggers the row menu's item named `text` on the row of `index`.
  void menuItem(qint64 index, const QString& text) {
    std::unique_ptr<QMenu> menu(triage_->rowMenu(index));
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions()) {
      if (action->text() == text) {
        action->trigger();
        return;
      }
    }
    FAIL() << "no item " << text.toStdString();
  }
  QStringList menuTexts(qint64 index) {
    std::unique_ptr<QMenu> menu(triage_->rowMenu(index));
    QStringList out;
    for (QAction* action : menu->actions()) out.append(action->text());
    return out;
  }
  QStringList choiceLabels() const {
    QStringList out;
    for (QWidget* segment : triage_->listChoice()->segments()) out.append(static_cast<QAbstractButton*>(segment)->text());
    return out;
  }
  // Types the assignment (the year only when given) and has the view
  // preview ticks 3 and 4, answered with `payload`.
  void previewBatch4(const IngestPayload& payload, const QString& year = QStringLiteral("2023")) {
    if (!model().batch()) {
      ASSERT_TRUE(propose(ingestFixture("batch4.json")));
    }
    triage_->toggle(3);
    triage_->toggle(4);
    triage_->picker()->field()->setText("invoice");
    triage_->yearField()->setText(year);
    triage_->previewButton()->click();
    const qsizetype i = next("proposeIngest");
    ASSERT_GE(i, 0);
    fake().answer(i, FakeModelCLI::envelope(payload, {"owner not found in people list"}));
    ASSERT_TRUE(waitUntil([&] { return !model().isBusy() && triage_->sheet() && triage_->sheet()->isVisible(); }));
    settle();
  }

  // preview2.json as tavro answers when no year was typed: gamma is filed
  // under the year its period states, delta under its file's.
  static IngestPayload yearsPreview() {
    IngestPayload payload = ingestFixture("preview2.json");
    Proposal& gamma = payload.proposals[0];
    gamma.dest = QStringLiteral("Finance/Invoices/2020/gamma.png");
    gamma.year = 2020;
    gamma.why.year = {QStringLiteral("2020"), QStringLiteral("document-text"),
                      QStringLiteral("year 2020: from the period the document states (\"Zeitraum 01.01.2020 - "
                                     "31.12.2020\"), which ends in 2020")};
    Proposal& delta = payload.proposals[1];
    delta.skip = false;
    delta.dest = QStringLiteral("Finance/Invoices/2021/delta.docx");
    delta.year = 2021;
    delta.why.year = {QStringLiteral("2021"), QStringLiteral("file-mtime"),
                      QStringLiteral("year 2021: a guess from the file's modification date (2021-07-09) -- no date "
                                     "was extracted from the document, so correct this if the document is older "
                                     "than the file")};
    return payload;
  }

  TriageView* triage_ = nullptr;
};

}  // namespace tavro::app::test
