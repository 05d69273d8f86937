// The classification controls, driven as a person would: presses and drags
// on the track, the pointer over strip cells, typing into the chips' field
// and the value fields.
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/core_support.hpp"
#include "app/ui/design/design_support.hpp"
#include "ui/classify/confidence_track.hpp"
#include "ui/classify/engine_box.hpp"
#include "ui/classify/engine_strip.hpp"
#include "ui/classify/language_chips.hpp"
#include "ui/design/field.hpp"
#include "ui/design/labels.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::hex;
using test::near;
using test::waitUntil;

const QString kGreyed =
    u"A greyed engine is one tavro doctor reports as not ready and cannot be chosen. Point at it to see "
    u"what is missing."_s;

void enter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}

TEST(ConfidenceTrack, ReportsTheValueUnderThePointer) {
  ConfidenceTrack* track = nullptr;
  auto root = test::page(false, 300, [&](QVBoxLayout* column) {
    track = new ConfidenceTrack;
    column->addWidget(track);
  });
  EXPECT_EQ(track->size(), QSize(220, 14));
  QSignalSpy changed(track, &ConfidenceTrack::changed);
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(110, 7));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 0.5);
  // Every move of the drag reports, beyond either end too.
  QTest::mouseMove(track, QPoint(121, 7));
  QTest::mouseMove(track, QPoint(400, 3));
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(400, 3));
  ASSERT_EQ(changed.count(), 3);
  EXPECT_DOUBLE_EQ(changed.at(1).at(0).toDouble(), 0.55);
  EXPECT_DOUBLE_EQ(changed.at(2).at(0).toDouble(), 0.99);
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(0, 7));
  EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), 0.01);
  // The track never moves itself: it waits for the parent's value.
  EXPECT_EQ(track->value(), std::nullopt);

  EXPECT_EQ(track->accessibleName(), u"Minimum confidence"_s);
  EXPECT_EQ(track->toolTip(),
            u"Drag for the rough value; the \u2212 and + steps and the number beside them are exact."_s);
}

TEST(ConfidenceTrack, DrawsTheValueClampedToTheTrack) {
  const TavroPalette p = test::lightPalette();
  ConfidenceTrack* track = nullptr;
  auto root = test::page(false, 300, [&](QVBoxLayout* column) {
    track = new ConfidenceTrack;
    column->addWidget(track);
  });
  // No value: only the grey line, no fill and no knob.
  QImage image = track->grab().toImage();
  EXPECT_EQ(test::countNear(image, p.accent, {}, 40), 0);
  EXPECT_TRUE(near(image.pixelColor(110, 7), test::blend(p.rule2, p.paper)));

  track->setValue(0.55);
  image = track->grab().toImage();
  EXPECT_TRUE(near(image.pixelColor(60, 7), p.accent)) << hex(image.pixelColor(60, 7));
  EXPECT_TRUE(near(image.pixelColor(121, 7), p.paper)) << "knob centre " << hex(image.pixelColor(121, 7));
  EXPECT_FALSE(near(image.pixelColor(180, 7), p.accent, 40));

  // A hand-edited 1.7 or -3 stays on the track, its knob whole.
  const auto knob = ConfidenceTrack::shape(1.7);
  ASSERT_TRUE(knob);
  EXPECT_EQ(knob->fill, 220);
  EXPECT_EQ(knob->knob, QRectF(206, 0, 14, 14));
  EXPECT_EQ(ConfidenceTrack::shape(-3)->fill, 0);
  EXPECT_EQ(ConfidenceTrack::shape(-3)->knob.left(), 0);
  // In the middle the knob is centred on the fill's end.
  EXPECT_EQ(ConfidenceTrack::shape(0.5)->knob.center().x(), 110);
  EXPECT_EQ(ConfidenceTrack::shape(std::nan("")), std::nullopt);
}

