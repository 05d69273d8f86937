// The Classification tab's engine section. Like the sections below it
// (extraction_section.hpp), each part shows what it is given and reports
// presses through signals, updating its children in place.
//
//   EngineControls      a grid, 14 between columns and 12 between rows: the
//                       labels (sans 11.5 `ink2`, right-aligned in 110) of
//                       "Engine" beside the engine strip and "Min.
//                       confidence" beside the confidence control
//   MlxBox              EngineBox "MLX": the pinned model doctor names
//                       (read-only), a note, then "Pull model…" with "the
//                       weights are the missing piece", or the green "weights
//                       downloaded and verified — nothing to pull"
//   OllamaBox           EngineBox "Ollama": the model and endpoint fields and
//                       the loopback notice
//   TierOrderBlock      a ruled SettingsBlock "The order tavro will try":
//                       doctor's chain row word for word in a mono block, or,
//                       marked new with a note, one row per engine (a 5-px
//                       dot, the name in mono 11 62 wide, the badge sans 11
//                       `ink2`), 5 apart
//   ForcedEngineWarning a DeclinedNotice padded 13 trailing: the heading (sans
//                       12 semibold `ochre`), the explanation (sans 11 `ink2`,
//                       line spacing 2, ≤ 520 wide), then, 2 lower, "Download
//                       the weights…" (when offered) and "Re-check with tavro
//                       doctor", 9 apart
#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "core/classify/classification_tab.hpp"
#include "ui/classify/engine_box.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/settings_blocks.hpp"

namespace tavro::app {

class ConfidenceControl;
class EngineStrip;
class MonoBlock;
class StatusDot;
class TavroButton;
class WrapText;

class EngineControls : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLabelWidth = 110;

  explicit EngineControls(QWidget* parent = nullptr);

  EngineStrip* strip() const { return strip_; }
  ConfidenceControl* confidence() const { return confidence_; }
  // The label cell of a grid row.
  static WrapText* gridLabel(const QString& text);

 private:
  EngineStrip* strip_;
  ConfidenceControl* confidence_;
};

class MlxBox : public EngineBox {
  Q_OBJECT

 public:
  explicit MlxBox(QWidget* parent = nullptr);
  // The model doctor pins ("" when none), the weights line, and whether
  // "Pull model…" can be pressed now.
  void setState(const QString& pinnedModel, WeightsOffer offer, bool pullEnabled);

  EngineValueField* modelField() const { return model_; }
  QWidget* pullRow() const { return pullRow_; }
  TavroButton* pullButton() const { return pull_; }
  WrapText* missingView() const { return missing_; }
  WrapText* verifiedView() const { return verified_; }

 Q_SIGNALS:
  void pullPressed();

 private:
  EngineValueField* model_;
  QWidget* pullRow_;
  TavroButton* pull_;
  WrapText* missing_;
  WrapText* verified_;
};

class OllamaBox : public EngineBox {
  Q_OBJECT

 public:
  explicit OllamaBox(QWidget* parent = nullptr);
  // The draft's classify.model and classify.endpoint; a field whose text
  // differs only by surrounding spaces and tabs is left as typed.
  void setState(const std::optional<QString>& model, const std::optional<QString>& endpoint);

  EngineValueField* modelField() const { return model_; }
  EngineValueField* endpointField() const { return endpoint_; }

 Q_SIGNALS:
  // What the person typed, trimmed of spaces and tabs.
  void modelEdited(const QString& model);
  void endpointEdited(const QString& endpoint);

 private:
  EngineValueField* model_;
  EngineValueField* endpoint_;
};

class TierOrderBlock : public SettingsBlock {
  Q_OBJECT

 public:
  struct RowViews {
    StatusDot* dot;
    WrapText* engine;
    WrapText* badge;
  };

  explicit TierOrderBlock(QWidget* parent = nullptr);
  void setState(const TierOrder& order);

  MonoBlock* chainView() const { return chain_; }
  QWidget* rowsView() const { return rows_; }
  const QList<RowViews>& rowViews() const { return rowViews_; }

 private:
  MonoBlock* chain_;
  QWidget* rows_;
  QList<RowViews> rowViews_;
};

class ForcedEngineWarning : public DeclinedNotice {
  Q_OBJECT

 public:
  explicit ForcedEngineWarning(QWidget* parent = nullptr);
  // Hidden without a warning.
  void setState(const std::optional<ForcedWarning>& warning, bool downloadEnabled, bool recheckEnabled);

  WrapText* headingView() const { return heading_; }
  WrapText* explanationView() const { return explanation_; }
  TavroButton* downloadButton() const { return download_; }
  TavroButton* recheckButton() const { return recheck_; }

 Q_SIGNALS:
  void downloadPressed();
  void recheckPressed();

 private:
  WrapText* heading_;
  WrapText* explanation_;
  TavroButton* download_;
  TavroButton* recheck_;
};

}  // namespace tavro::app
