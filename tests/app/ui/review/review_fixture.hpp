// The Review screen over an app model with the in-process runner, in a
// themed page of a fixed size, with recorded dialogs and revealer.
#pragma once

#include <QApplication>
#include <QVBoxLayout>

#include "app/support/fake_dialogs.hpp"
#include "app/support/review_fixtures.hpp"
#include "app/ui/shell/shell_fixture.hpp"
#include "ui/design/theme.hpp"
#include "ui/review/ledger_view.hpp"
#include "ui/review/proposal_review_view.hpp"

namespace tavro::app::test {

// A theme root `size` big holding one view.
class ReviewPage : public QWidget {
 public:
  explicit ReviewPage(QWidget* view, QSize size = {1000, 640}, bool dark = false,
                      TavroDensity density = TavroDensity::standard) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    Theme::apply(this, dark ? TavroPalette::dark(TavroAccent::indigo, density)
                            : TavroPalette::light(TavroAccent::indigo, density));
    resize(size);
    show();
    QCoreApplication::processEvents();
  }
};

class ReviewTest : public ShellTest {
 protected:
  // The screen, in a page of `size`.
  ProposalReviewView* makeView(QSize size = {1000, 640}, bool dark = false,
                               TavroDensity density = TavroDensity::standard) {
    view_ = new ProposalReviewView(model(), dialogs_, revealer_);
    page_ = std::make_unique<ReviewPage>(view_, size, dark, density);
    return view_;
  }
  bool propose(const IngestPayload& payload, const QStringList& paths = {"/in/scan"}) {
    const bool done = proposeInto(model(), fake(), paths, payload);
    QCoreApplication::processEvents();
    return done;
  }
  // Proposes batch4, approves its ticks and answers the filing with
  // `payload` and `warnings`, then the dashboard refresh that follows it.
  void fileBatch4(const IngestPayload& payload, const QStringList& warnings = {}) {
    if (!model().batch()) {
      ASSERT_TRUE(propose(ingestFixture("batch4.json")));
    }
    model().approveSelected();
    const qsizetype i = next("fileProposals");
    ASSERT_GE(i, 0);
    fake().answer(i, FakeModelCLI::envelope(payload, warnings));
    qsizetype r = next("vaultIdentity");
    ASSERT_GE(r, 0);
    fake().answer(r, VaultIdentity{QStringLiteral("/v/vault.yaml"), QStringLiteral("V")});
    for (int n = 0; n < 2; ++n) {
      r = next("find");
      ASSERT_GE(r, 0);
      fake().answer(r, FakeModelCLI::counted(0));
    }
    r = next("lint");
    ASSERT_GE(r, 0);
    fake().answer(r, FakeModelCLI::envelope(LintPayload{}));
    ASSERT_TRUE(waitUntil([&] { return !model().isBusy() && model().lastIngestResult().has_value(); }));
    QCoreApplication::processEvents();
  }
  // February's and March's payslips (March named "_2" because February
  // holds the name), a download copy of February's and a statement filed
  // before.
  static IngestPayload payslipsWithCopies() {
    const QString folder = QStringLiteral("/v/My Vault/Income/Payslips/");
    const auto make = [](qint64 index, const QString& name, const QString& dest) {
      Proposal p;
      p.index = index;
      p.source = QStringLiteral("/in/scan/") + name;
      p.dest = dest;
      p.doctype = QStringLiteral("payslip");
      p.category = QStringLiteral("income");
      p.confidence = 0.92;
      p.classifier = QStringLiteral("rules");
      p.ocrEngine = QStringLiteral("text");
      return p;
    };
    IngestPayload payload;
    Proposal march = make(2, QStringLiteral("payslip-mar.pdf"), folder + QStringLiteral("payslip_2026_2.pdf"));
    march.why.destination = Reason{
        QStringLiteral("2"), QStringLiteral("vault"),
        QStringLiteral("\"payslip_2026.pdf\" is the conventional name, but it holds a different document "
                       "(payslip-feb.pdf, also in this batch), so this one is named with the modifier 2, the first "
                       "free one")};
    Proposal download = make(3, QStringLiteral("payslip-feb (1).pdf"), folder + QStringLiteral("payslip_2026.pdf"));
    download.skip = true;
    download.skipReason = QStringLiteral("the same content as payslip-feb.pdf, which this batch files at ") +
                          *download.dest;
    Proposal filed = make(4, QStringLiteral("statement-jan.pdf"),
                          QStringLiteral("/v/My Vault/Finance/Statements/statement_2026-01.pdf"));
    filed.doctype = QStringLiteral("statement");
    filed.skip = true;
    filed.skipReason = QStringLiteral("already filed: the same content is at ") + *filed.dest;
    payload.proposals = {make(1, QStringLiteral("payslip-feb.pdf"), folder + QStringLiteral("payslip_2026.pdf")),
                         march, download, filed};
    return payload;
  }
  // A filing of batch4's two ticked proposals that found both taken
  // meanwhile: one filed by another run, one moved away.
  static IngestPayload takenMeanwhile() {
    IngestPayload filing = ingestFixture("batch4.json");
    filing.proposals.resize(2);
    filing.selected = {1, 2};
    filing.executed = true;
    filing.proposals[0].skip = true;
    filing.proposals[0].skipReason = "already filed: the same content is at " + *filing.proposals[0].dest;
    filing.proposals[1].skip = true;
    filing.proposals[1].skipReason = kNoLongerThere.toString();
    return filing;
  }
  ReviewBatchView* batchView() const { return view_->batchView(); }
  LedgerList* list() const { return view_->batchView()->ledgerView()->list(); }
  // The centre of `cell` in the ledger line at `position`, in viewport coordinates.
  QPoint cellCentre(int position, LedgerCell cell) const {
    return ledger::cellRect(QRectF(list()->lineRect(position)), list()->metrics(), cell).center().toPoint();
  }

  FakeDialogs dialogs_;
  RecordingRevealer revealer_;
  ProposalReviewView* view_ = nullptr;
  std::unique_ptr<ReviewPage> page_;
};

}  // namespace tavro::app::test
