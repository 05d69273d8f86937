/*
 * Shows three texts in a column: where tavro's binary is, a version warning and a start-up
 * problem, each hidden while the model has nothing for it. The constructor, the model's
 * startupChanged and a theme change event all end in refresh, which reads the model and the theme
 * anew. The window wraps this view at a fixed size and adds a SceneStart, so showing the window
 * starts the model, whose signal then brings the view up to date.
 */
#include "ui/shell/settings_window_view.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "ui/design/chrome.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/root_theme.hpp"
#include "ui/design/theme.hpp"
#include "ui/shell/scene_start.hpp"
#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

namespace {

QLabel* wrappingLabel() {
  auto* label = new QLabel;
  label->setWordWrap(true);
  // Paths and failure texts may hold characters such as < and &; as plain text they are shown as
  // they stand, not read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

void paint(QLabel* label, const QColor& text, const QColor& fill = Qt::transparent) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Window, fill);
  label->setPalette(p);
  // The default fill has alpha 0, so the label draws no background; a visible tint switches it on.
  label->setAutoFillBackground(fill.alpha() != 0);
}

}  // namespace

SettingsWindowView::SettingsWindowView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), program_(wrappingLabel()), skew_(wrappingLabel()), problem_(wrappingLabel()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, WindowChrome::stripHeight, 22, 22);
  layout->setSpacing(10);
  layout->addWidget(program_);
  layout->addWidget(skew_);
  layout->addWidget(problem_);
  layout->addStretch(1);
  skew_->setContentsMargins(8, 7, 8, 7);
  connect(&model_, &AppModel::startupChanged, this, &SettingsWindowView::refresh);
  refresh();
}

// isHidden, unlike isVisible, does not depend on the window being on screen, so these three also
// work before the first show.
QString SettingsWindowView::programText() const { return program_->isHidden() ? QString() : program_->text(); }
QString SettingsWindowView::skewText() const { return skew_->isHidden() ? QString() : skew_->text(); }
QString SettingsWindowView::problemText() const { return problem_->isHidden() ? QString() : problem_->text(); }

bool SettingsWindowView::event(QEvent* event) {
  if (event->type() == Theme::changeEvent()) refresh();
  return QWidget::event(event);
}

void SettingsWindowView::refresh() {
  const TavroPalette theme = Theme::of(this);
  const auto& binary = model_.binary();
  program_->setText(binary ? binary->path + QStringLiteral(" · ") + ResolvedBinary::describedAs(binary->source)
                           : QString());
  // A hidden label takes no room in the layout, so an absent text leaves no gap.
  program_->setVisible(binary.has_value());
  program_->setFont(TavroFonts::monoFont(11));
  paint(program_, theme.ink2);

  const std::optional<QString> skew = model_.skew().message();
  skew_->setText(skew.value_or(QString()));
  skew_->setVisible(skew.has_value());
  skew_->setFont(TavroFonts::sansFont(12));
  paint(skew_, theme.ink2, theme.ochreTint);

  const auto& problem = model_.startupProblem();
  problem_->setText(problem.value_or(QString()));
  problem_->setVisible(problem.has_value());
  problem_->setFont(TavroFonts::sansFont(12));
  paint(problem_, theme.red);
}

SettingsWindow::SettingsWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme)
    : QWidget(nullptr), view_(new SettingsWindowView(model)) {
  setWindowTitle(texts::kSettingsWindowTitle);
  setFixedSize(860, 596);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  new RootTheme(this, prefs, scheme, Chrome::yes);
  // The window becomes its parent and owns it, so no pointer is kept.
  new SceneStart(this, model);
}

}  // namespace tavro::app
