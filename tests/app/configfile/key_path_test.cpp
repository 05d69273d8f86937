// Scalars below top-level keys of vault.yaml, read and edited by key path.
#include <gtest/gtest.h>

#include "core/configfile/config_document.hpp"
#include "document_fixture.hpp"
#include "qstring_print.hpp"
#include "yaml_check.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;
using Literal = ConfigDocument::Literal;

// Checks how ConfigDocument finds, sets and removes one scalar by a list of keys, working on the
// text so that comments, blank lines and indentation around it survive. Most tests are tables: a
// row holds a source text, a path and the expected value or whole resulting text, with nullopt for
// "no scalar" or a refused edit. Edits return a new document and leave the old one alone, which
// lets the last test chain a set and a removal. This sample, two scalars in a block followed by a
// blank line and an inline map, serves rows in several tables.
const QString kClassify = u"version: 1\nclassify:\n  model: x\n  endpoint: y\n\nlint: {}\n"_s;

TEST(KeyPaths, ALineStartingWithATabStopsEveryPathOfTwoKeysOrMore) {
  // The tab sits inside the block text of `notes`, which has nothing to do with `classify`, and
  // still no nested path can be read or edited.
  const ConfigDocument d = doc(u"version: 1\nclassify:\n  model: x\nnotes: |\n\ttabbed\n"_s);
  const QStringList path{u"classify"_s, u"model"_s};
  EXPECT_EQ(d.scalar(path), std::nullopt);
  EXPECT_EQ(textOf(d.settingScalar(path, u"z", Literal::no)), std::nullopt);
  // A key that does not exist yet is refused as well, so nothing is inserted into such a file.
  EXPECT_EQ(textOf(d.settingScalar({u"classify"_s, u"endpoint"_s}, u"e", Literal::no)),
            std::nullopt);
  EXPECT_EQ(textOf(d.removingScalar(path)), std::nullopt);

  EXPECT_EQ(d.scalar(QStringList{u"version"_s}), u"1"_s);
  // One key needs no nested structure, so the tab does not matter here. The value is quoted
  // despite Literal::yes, since a bare 2 would read as a number.
  EXPECT_EQ(textOf(d.settingScalar(QStringList{u"version"_s}, u"2", Literal::yes)),
            u"version: \"2\"\nclassify:\n  model: x\nnotes: |\n\ttabbed\n"_s);
  EXPECT_EQ(textOf(d.removingScalar(QStringList{u"version"_s})),
            u"classify:\n  model: x\nnotes: |\n\ttabbed\n"_s);
}

TEST(KeyPaths, Reading) {
  // nullopt and an empty string differ: `model:` with nothing or only a comment after it has no
  // value, while `model: ""` has an empty one. Keys match whole, so `models` does not answer for
  // `model`, and the inline map of `lint` is not searched. In `'it''s'` the doubled quote stands
  // for one, and a tab before # starts a comment just as a space does.
  const struct {
    QString text;
    QStringList path;
    std::optional<QString> value;
  } cases[] = {
      {kClassify, {u"classify"_s, u"model"_s}, u"x"_s},
      {kClassify, {u"classify"_s, u"endpoint"_s}, u"y"_s},
      // A key that holds a block is no scalar.
      {kClassify, {u"classify"_s}, std::nullopt},
      {kClassify, {}, std::nullopt},
      {kClassify, {u"lint"_s, u"model"_s}, std::nullopt},
      // Only the direct child counts.
      {u"classify:\n  ollama:\n    model: m\n"_s, {u"classify"_s, u"model"_s}, std::nullopt},
      {u"classify:\n  ollama:\n    model: m\n"_s, {u"classify"_s, u"ollama"_s, u"model"_s}, u"m"_s},
      {u"classify:\n  ollama:\n    model: m\n"_s, {u"classify"_s, u"ollama"_s}, std::nullopt},
      {u"classify:\n  model:\n"_s, {u"classify"_s, u"model"_s}, std::nullopt},
      {u"classify:\n  model: # later\n"_s, {u"classify"_s, u"model"_s}, std::nullopt},
      {u"classify:\n  model: \"\"\n"_s, {u"classify"_s, u"model"_s}, u""_s},
      // A comment after the value, quoted or not, is not part of it.
      {u"classify:\n  model: llama # small\n"_s, {u"classify"_s, u"model"_s}, u"llama"_s},
      {u"classify:\n  model: \"a # b\" # c\n"_s, {u"classify"_s, u"model"_s}, u"a # b"_s},
      {u"classify:\n  model: 'it''s'\t# c\n"_s, {u"classify"_s, u"model"_s}, u"it's"_s},
      {u"classify:\n  models: x\n"_s, {u"classify"_s, u"model"_s}, std::nullopt},
      // A comment at column 0 ends the region of classify.
      {u"classify:\n  model: x\n# engines\n  endpoint: y\n"_s,
       {u"classify"_s, u"endpoint"_s},
       std::nullopt},
      // The items of a list at its key's own indentation are its children.
      {u"lint:\n  single:\n  - passport\n  other: 1\n"_s, {u"lint"_s, u"single"_s}, std::nullopt},
      {u"lint:\n  single:\n  - passport\n  other: 1\n"_s, {u"lint"_s, u"other"_s}, u"1"_s},
  };
  for (const auto& c : cases) {
    // Shows the text and the path joined with dots, such as "classify.model"; the empty path
    // leaves nothing after the @.
    SCOPED_TRACE((c.text + u" @ "_s + c.path.join(u'.')).toStdString());
    EXPECT_EQ(doc(c.text).scalar(c.path), c.value);
  }
}

