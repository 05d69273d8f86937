// The two sheets about an engine that cannot run yet (ClassifySheet frames).
//
// EnginePreconditionSheet (560 wide, 14 apart) explains why one engine is
// not ready: the title "<engine> is not ready on this computer", doctor's
// own lines for it (a ProblemBlock, when the row gave any), the numbered
// list of what the engine needs, then for an MLX engine whose weights are
// missing the download offer (what it fetches, the exact command line to
// copy, the licence note), and for Ollama how to start the daemon. Its
// buttons: "Download the weights…" (the main action, only with the offer;
// disabled while the app model runs any activity) and "Keep <engine>"
// (Escape and any other close). PreconditionContent in core decides what
// is shown.
//
// ModelPullResultSheet (560 wide, 13 apart) reports a finished model pull:
// its facts, the licence note as tavro printed it, and "Done" (Return),
// which runs `dismiss`, as does any other close.
//
// The Classification tab opens them and passes the actions (the download
// action there runs AppModel::pullModel with no model).
#pragma once

#include <QList>
#include <functional>
#include <optional>

#include "core/classify/classify_sheets.hpp"
#include "ui/classify/classify_sheet.hpp"

namespace tavro::app {

class AppModel;
class EnumeratedRow;
class FactRow;
class MonoBlock;
class ProblemBlock;
class SheetTitle;
class WellBlock;
class WrapText;

class EnginePreconditionSheet : public ClassifySheet {
  Q_OBJECT

 public:
  static constexpr int kWidth = 560;

  // `model` is read for its activity while the sheet lives; `currentEngine`
  // and `modelRepo` are what the vault draft names now.
  EnginePreconditionSheet(AppModel& model, const PendingEngine& request, std::optional<ClassifyEngine> currentEngine,
                          const std::optional<QString>& modelRepo, std::function<void()> onDownload,
                          std::function<void()> onKeep, QWidget* parent = nullptr);

  const PreconditionContent& content() const { return content_; }

  SheetTitle* titleView() const { return title_; }
  // None when doctor gave no lines.
  ProblemBlock* problemBlock() const { return problem_; }
  QList<EnumeratedRow*> needRows() const { return needs_; }
  // The download offer and its command line; none unless it is offered.
  WellBlock* downloadOffer() const { return offer_; }
  WrapText* commandView() const { return command_; }
  // How to start Ollama and its command lines; none for other engines.
  WellBlock* ollamaHowTo() const { return howTo_; }
  WrapText* ollamaCommandsView() const { return howToLines_; }
  TavroButton* downloadButton() const { return mainButton(); }
  TavroButton* keepButton() const { return dismissButton(); }

 private:
  void buildDownloadOffer();
  void buildOllamaHowTo();

  PreconditionContent content_;
  SheetTitle* title_;
  ProblemBlock* problem_ = nullptr;
  QList<EnumeratedRow*> needs_;
  WellBlock* offer_ = nullptr;
  WrapText* command_ = nullptr;
  WellBlock* howTo_ = nullptr;
  WrapText* howToLines_ = nullptr;
};

class ModelPullResultSheet : public ClassifySheet {
  Q_OBJECT

 public:
  static constexpr int kWidth = 560;

  ModelPullResultSheet(const ModelPullPayload& payload, std::function<void()> dismiss, QWidget* parent = nullptr);

  const PullResultContent& content() const { return content_; }
  SheetTitle* titleView() const { return title_; }
  QList<FactRow*> factRows() const { return facts_; }
  // The licence block and its note; none without a licence.
  QWidget* licenceBlock() const { return licence_; }
  MonoBlock* licenceView() const { return licenceText_; }
  TavroButton* doneButton() const { return mainButton(); }

 private:
  PullResultContent content_;
  SheetTitle* title_;
  QList<FactRow*> facts_;
  QWidget* licence_ = nullptr;
  MonoBlock* licenceText_ = nullptr;
};

}  // namespace tavro::app
