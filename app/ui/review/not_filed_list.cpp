/*
 * Rebuilds a column of labels from the proposals that a filing did not file: fateGroups sorts them
 * into groups, and each group gives a heading, a note, its documents and, past a limit, a count of
 * the rest. One list holds the widgets made, so that the next call can delete them; the others
 * point to the same widgets by their part.
 */
#include "ui/review/not_filed_list.hpp"

#include <algorithm>

#include <QPainter>
#include <QVBoxLayout>

#include "core/review/result_summary.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/review_view_texts.hpp"

namespace tavro::app {

NotFiledList::NotFiledList(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("review-not-filed"));
  column_->setContentsMargins(18, 12, 18, 12);
  column_->setSpacing(3);
  setVisible(false);
}

void NotFiledList::setProposals(const QList<Proposal>& notFiled, const QSet<QString>& gone) {
  // Deleting a widget also takes it out of the layout. The lists would be left with dangling
  // pointers, so they are cleared before anything new is added.
  qDeleteAll(made_);
  made_.clear();
  headings_.clear();
  notes_.clear();
  names_.clear();
  reasons_.clear();
  more_.clear();
  const QList<review::FateGroup> groups = review::fateGroups(notFiled, gone);
  const auto add = [this](QWidget* w) {
    column_->addWidget(w);
    made_.append(w);
  };
  for (qsizetype g = 0; g < groups.size(); ++g) {
    const review::FateGroup& group = groups.at(g);
    if (g > 0) {
      auto* gap = new QWidget;
      gap->setFixedHeight(10);
      add(gap);
    }
    const bool filed = group.fate == review::Fate::filedElsewhere;
    headings_.append(new MicroLabel(group.heading, 8.5, Tint(filed ? &TavroPalette::green : &TavroPalette::ochre)));
    add(headings_.last());
    notes_.append(new WrapText(group.note, TavroFonts::sansFont(11), &TavroPalette::ink3));
    notes_.last()->setLineSpacing(1.5);
    add(notes_.last());
    auto* gap = new QWidget;
    gap->setFixedHeight(4);
    add(gap);
    // A group of thousands is named by its first ones: the rest wait in
    // Review or Triage, or are told by the count above.
    for (const review::FateGroup::Row& row : group.rows.first(std::min(group.rows.size(), kMostNamed))) {
      auto* name = new WrapText(row.name, TavroFonts::sansFont(12, QFont::Medium));
      auto* said = new WrapText(row.said, TavroFonts::sansFont(11), &TavroPalette::ink2);
      name->setSelectable(true);
      said->setSelectable(true);
      said->setLineSpacing(1.5);
      add(name);
      add(said);
      // Both lists grow together, so one index finds a document's name and its reason.
      names_.append(name);
      reasons_.append(said);
    }
    // Of 250 documents 100 are named and this line counts 150; at exactly 100 there is no line.
    // Smaller groups add nothing to more_, so it cannot be indexed by group.
    if (group.rows.size() > kMostNamed) {
      more_.append(new WrapText(review_view_texts::kAndMoreNotFiled.arg(group.rows.size() - kMostNamed),
                                TavroFonts::sansFont(11), &TavroPalette::ink3));
      add(more_.last());
    }
  }
  setVisible(!groups.isEmpty());
}

// The rule that sets the block apart from the moves below it.
void NotFiledList::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), Theme::of(this).rule2);
}

}  // namespace tavro::app