TEST(KeyPaths, Setting) {
  // `literal` decides the quoting of nested values: "yes" with Literal::no becomes `"yes"`, while
  // 0.7 with Literal::yes is written bare. New keys copy the indentation of what the parent holds,
  // so children at four columns give four and a lone comment at three gives three; an empty parent
  // gives two. Missing parents are made on the way: ocr.ollama.enabled adds `ollama:` at two
  // columns and `enabled: true` at four. A text without a final line break still has none after a
  // block is added.
  const struct {
    QString text;
    QStringList path;
    QString value;
    Literal literal;
    std::optional<QString> after;
  } cases[] = {
      // An existing key: only its line changes, its comment goes with the old value.
      {kClassify,
       {u"classify"_s, u"model"_s},
       u"z"_s,
       Literal::no,
       u"version: 1\nclassify:\n  model: z\n  endpoint: y\n\nlint: {}\n"_s},
      {u"classify:\n    model: x # old\n"_s,
       {u"classify"_s, u"model"_s},
       u"yes"_s,
       Literal::no,
       u"classify:\n    model: \"yes\"\n"_s},
      {u"classify:\n  min_confidence: 0.5\n"_s,
       {u"classify"_s, u"min_confidence"_s},
       u"0.7"_s,
       Literal::yes,
       u"classify:\n  min_confidence: 0.7\n"_s},
      // Missing keys go after the parent's last child, before the blank lines.
      {u"ocr:\n  languages:\n    - en\n  fast: true\n\n\nlint: {}\n"_s,
       {u"ocr"_s, u"ollama"_s, u"enabled"_s},
       u"true"_s,
       Literal::yes,
       u"ocr:\n  languages:\n    - en\n  fast: true\n  ollama:\n    enabled: true\n\n\nlint: {}\n"_s},
      // At the indentation of the existing children, a comment included.
      {u"classify:\n    model: x\n"_s,
       {u"classify"_s, u"endpoint"_s},
       u"e"_s,
       Literal::no,
       u"classify:\n    model: x\n    endpoint: e\n"_s},
      {u"classify:\n   # engine settings\nlint: {}\n"_s,
       {u"classify"_s, u"model"_s},
       u"m"_s,
       Literal::no,
       u"classify:\n   # engine settings\n   model: m\nlint: {}\n"_s},
      {u"classify: # later\n  model: x\n"_s,
       {u"classify"_s, u"engine"_s},
       u"rules"_s,
       Literal::no,
       u"classify: # later\n  model: x\n  engine: rules\n"_s},
      {u"classify:\nlint: {}\n"_s,
       {u"classify"_s, u"model"_s},
       u"m"_s,
       Literal::no,
       u"classify:\n  model: m\nlint: {}\n"_s},
      // No such top-level key: a new block at the end.
      {u"version: 1\n"_s,
       {u"classify"_s, u"min_confidence"_s},
       u"0.7"_s,
       Literal::yes,
       u"version: 1\n\nclassify:\n  min_confidence: 0.7\n"_s},
      {u"version: 1"_s,
       {u"ocr"_s, u"ollama"_s, u"model"_s},
       u"a: b"_s,
       Literal::no,
       u"version: 1\n\nocr:\n  ollama:\n    model: \"a: b\""_s},
      // One key: the top-level scalar, quoted as needed whatever `literal` says.
      {u"version: 1\n"_s, {u"name"_s}, u"yes"_s, Literal::yes, u"version: 1\n\nname: \"yes\"\n"_s},
      {kClassify, {}, u"x"_s, Literal::no, std::nullopt},
      // Refusals: a key holding a block, a parent with an inline value or a list.
      {u"classify:\n  ollama:\n    model: m\n"_s,
       {u"classify"_s, u"ollama"_s},
       u"x"_s,
       Literal::no,
       std::nullopt},
      {u"classify: rules\n"_s, {u"classify"_s, u"model"_s}, u"m"_s, Literal::no, std::nullopt},
      {u"classify: # none yet\n"_s, {u"classify"_s, u"model"_s}, u"m"_s, Literal::no, std::nullopt},
      {kClassify, {u"classify"_s, u"model"_s, u"name"_s}, u"m"_s, Literal::no, std::nullopt},
      {u"ocr:\n  - en\n"_s, {u"ocr"_s, u"model"_s}, u"m"_s, Literal::no, std::nullopt},
      {u"lint:\n  single:\n  - passport\n"_s,
       {u"lint"_s, u"single"_s},
       u"x"_s,
       Literal::no,
       std::nullopt},
      {u"lint:\n  single:\n  - passport\n"_s,
       {u"lint"_s, u"single"_s, u"x"_s},
       u"y"_s,
       Literal::no,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.text + u" @ "_s + c.path.join(u'.')).toStdString());
    // With a comment on the key's line, `classify: # later` takes a new key because it already has
    // a child, while `classify: # none yet` with nothing below it is refused.
    const ConfigDocument d = doc(c.text);
    EXPECT_EQ(textOf(checked(d, d.settingScalar(c.path, c.value, c.literal))), c.after);
  }
}