struct StripFixture {
  // A window showing a strip of options().
  std::unique_ptr<QWidget> page(EngineStrip*& strip) {
    return test::page(false, 560, [&](QVBoxLayout* column) {
      strip = new EngineStrip(options());
      column->addWidget(strip);
    });
  }
  QList<EngineStrip::Option> options(bool refuseApple = false) {
    auto pick = [this](const QString& id) { return [this, id] { chosen.append(id); }; };
    return {{u"apple"_s, u"apple"_s, true, refuseApple ? std::optional(u"no model here"_s) : std::nullopt,
             u"Apple"_s, pick(u"apple"_s)},
            {u"mlx"_s, u"mlx"_s, false, u"weights are not downloaded"_s, u"MLX hint"_s, pick(u"mlx"_s)},
            {u"ollama"_s, u"ollama"_s, false, std::nullopt, u"Ollama hint"_s, pick(u"ollama"_s)},
            {u"rules"_s, u"rules"_s, false, std::nullopt, std::nullopt, pick(u"rules"_s)}};
  }
  QStringList chosen;
};

// A refused engine is unavailable to a click, the keyboard and a screen
// reader alike, and says why; the strip is a radio group whose chosen
// engine is checked.
TEST(EngineStrip, RefusedCellsAreDisabledAndSayWhy) {
  const TavroPalette p = test::lightPalette();
  StripFixture f;
  EngineStrip* strip = nullptr;
  auto root = f.page(strip);
  const QList<QAbstractButton*> cells = strip->cells();
  ASSERT_EQ(cells.size(), 4);
  QTest::mouseClick(cells[1], Qt::LeftButton);
  EXPECT_TRUE(f.chosen.isEmpty());
  EXPECT_FALSE(cells[1]->isEnabled());
  QTest::mouseClick(cells[2], Qt::LeftButton);
  EXPECT_EQ(f.chosen, QStringList{u"ollama"_s});
  // Tooltips: the refusal rather than the hint; the hint; else the label.
  EXPECT_EQ(cells[1]->toolTip(), u"weights are not downloaded"_s);
  EXPECT_EQ(cells[2]->toolTip(), u"Ollama hint"_s);
  EXPECT_EQ(cells[3]->toolTip(), u"rules"_s);
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(strip->rowView());
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), u"Engine"_s);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(cells[i]);
    EXPECT_EQ(cell->role(), QAccessible::RadioButton);
    EXPECT_EQ(cell->text(QAccessible::Name), f.options()[i].label);
    EXPECT_EQ(cell->text(QAccessible::Description), cells[i]->toolTip());
    EXPECT_EQ(cell->state().checked, i == 0);
    EXPECT_EQ(cell->state().disabled, i == 1);
    EXPECT_EQ(cell->actionInterface()->actionNames().isEmpty(), i == 1);
    EXPECT_GE(group->indexOfChild(cell), 0);
  }
  // Its refusal shows when the pointer comes over it all the same.
  QTest::mouseMove(cells[1], QPoint(3, 3));
  EXPECT_TRUE(waitUntil([&] { return strip->hovered() == u"mlx"_s; }, 2s));
  EXPECT_EQ(strip->footnoteView()->text(), u"mlx \u2014 weights are not downloaded"_s);

  // Fills: selected accent, refused sunk, others clear.
  const QImage image = strip->rowView()->grab().toImage();
  const auto fillOf = [&](int i) { return image.pixelColor(cells[i]->geometry().left() + 3, 3); };
  EXPECT_TRUE(near(fillOf(0), p.accent)) << hex(fillOf(0));
  EXPECT_TRUE(near(fillOf(1), p.sunk)) << hex(fillOf(1));
  EXPECT_TRUE(near(fillOf(2), p.paper)) << hex(fillOf(2));
  // The row keeps its natural size; the strip is wider.
  EXPECT_EQ(strip->rowView()->size(), strip->rowView()->sizeHint());

  // A cell both selected and refused is drawn selected and ignores the press.
  strip->setOptions(f.options(true));
  EXPECT_FALSE(strip->cells()[0]->isEnabled());
  EXPECT_TRUE(strip->cells()[0]->isChecked());
  QTest::mouseClick(strip->cells()[0], Qt::LeftButton);
  EXPECT_EQ(f.chosen, QStringList{u"ollama"_s});
  EXPECT_TRUE(near(strip->rowView()->grab().toImage().pixelColor(3, 3), p.accent));
  EXPECT_EQ(strip->cells()[0]->toolTip(), u"no model here"_s);
}

