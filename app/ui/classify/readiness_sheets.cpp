/*
 * Builds two sheets from prepared content: one lists what a requested engine needs first, the
 * other reports the result of a model pull. Each constructor adds its parts to column() from top
 * to bottom, so the order of the calls is the order on screen, and optional parts are built only
 * when the content asks for them. The callbacks passed in go to setMain() and setDismiss(); no
 * code here starts a pull itself.
 */
#include "ui/classify/readiness_sheets.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;

namespace {

// Passes the column back through `layout`, so callers can fill it after placing the holder. The
// holder has no parent until the caller adds it to a layout.
QWidget* stack(int spacing, QVBoxLayout** layout) {
  auto* holder = new QWidget;
  *layout = new QVBoxLayout(holder);
  (*layout)->setContentsMargins(0, 0, 0, 0);
  (*layout)->setSpacing(spacing);
  return holder;
}

WrapText* prose(const QString& text, qreal size, Tint tint, qreal lineSpacing) {
  auto* view = new WrapText(text, TavroFonts::sansFont(size), tint);
  view->setLineSpacing(lineSpacing);
  return view;
}

WrapText* commands(const QString& text, qreal lineSpacing) {
  auto* view = new WrapText(text, TavroFonts::monoFont(10));
  view->setLineSpacing(lineSpacing);
  view->setSelectable(true);
  return view;
}

}  // namespace

// EnginePreconditionSheet

EnginePreconditionSheet::EnginePreconditionSheet(AppModel& model, const PendingEngine& request,
                                                 std::optional<ClassifyEngine> currentEngine,
                                                 const std::optional<QString>& modelRepo,
                                                 std::function<void()> onDownload, std::function<void()> onKeep,
                                                 QWidget* parent)
    : ClassifySheet(kWidth, 14, parent),
      content_(PreconditionContent::of(request, currentEngine, modelRepo)),
      title_(new SheetTitle(content_.title, texts::kPreconditionDetail.toString())) {
  setWindowTitle(content_.title);
  column()->addWidget(title_);
  if (content_.problemLabel) {
    problem_ = new ProblemBlock(*content_.problemLabel, content_.problemDetail);
    column()->addWidget(problem_);
  }

  QVBoxLayout* needs = nullptr;
  column()->addWidget(stack(6, &needs));
  needs->addWidget(new MicroLabel(content_.needsLabel, 8.5));
  // The index starts at 0 but the numbers shown start at 1: needs[0] becomes row 1.
  for (qsizetype i = 0; i < content_.needs.size(); ++i) {
    needs_.append(new EnumeratedRow(i + 1, content_.needs[i]));
    needs->addWidget(needs_.last());
  }

  // Both blocks append themselves to the column, so they have to be built before the buttons to
  // stand above them.
  if (content_.offersDownload) buildDownloadOffer();
  if (content_.ollamaHowTo) buildOllamaHowTo();

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(9);
  if (content_.offersDownload) {
    auto* download = new TavroButton(texts::kDownloadButton.toString(), TavroButton::Kind::primary);
    buttons->addWidget(download);
    setMain(download, std::move(onDownload));
    // One user-visible command at a time: no pull while another runs.
    const auto follow = [download, &model] { download->setEnabled(!model.activity()); };
    // The signal reports later changes only, so the button's first state is set by a direct call.
    follow();
    // With the button as context object, Qt drops the connection when the button is destroyed, so
    // the captured pointer is not used after that.
    connect(&model, &AppModel::activityChanged, download, follow);
  }
  auto* keep = new TavroButton(content_.keepText, TavroButton::Kind::secondary);
  buttons->addWidget(keep);
  buttons->addStretch(1);
  setDismiss(keep, std::move(onKeep));
  column()->addLayout(buttons);
}

void EnginePreconditionSheet::buildDownloadOffer() {
  offer_ = new WellBlock;
  offer_->addWidget(new MicroLabel(texts::kDownloadLabel.toString(), 8.5));
  offer_->addWidget(prose(texts::kDownloadText.toString(), 11, &TavroPalette::ink2, 2));
  command_ = commands(pullCommand(), 0);
  offer_->addWidget(command_);
  offer_->addWidget(prose(texts::kDownloadLicence.toString(), 10.5, &TavroPalette::ink3, 1.5));
  column()->addWidget(offer_);
}

// Reads content_.ollamaHowTo without a check of its own; the constructor calls this only when it
// holds a value.
void EnginePreconditionSheet::buildOllamaHowTo() {
  howTo_ = new WellBlock;
  howTo_->addWidget(new MicroLabel(texts::kOllamaLabel.toString(), 8.5));
  howTo_->addWidget(prose(texts::kOllamaText.toString(), 11, &TavroPalette::ink2, 2));
  // The lines share one text view: two commands become one string with a line break between them.
  howToLines_ = commands(content_.ollamaHowTo->join(u'\n'), 3);
  howTo_->addWidget(howToLines_);
  column()->addWidget(howTo_);
}

// ModelPullResultSheet

ModelPullResultSheet::ModelPullResultSheet(const ModelPullPayload& payload, std::function<void()> dismiss,
                                           QWidget* parent)
    : ClassifySheet(kWidth, 13, parent),
      content_(PullResultContent::of(payload)),
      title_(new SheetTitle(content_.title, content_.detail)) {
  setWindowTitle(content_.title);
  column()->addWidget(title_);

  QVBoxLayout* facts = nullptr;
  column()->addWidget(stack(5, &facts));
  for (const PullResultContent::Fact& fact : content_.facts) {
    facts_.append(new FactRow(fact.key, fact.value, false, false));
    facts->addWidget(facts_.last());
  }

  if (content_.licence) {
    QVBoxLayout* licence = nullptr;
    licence_ = stack(6, &licence);
    licence->addWidget(new MicroLabel(texts::kLicenceLabel.toString(), 8.5));
    licenceText_ = new MonoBlock(*content_.licence, 10, &TavroPalette::ink2);
    licence->addWidget(licenceText_);
    column()->addWidget(licence_);
  }

  auto* buttons = new QHBoxLayout;
  // The stretch comes first and pushes the button to the far end; in the other sheet it comes
  // last, after the buttons.
  buttons->addStretch(1);
  auto* done = new TavroButton(texts::kDone.toString(), TavroButton::Kind::primary);
  buttons->addWidget(done);
  column()->addLayout(buttons);
  // "Done" and every other way out end the same way.
  setMain(done, dismiss);
  // `dismiss` was copied for the button above, so it can be moved here; in the reverse order the
  // button could be left with an empty function. No separate dismiss button is passed, since
  // "Done" is already the main one.
  setDismiss(nullptr, std::move(dismiss));
}

}  // namespace tavro::app
