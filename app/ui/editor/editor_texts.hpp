// What people read in the vault.yaml editor's sections.
#pragma once

#include <QString>

namespace tavro::app::editor_texts {

// Tag field.
inline const QString kAddChip = QStringLiteral("+ add");
inline const QString kAddChipName = QStringLiteral("Add a tag");
// The add chip and the add field of a named list, to a screen reader; %1 is
// the list's name.
inline const QString kAddChipTo = QStringLiteral("Add a tag to %1");
inline const QString kAddFieldFor = QStringLiteral("New tag for %1");
inline const QString kTagPlaceholder = QStringLiteral("tag");
inline const QString kAlreadyListed = QStringLiteral("already in the list");
// %1 is the entry.
inline const QString kRemoveEntry = QStringLiteral("Remove %1");
inline const QString kRemoveMark = QStringLiteral("\u00D7");

// People section.
inline const QString kPeopleTitle = QStringLiteral("People");
inline const QString kPeopleNote = QStringLiteral("owner inference matches these names");
inline const QString kPeopleUnreadable = QStringLiteral(
    "An entry here carries something this editor does not understand, so the list is left "
    "alone. Edit it in vault.yaml directly.");
// %1 is the row's number, from 1.
inline const QString kPersonRow = QStringLiteral("Person %1");
inline const QString kNamePrompt = QStringLiteral("Name");
inline const QString kNameHelp = QStringLiteral("The name tavro matches when it infers an owner.");
// A person's two cells to a screen reader; %1 is the row's number, from 1.
inline const QString kPersonName = QStringLiteral("Name of person %1");
inline const QString kPersonTag = QStringLiteral("Tag of person %1");
inline const QString kTagPrompt = QStringLiteral("tavro decides");
inline const QString kTagHelp = QStringLiteral("Leave empty and tavro picks the tag.");
// %1 is the person's name, trimmed.
inline const QString kRemovePerson = QStringLiteral("Remove %1");
inline const QString kThisPerson = QStringLiteral("this person");
inline const QString kAddPerson = QStringLiteral("+ add a person");
inline const QString kAddPersonHelp = QStringLiteral("Add a person for owner inference to match.");

// Vocabulary section.
inline const QString kVocabularyTitle = QStringLiteral("Tag vocabulary");
inline const QString kVocabularyNote = QStringLiteral("a tag outside it is dropped, and lint reports it");
inline const QString kLeftAlone = QStringLiteral("Not a plain list in this file, so it is left alone.");
inline const QString kNotSet = QStringLiteral("Not set; tavro\u2019s own default applies.");
inline const QString kAddTheList = QStringLiteral("Add the list");
// The same link to a screen reader; %1 is the list's name.
inline const QString kAddTheNamedList = QStringLiteral("Add the %1 list");

inline const QString kCompanies = QStringLiteral("Companies");
inline const QString kCompaniesHelp = QStringLiteral("Organisations a document can belong to.");
inline const QString kAreas = QStringLiteral("Areas");
inline const QString kAreasHelp = QStringLiteral("Subject matter, e.g. tax or warranty.");
inline const QString kFiscalYears = QStringLiteral("Fiscal years");
inline const QString kFiscalYearsHelp = QStringLiteral("One per year you file for.");
inline const QString kLifecycle = QStringLiteral("Lifecycle");
inline const QString kLifecycleHelp =
    QStringLiteral("Where a document is in its life, e.g. active or superseded.");

// Doctype record sheet.
inline const QString kNewDoctype = QStringLiteral("New doctype");
// %1 is the record's label.
inline const QString kEditDoctype = QStringLiteral("Edit \u201C%1\u201D");
inline const QString kSheetDetail = QStringLiteral(
    "These lines go into the doctypes list; everything else in vault.yaml is untouched. tavro "
    "checks the result before it is written.");
inline const QString kYamlCaption = QStringLiteral("YAML, indentation included.");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kApply = QStringLiteral("Apply");

// Doctype records section.
inline const QString kDoctypesTitle = QStringLiteral("Custom doctypes");
inline const QString kDoctypesNote = QStringLiteral(
    "Edited as their own YAML lines; tavro doctor decides whether the result is a doctype.");
inline const QString kNoDoctypes = QStringLiteral("None; the built-in catalog is in use.");
inline const QString kAddDoctype = QStringLiteral("+");
inline const QString kAddDoctypeHelp = QStringLiteral("Add a doctype, from the shape of the last one");
inline const QString kRemoveDoctype = QStringLiteral("\u2212");
inline const QString kRemoveDoctypeHelp = QStringLiteral("Remove the selected doctype");
// %1 is the record's number of lines.
inline const QString kLineCount = QStringLiteral("%1 lines");
inline const QString kEditRecord = QStringLiteral("Edit\u2026");
inline const QString kSpliceNote = QStringLiteral(
    "A change here rewrites only the lines it changes: the rest of vault.yaml, comments included, "
    "stays exactly as it is.");

}  // namespace tavro::app::editor_texts