TEST(EngineStrip, FootnoteFollowsThePointer) {
  StripFixture f;
  EngineStrip* strip = nullptr;
  auto root = f.page(strip);
  const QList<QAbstractButton*> cells = strip->cells();
  WrapText* note = strip->footnoteView();
  const TavroPalette p = test::lightPalette();
  // Something is refused: the general note in ink3.
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), kGreyed);
  EXPECT_EQ(note->shownColour(), p.ink3);

  enter(cells[1]);
  EXPECT_EQ(strip->hovered(), u"mlx"_s);
  EXPECT_EQ(note->text(), u"mlx \u2014 weights are not downloaded"_s);
  EXPECT_EQ(note->shownColour(), p.ochre);
  // Straight into the next cell: its enter may come before the old leave.
  enter(cells[2]);
  leave(cells[1]);
  EXPECT_EQ(strip->hovered(), u"ollama"_s);
  EXPECT_EQ(note->text(), kGreyed);
  EXPECT_EQ(note->shownColour(), p.ink3);
  leave(cells[2]);
  EXPECT_EQ(strip->hovered(), std::nullopt);
  // The footnote wraps within 480 and keeps every line.
  EXPECT_LE(note->sizeHint().width(), 480);
  EXPECT_EQ(note->height(), note->heightForWidth(note->width()));

  // No refusals: no footnote, hovered or not.
  QList<EngineStrip::Option> plain = f.options();
  plain[1].refusal.reset();
  strip->setOptions(plain);
  EXPECT_FALSE(note->isVisible());
  enter(strip->cells()[1]);
  EXPECT_FALSE(note->isVisible());
}

TEST(EngineStrip, AChoiceMayHandTheStripNewOptionsFromItsPress) {
  EngineStrip* strip = nullptr;
  QList<EngineStrip::Option> options;
  auto root = test::page(false, 560, [&](QVBoxLayout* column) {
    strip = new EngineStrip;
    column->addWidget(strip);
  });
  int presses = 0;
  // The parent redraws the strip at once with the chosen cell selected.
  options = {{u"apple"_s, u"apple"_s, false, {}, {}, {}}, {u"rules"_s, u"rules"_s, false, {}, {}, {}}};
  options[1].choose = [&] {
    ++presses;
    QList<EngineStrip::Option> next = options;
    next[1].selected = true;
    next.removeFirst();
    strip->setOptions(next);
  };
  strip->setOptions(options);
  QTest::mouseClick(strip->cells()[1], Qt::LeftButton);
  EXPECT_EQ(presses, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(strip->cells().size(), 1);
  EXPECT_TRUE(strip->options()[0].selected);
}

TEST(LanguageChips, AddsRemovesAndKeepsItsField) {
  LanguageChips* chips = nullptr;
  auto root = test::page(false, 400, [&](QVBoxLayout* column) {
    chips = new LanguageChips({u"en"_s});
    column->addWidget(chips);
  });
  // The parent echoes every change, as the draft would.
  QList<QStringList> reported;
  QObject::connect(chips, &LanguageChips::changed, [&](const QStringList& values) {
    reported.append(values);
    chips->setValues(values);
  });
  TavroField* field = chips->entryField();
  EXPECT_EQ(field->placeholderText(), u"+ add"_s);
  // To a screen reader the field says what it is for, not its placeholder.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
            u"Add a language scans are read in"_s);
  EXPECT_EQ(field->width(), 92);
  QApplication::setActiveWindow(root.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  field->setFocus();
  // (A Tab key would move the focus on: the tab comes pasted.)
  field->insert(u" de\t"_s);
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported[0], (QStringList{u"en"_s, u"de"_s}));
  EXPECT_EQ(field->text(), u""_s);

  // Listed already: nothing, and the text stays for correction.
  QTest::keyClicks(field, u"de"_s);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(reported.size(), 1);
  EXPECT_EQ(field->text(), u"de"_s);
  // Another letter case is another tag.
  field->setText(u"De"_s);
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(reported.size(), 2);
  EXPECT_EQ(reported[1], (QStringList{u"en"_s, u"de"_s, u"De"_s}));

  // Chips come and go around the one field: text, focus and caret survive.
  QTest::keyClicks(field, u"fr"_s);
  field->setCursorPosition(1);
  chips->setValues({u"de"_s, u"en"_s, u"de"_s, u"fr"_s});
  chips->setValues({u"de"_s, u"en"_s, u"de"_s});
  QCoreApplication::processEvents();
  EXPECT_EQ(chips->entryField(), field);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->text(), u"fr"_s);
  EXPECT_EQ(field->cursorPosition(), 1);
  ASSERT_EQ(chips->chips().size(), 3);
  // The field stays last.
  EXPECT_EQ(chips->layout()->indexOf(field), 3);
  EXPECT_GT(field->geometry().left(), chips->chips()[2]->geometry().right());

  // Pressing "de" removes every "de".
  QTest::mouseClick(chips->chips()[0], Qt::LeftButton);
  ASSERT_EQ(reported.size(), 3);
  EXPECT_EQ(reported[2], QStringList{u"en"_s});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(chips->chips().size(), 1);
  EXPECT_EQ(chips->chips()[0]->text(), u"en"_s);
  // Each chip is named for what pressing it does.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(chips->chips()[0])->text(QAccessible::Name), u"Remove en"_s);
}

