// Small marks of state.
//
//   StatusDot           a filled circle `size` across, in `tint`
//   StatusLine          a 5-px dot and `text` (sans `size`), 6 apart, both in `tint`
//   ConfidenceBar       a 30 × 4 track (`rule2`) with a fill of 30 × the
//                       confidence clamped to 0…1 (NaN: 0), then `label` in
//                       mono 10 `ink2`, 6 apart. Fill: ≥ 0.85 `green`,
//                       ≥ 0.6 `accent`, > 0 `ochre`, else clear.
//   WarningTriangle     an upward triangle filling `size` × `size`
//   DisclosureTriangle  a triangle pointing right (collapsed) or down (expanded)
#pragma once

#include <QPolygonF>

#include "ui/design/painted.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

struct StatusDotLook {
  // Names a palette member, not a fixed colour, so the same look follows whichever palette it is
  // painted with.
  Tint tint = &TavroPalette::ink3;
  qreal size = 6;
};

// Its static paint() also draws the dot of StatusLine, so a change to the circle shows in both.
class StatusDot : public Painted<StatusDot, StatusDotLook> {
 public:
  // The mark asks for just its square; in a larger rect paint() centres it and does not stretch
  // it.
  static QSizeF measure(const StatusDotLook& look) { return {look.size, look.size}; }
  static void paint(QPainter& painter, const QRectF& rect, const StatusDotLook& look, const TavroPalette& palette);
  // Empty because a bare dot has no words; whoever shows it must put its meaning into text
  // elsewhere.
  static QString spoken(const StatusDotLook&) { return {}; }

  explicit StatusDot(const StatusDotLook& look = {}, QWidget* parent = nullptr);
  // Setters change the look inside edit() and do not write to it directly, here and in the other
  // marks.
  void setTint(Tint tint) { edit([&](StatusDotLook& l) { l.tint = tint; }); }
  void setSize(qreal size) { edit([&](StatusDotLook& l) { l.size = size; }); }
};

struct StatusLineLook {
  // One tint for dot and text, so the two cannot differ in colour.
  Tint tint = &TavroPalette::ink2;
  QString text;
  // Sets the text only; the dot stays 5 across at any size.
  qreal size = 11;
};

class StatusLine : public Painted<StatusLine, StatusLineLook> {
 public:
  // Width is 5 + 6 + the text's width, so a text 40 wide needs 51. An empty text still keeps the
  // gap.
  static QSizeF measure(const StatusLineLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const StatusLineLook& look, const TavroPalette& palette);
  static QString spoken(const StatusLineLook& look) { return look.text; }

  explicit StatusLine(const StatusLineLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}
  void setTint(Tint tint) { edit([&](StatusLineLook& l) { l.tint = tint; }); }
  void setText(const QString& text) { edit([&](StatusLineLook& l) { l.text = text; }); }
  void setSize(qreal size) { edit([&](StatusLineLook& l) { l.size = size; }); }
};

struct ConfidenceBarLook {
  // May lie outside 0…1 or be NaN; it is stored as given and limited only when fill() works out
  // the bar.
  double confidence = 0;
  // Independent of `confidence`: nothing here derives one from the other, so a caller that changes
  // the number must also set a matching label.
  QString label;
};

class ConfidenceBar : public Painted<ConfidenceBar, ConfidenceBarLook> {
 public:
  // What fill() decides for a confidence, kept apart from the drawing so it can be had without a
  // painter.
  struct Fill {
    QColor colour;  // transparent: clear
    // From 0 to 30, in the same units as the track.
    qreal width;
  };
  static Fill fill(double confidence, const TavroPalette& palette);
  // Depends on the label alone, so a new confidence never changes the size needed.
  static QSizeF measure(const ConfidenceBarLook& look);
  static void paint(QPainter& painter, const QRectF& rect, const ConfidenceBarLook& look, const TavroPalette& palette);
  // Only the label is spoken; a confidence without a label is silent.
  static QString spoken(const ConfidenceBarLook& look) { return look.label; }

  explicit ConfidenceBar(const ConfidenceBarLook& look = {}, QWidget* parent = nullptr) : Painted(look, parent) {}
  void setConfidence(double confidence) { edit([&](ConfidenceBarLook& l) { l.confidence = confidence; }); }
  void setLabel(const QString& label) { edit([&](ConfidenceBarLook& l) { l.label = label; }); }
};

struct WarningTriangleLook {
  qreal size = 12;
  Tint tint = &TavroPalette::ochre;
};

class WarningTriangle : public Painted<WarningTriangle, WarningTriangleLook> {
 public:
  // (size/2, 0), (size, size), (0, size).
  static QPolygonF corners(qreal size);
  // Equals the extent of corners(), whose points touch all four sides of the square.
  static QSizeF measure(const WarningTriangleLook& look) { return {look.size, look.size}; }
  static void paint(QPainter& painter, const QRectF& rect, const WarningTriangleLook& look, const TavroPalette& palette);
  static QString spoken(const WarningTriangleLook&) { return {}; }

  explicit WarningTriangle(const WarningTriangleLook& look = {}, QWidget* parent = nullptr);
  void setSize(qreal size) { edit([&](WarningTriangleLook& l) { l.size = size; }); }
  void setTint(Tint tint) { edit([&](WarningTriangleLook& l) { l.tint = tint; }); }
};

struct DisclosureTriangleLook {
  qreal size = 10;
  // Picks the direction in paint(); it holds state only, and the owner must show or hide what is
  // disclosed.
  bool expanded = false;
  Tint tint = &TavroPalette::ink3;
};

class DisclosureTriangle : public Painted<DisclosureTriangle, DisclosureTriangleLook> {
 public:
  // Collapsed (0.25s, 0), (0.25s, s), (0.85s, 0.5s); expanded (0, 0.25s),
  // (s, 0.25s), (0.5s, 0.85s).
  static QPolygonF corners(qreal size, bool expanded);
  // Ignores `expanded`, so toggling turns the triangle without moving its neighbours.
  static QSizeF measure(const DisclosureTriangleLook& look) { return {look.size, look.size}; }
  static void paint(QPainter& painter, const QRectF& rect, const DisclosureTriangleLook& look,
                    const TavroPalette& palette);
  static QString spoken(const DisclosureTriangleLook&) { return {}; }

  explicit DisclosureTriangle(const DisclosureTriangleLook& look = {}, QWidget* parent = nullptr);
  void setSize(qreal size) { edit([&](DisclosureTriangleLook& l) { l.size = size; }); }
  // Changes this mark's look alone; no signal is sent from here.
  void setExpanded(bool expanded) { edit([&](DisclosureTriangleLook& l) { l.expanded = expanded; }); }
  void setTint(Tint tint) { edit([&](DisclosureTriangleLook& l) { l.tint = tint; }); }
};

}  // namespace tavro::app
