// VaultFilePane: the side pane of one vault's page that lists the vault.yaml
// draft its tabs are editing, 440 px wide on `sunk`:
//
//   header   "<last two path components> · draft" (micro 8.5), the badge
//            "N lines changed" (mono 10 `ochre` on `ochreTint`, radius 4)
//            while lines are marked, then "Open" (accent link 11, disabled
//            without a draft) and "Hide" (ink3 link 11); padded 14 × 11
//   middle   the listing once there is a draft; else "vault.yaml could not
//            be read" with the load error, or "reading vault.yaml"
//   footer   how saving splices (sans 10.5 `ink3`), padded 14 × 10
//
// The listing is read-only and selectable: each line numbered in a gutter,
// marked "+" (`ochre`, semibold) and tinted `ochreTint` across the pane when
// the saved text does not account for it, comment lines in `ink3`, long
// lines wrapped. "Open" hands the draft's path to the platform services'
// openFile and waits for nothing. The pane keeps nothing of its own and follows the editing state.
//
//   auto* pane = new VaultFilePane(editor, services, [&] { showFile = false; }, page);
#pragma once

#include <functional>

#include <QTextEdit>
#include <QWidget>

#include "core/configedit/config_editor_state.hpp"
#include "ui/design/painted.hpp"

class QStackedWidget;

namespace tavro::app {

class MicroLabel;
class PlatformServices;
class ProblemBlock;
class StateHeading;
class TavroButton;
class WrapText;

struct LineCountBadgeLook {
  QString text;
};

class LineCountBadge : public Painted<LineCountBadge, LineCountBadgeLook> {
 public:
  static QSizeF measure(const LineCountBadgeLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const LineCountBadgeLook& look,
                    const TavroPalette& palette);
  static QString spoken(const LineCountBadgeLook& look) { return look.text; }

  explicit LineCountBadge(QWidget* parent = nullptr) : Painted({}, parent) {}
  void setText(const QString& text) { edit([&](LineCountBadgeLook& l) { l.text = text; }); }
};

class FileListing;

// The gutter beside the listing: numbers and change marks.
class ListingGutter : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNumberWidth = 36;
  static constexpr int kMarkWidth = 12;
  static constexpr int kThickness = kNumberWidth + kMarkWidth;

  explicit ListingGutter(FileListing* listing);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FileListing* listing_;
};

class FileListing : public QTextEdit {
  Q_OBJECT

 public:
  // One row as drawn: its line's number, whether it is marked, and where
  // its first text line sits in the viewport.
  struct Row {
    qsizetype index = 0;
    bool marked = false;
    bool problem = false;  // the line a failed check points at
    QRectF frame;     // the whole row, across the viewport
    qreal baseline = 0;
  };

  explicit FileListing(QWidget* parent = nullptr);

  // Shows `lines`, marking the indices in `changed` (ascending). Nothing is
  // rebuilt when they are what is shown; the scroll position stays.
  void setLines(const QStringList& lines, const QList<qsizetype>& changed);
  // Marks the line a failed check points at (red, "!"), and scrolls it into
  // view when it is a new one; none clears the mark.
  void setProblemLine(std::optional<qsizetype> index);
  const std::optional<qsizetype>& problemLine() const { return problem_; }

  const QStringList& lines() const { return lines_; }
  const QList<qsizetype>& marked() const { return changed_; }
  // The rows at least partly in view, top to bottom.
  QList<Row> visibleRows() const;
  ListingGutter* gutter() const { return gutter_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void rebuild();

  ListingGutter* gutter_;
  QStringList lines_;
  QList<qsizetype> changed_;
  std::optional<qsizetype> problem_;
  TavroPalette builtWith_;
};

class VaultFilePane : public QWidget {
  Q_OBJECT

 public:
  static constexpr int width = 440;

  VaultFilePane(ConfigEditorState& state, PlatformServices& services, std::function<void()> onHide,
                QWidget* parent = nullptr);

  MicroLabel* titleView() const { return title_; }
  LineCountBadge* badge() const { return badge_; }
  TavroButton* openButton() const { return open_; }
  TavroButton* hideButton() const { return hide_; }
  FileListing* listing() const { return listing_; }
  ProblemBlock* problem() const { return problem_; }
  StateHeading* reading() const { return reading_; }
  WrapText* footer() const { return footer_; }
  // The middle section on show: listing, problem or reading.
  QWidget* middle() const;

  // "Open".
  void openFile();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();

  ConfigEditorState& state_;
  PlatformServices& services_;
  std::function<void()> onHide_;
  MicroLabel* title_;
  LineCountBadge* badge_;
  TavroButton* open_;
  TavroButton* hide_;
  QStackedWidget* middle_;
  FileListing* listing_;
  QWidget* problemPage_;
  ProblemBlock* problem_;
  QWidget* readingPage_;
  StateHeading* reading_;
  WrapText* footer_;
};

}  // namespace tavro::app