TEST(EngineValueField, EditableAndReadOnly) {
  EngineValueField* model = nullptr;
  EngineValueField* pinned = nullptr;
  EngineValueField* empty = nullptr;
  auto root = test::page(false, 560, [&](QVBoxLayout* column) {
    auto* grid = new EngineFieldGrid;
    model = new EngineValueField({}, true, u"unset \u2014 tavro uses its pinned default"_s, u"The model's name"_s);
    pinned = new EngineValueField(u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s, false, u"never shown"_s, {});
    empty = new EngineValueField({}, false, u"never shown either"_s, {});
    grid->addRow(u"Model"_s, model);
    grid->addRow(u"Pinned"_s, pinned);
    grid->addRow(u"Empty"_s, empty);
    column->addWidget(grid);
  });
  const TavroPalette p = test::lightPalette();
  // The parent echoes every keystroke back as it stored it.
  QStringList edits;
  QObject::connect(model, &EngineValueField::edited, [&](const QString& text) {
    edits.append(text);
    model->setValue(text);
  });
  QLineEdit* editor = model->editor();
  QTest::keyClicks(editor, u"ab c"_s);
  EXPECT_EQ(edits, (QStringList{u"a"_s, u"ab"_s, u"ab "_s, u"ab c"_s}));
  // Typing in the middle: the echo leaves the caret where it was.
  editor->setCursorPosition(1);
  QTest::keyClick(editor, Qt::Key_X);
  EXPECT_EQ(edits.last(), u"axb c"_s);
  EXPECT_EQ(editor->cursorPosition(), 2);
  // A value changed elsewhere replaces the text.
  model->setValue(u"llama3"_s);
  EXPECT_EQ(editor->text(), u"llama3"_s);
  EXPECT_TRUE(edits.size() == 5);
  EXPECT_EQ(model->textColour(), p.ink);
  EXPECT_EQ(model->toolTip(), u"The model's name"_s);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(editor)->text(QAccessible::Name), u"Model"_s);
  EXPECT_LE(model->width(), 300);

  // Read-only: the value in ink2, selectable, and never the prompt.
  EXPECT_FALSE(pinned->editor()->isVisible());
  EXPECT_TRUE(pinned->readOnlyView()->isVisible());
  EXPECT_TRUE(pinned->readOnlyView()->isSelectable());
  EXPECT_EQ(pinned->readOnlyView()->text(), u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s);
  EXPECT_EQ(pinned->readOnlyView()->shownColour(), p.ink2);
  EXPECT_EQ(pinned->textColour(), p.ink2);
  EXPECT_EQ(pinned->toolTip(), u""_s);
  // An empty read-only value is an empty box: no prompt painted.
  const QImage box = empty->grab().toImage();
  EXPECT_EQ(test::countNear(box, p.ink3, box.rect().adjusted(4, 4, -4, -4), 30), 0);
  EXPECT_TRUE(near(box.pixelColor(box.width() / 2, box.height() / 2), p.paper));
  EXPECT_EQ(empty->height(), model->height());

  // Labels sit right-aligned in 96, the fields on their baseline.
  EXPECT_EQ(model->geometry().left(), 96 + 14);
}

}  // namespace
}  // namespace tavro::app
