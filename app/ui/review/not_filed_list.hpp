// The result summary's list of the documents a filing was given and left
// where they were: each one's name and tavro's reason, so a refusal is read
// on the page and not only in a passing alert. Hidden when there are none.
#pragma once

#include <QList>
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

  void setProposals(const QList<Proposal>& notFiled);

  MicroLabel* heading() const { return heading_; }
  WrapText* note() const { return note_; }
  // Per document: its name, then its reason.
  const QList<WrapText*>& names() const { return names_; }
  const QList<WrapText*>& reasons() const { return reasons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
  MicroLabel* heading_;
  WrapText* note_;
  QList<WrapText*> names_;
  QList<WrapText*> reasons_;
};

}  // namespace tavro::app