TEST(KeyPaths, Removing) {
  // Removal climbs while parents become empty. Without ocr.ollama.enabled, `ollama` goes too, but
  // `ocr` stays as long as it holds `fast`; when nothing is left in it, `ocr` and the blank line
  // after it go as well, leaving just `lint: {}`. Of two blank lines one remains. A missing key, a
  // key that holds a block and the empty path are refused.
  const struct {
    QString text;
    QStringList path;
    std::optional<QString> after;
  } cases[] = {
      // The only child takes its parent and one blank line with it.
      {u"version: 1\nclassify:\n  model: x\n\n\nlint: {}\n"_s,
       {u"classify"_s, u"model"_s},
       u"version: 1\n\nlint: {}\n"_s},
      {kClassify,
       {u"classify"_s, u"model"_s},
       u"version: 1\nclassify:\n  endpoint: y\n\nlint: {}\n"_s},
      // A comment keeps its parent.
      {u"classify:\n  # the engine\n  model: x\nlint: {}\n"_s,
       {u"classify"_s, u"model"_s},
       u"classify:\n  # the engine\nlint: {}\n"_s},
      {u"ocr:\n  ollama:\n    enabled: true\n  fast: 1\n"_s,
       {u"ocr"_s, u"ollama"_s, u"enabled"_s},
       u"ocr:\n  fast: 1\n"_s},
      {u"ocr:\n  ollama:\n    enabled: true\n\nlint: {}\n"_s,
       {u"ocr"_s, u"ollama"_s, u"enabled"_s},
       u"lint: {}\n"_s},
      {kClassify, {u"classify"_s, u"engine"_s}, std::nullopt},
      {u"classify:\n  ollama:\n    model: m\n"_s, {u"classify"_s, u"ollama"_s}, std::nullopt},
      {kClassify, {}, std::nullopt},
      {kClassify, {u"version"_s}, u"classify:\n  model: x\n  endpoint: y\n\nlint: {}\n"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.text + u" @ "_s + c.path.join(u'.')).toStdString());
    const ConfigDocument d = doc(c.text);
    EXPECT_EQ(textOf(checked(d, d.removingScalar(c.path))), c.after);
  }
}

// Setting and removing must mirror each other. In the first text `ollama` does not exist, so
// setting creates it and removing has to take it away again; in the second it holds `model` and
// must stay. The blank line after the block stays in both, because `ocr` itself survives.
TEST(KeyPaths, InsertingBelowAParentThenRemovingGivesTheFileBack) {
  const QString texts[] = {u"ocr:\n  fast: true\n\n# end\n"_s,
                           u"ocr:\n  ollama:\n    model: m\n\nlint: {}\n"_s};
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const ConfigDocument d = doc(text);
    const QStringList path{u"ocr"_s, u"ollama"_s, u"enabled"_s};
    const auto set = checked(d, d.settingScalar(path, u"true", Literal::yes));
    // Stops this test before `set` is dereferenced, which a refused edit would make invalid.
    ASSERT_TRUE(set);
    EXPECT_EQ(set->scalar(path), u"true"_s);
    EXPECT_EQ(textOf(set->removingScalar(path)), text);
  }
}

}  // namespace
}  // namespace tavro::app
