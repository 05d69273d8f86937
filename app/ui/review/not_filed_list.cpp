#include "ui/review/not_filed_list.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "core/review/proposal_detail.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/review_view_texts.hpp"

namespace tavro::app {

namespace texts = review_view_texts;

NotFiledList::NotFiledList(QWidget* parent)
    : QWidget(parent),
      column_(new QVBoxLayout(this)),
      heading_(new MicroLabel(texts::kNotFiled, 8.5, &TavroPalette::ochre)),
      note_(new WrapText(texts::kNotFiledNote, TavroFonts::sansFont(11), &TavroPalette::ink3)) {
  setObjectName(QStringLiteral("review-not-filed"));
  column_->setContentsMargins(18, 12, 18, 12);
  column_->setSpacing(3);
  column_->addWidget(heading_);
  column_->addWidget(note_);
  column_->addSpacing(4);
  setVisible(false);
}

void NotFiledList::setProposals(const QList<Proposal>& notFiled) {
  for (QList<WrapText*>* list : {&names_, &reasons_}) {
    for (WrapText* w : std::as_const(*list)) delete w;
    list->clear();
  }
  for (const Proposal& p : notFiled) {
    auto* name = new WrapText(p.sourceName(), TavroFonts::sansFont(12, QFont::Medium));
    auto* reason = new WrapText(review::inAppWords(p.skipReason.value_or(QString())), TavroFonts::sansFont(11),
                                 &TavroPalette::ink2);
    name->setSelectable(true);
    reason->setSelectable(true);
    reason->setLineSpacing(1.5);
    column_->addWidget(name);
    column_->addWidget(reason);
    names_.append(name);
    reasons_.append(reason);
  }
  setVisible(!notFiled.isEmpty());
}

// The rule that sets the block apart from the moves below it.
void NotFiledList::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), Theme::of(this).rule2);
}

}  // namespace tavro::app
