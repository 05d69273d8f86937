// The result summary's list of the documents a filing was given and did not
// move, grouped by what became of them (filed by another run, moved or
// deleted, left where they are), each group under a heading true of every
// document in it; per document its name and what became of it, so a
// refusal is read on the page and not only in a passing alert (up to
// kMostNamed a group). Hidden when there are none.
#pragma once

#include <QList>
#include <QSet>
#include <QWidget>

#include "core/cli/ingest_payload.hpp"

class QVBoxLayout;

namespace tavro::app {

class MicroLabel;
class WrapText;

class NotFiledList : public QWidget {
  Q_OBJECT

 public:
  explicit NotFiledList(QWidget* parent = nullptr);

  // `gone`: the sources no longer where they were.
  void setProposals(const QList<Proposal>& notFiled, const QSet<QString>& gone = {});

  // Per group: its heading and note.
  const QList<MicroLabel*>& headings() const { return headings_; }
  const QList<WrapText*>& notes() const { return notes_; }
  // Per document, group by group: its name, then what became of it.
  const QList<WrapText*>& names() const { return names_; }
  const QList<WrapText*>& reasons() const { return reasons_; }
  // A group names at most this many documents, then how many more it holds.
  static constexpr qsizetype kMostNamed = 100;
  const QList<WrapText*>& more() const { return more_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
  QList<QWidget*> made_;
  QList<MicroLabel*> headings_;
  QList<WrapText*> notes_;
  QList<WrapText*> names_;
  QList<WrapText*> reasons_;
  QList<WrapText*> more_;
};

}  // namespace tavro::app
