// MachineSection: the last block of Settings › Classification, "…and about
// this computer": what tavro doctor, run with no vault behind it, says about
// the readers this computer can run. A ruled SettingsBlock holding
//
//   intro    sans 11 `ink2`, line spacing 2, at most 520 wide
//   list     a RuledList of one row per check: a 5-px dot (tint of the
//            status: `green` "ok", `red` "fail", else `ochre`) lowered 4,
//            the name (mono 11 `ink`, 120 wide) and the detail (sans 11
//            `ink2`, line spacing 4, wrapping), 11 apart, padded 13 at the
//            sides and 6, 9 or 14 above and below (by density); hover help:
//            the check's impact. Without checks one text (sans 11 `ink3`)
//            padded the same: the error, else "asking tavro doctor…"
//   closing  sans 10.5 `ink3`, line spacing 1.5, at most 520 wide
//
// It shows what it is given and changes nothing; rows are kept and updated
// in place.
#pragma once

#include <QList>
#include <optional>

#include "core/cli/doctor_payload.hpp"
#include "ui/design/settings_blocks.hpp"

namespace tavro::app {

class RuledList;
class StatusDot;
class WrapText;

class MachineSection : public SettingsBlock {
  Q_OBJECT

 public:
  static constexpr int kParagraphWidth = 520, kPadX = 13, kGap = 11, kNameWidth = 190;

  // The dot's colour for a doctor status.
  static Tint::Role tint(QStringView status);

  explicit MachineSection(QWidget* parent = nullptr);
  // The rows to list, and the machine doctor's error (shown only without rows).
  void setState(const QList<DoctorCheck>& checks, const std::optional<QString>& error);

  struct RowViews {
    QWidget* row;
    StatusDot* dot;
    WrapText* name;
    WrapText* detail;
  };
  // The rows shown, in order.
  QList<RowViews> rowViews() const;
  RuledList* listView() const { return list_; }
  // The text shown in place of the rows (hidden while there are rows).
  WrapText* messageView() const { return message_; }

 protected:
  bool event(QEvent* event) override;

 private:
  RowViews makeRow();
  void followDensity();

  RuledList* list_;
  QWidget* messageRow_;
  WrapText* message_;
  QList<RowViews> rows_;
};

}  // namespace tavro::app
