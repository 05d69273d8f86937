// vault.yaml files whose lines do not mean what a line-by-line reading would
// take them for: a scalar continued below its key, block scalars, tags, a
// comment at column 0 inside a block, a document-end marker. The model reads
// each such part as none and never rewrites it.
#pragma once

#include <QString>

namespace tavro::app::hostile {

using namespace Qt::StringLiterals;

// `name` goes on below its key: YAML reads "My Vault".
inline const QString kNameOverTwoLines = u"version: 1\nname: My\n  Vault\nvault_root: .\n"_s;
// Folded and literal blocks.
inline const QString kFoldedName = u"version: 1\nname: >-\n  My\n  Vault\nvault_root: .\n"_s;
inline const QString kLiteralName = u"version: 1\nname: |\n  My Vault\nvault_root: .\n"_s;
// Tagged values, in a vocabulary and in people.
inline const QString kTaggedYears =
    u"version: 1\ntags:\n  years:\n    - !!str 2024\n    - \"2025\"\n  areas:\n    - home\n"_s;
inline const QString kTaggedPerson = u"version: 1\npeople:\n  - name: !!str 2024\n    tag: twenty\n  - name: Ana\n"_s;
inline const QString kTaggedEngine = u"version: 1\nclassify:\n  engine: !!str rules\n"_s;
// Comments at column 0 inside blocks: YAML reads the entries after them.
inline const QString kCommentInPeople =
    u"version: 1\npeople:\n  - name: Ana\n# the rest of the family\n  - name: Bo\n\nvault_root: .\n"_s;
inline const QString kCommentInTags =
    u"version: 1\ntags:\n  areas:\n    - home\n# firms\n  companies:\n    - acme\n"_s;
inline const QString kCommentInDoctypes =
    u"version: 1\ndoctypes:\n  - name: a\n    folder: A\n# more\n  - name: b\n    folder: B\n"_s;
// A document-end marker, with a comment after it.
inline const QString kDocumentEnd = u"version: 1\nname: Home\n...\n# after the document\n"_s;

}  // namespace tavro::app::hostile
