// Loading vault.yaml and writing it only when it still holds what was read.
#include "core/configfile/config_document.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qstring_print.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// googletest builds a new fixture for each test, so each one starts in an empty folder of its own
// and may leave links, renamed folders and odd modes behind.
class ConfigFileTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works with a folder that was
  // never created.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString path(const QString& name = u"vault.yaml"_s) const { return dir_.filePath(name); }

  // Overwrites the file in place, as another program might, and follows a link if the path is one.
  // The file is closed on return, so the bytes are visible to the next reader. A failed ASSERT
  // leaves only this helper, not the calling test.
  static void put(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  // A file that cannot be opened yields a marker text instead of a failure, so the caller's
  // comparison fails and shows why.
  static QByteArray get(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }

  // ReadWrite matters: WriteOnly by itself would truncate the file, and the content has to survive
  // while only its time changes.
  static void setModified(const QString& file, const QDateTime& when) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }

  // Writes the bytes and loads them at once, so the stamp matches the disk when the test begins.
  // ASSERT needs a void function, hence EXPECT before the dereference.
  ConfigDocument::Loaded loaded(const QByteArray& bytes) {
    put(path(), bytes);
    auto result = ConfigDocument::load(path());
    EXPECT_TRUE(result.has_value());
    return *std::move(result);
  }

  // Everything in the folder, so a left-over temporary file shows.
  QStringList entries() const {
    // Hidden adds dot files and System adds dangling links, both of which a plain listing leaves
    // out.
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir_;
};

// The stamp keeps the content with its CRLF breaks while the document holds the LF form. Later
// comparisons with the disk depend on the stamp not being normalised.
TEST_F(ConfigFileTest, LoadKeepsTheFileAsReadInTheStamp) {
  const QByteArray bytes = "name: Zoë\r\nversion: 1\r\n";
  const auto [document, stamp] = loaded(bytes);
  EXPECT_EQ(stamp.bytes, bytes);
  EXPECT_EQ(stamp.text, u"name: Zoë\r\nversion: 1\r\n"_s);
  // The text has 23 characters but takes 24 bytes, so a size taken from the decoded string would
  // be one short.
  EXPECT_EQ(stamp.size, bytes.size());  // é counts two bytes
  EXPECT_TRUE(stamp.modified.has_value());
  EXPECT_EQ(document.text(), u"name: Zoë\nversion: 1\n"_s);
  EXPECT_EQ(document.lineEnding(), LineEnding::crlf);
  EXPECT_EQ(document.path(), path());
  EXPECT_EQ(ConfigDocument::contentsOf(path()), document);
}

// Decoding has to be strict. If bad bytes were swapped for replacement characters, the next save
// would write those over the user's original bytes.
TEST_F(ConfigFileTest, InvalidUtf8FailsTheLoad) {
  const QByteArray cases[] = {
      "name: \xff\n",          // not a UTF-8 byte
      "name: \xc0\x80\n",      // overlong NUL
      "name: \xed\xa0\x80\n",  // a surrogate
      "name: caf\xc3",         // cut off at the end
  };
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    put(path(), bytes);
    const auto result = ConfigDocument::load(path());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ConfigFileError::Kind::notUtf8);
    EXPECT_EQ(result.error().description(), path() + u" is not valid UTF-8 text."_s);
    // These two have no error to report and simply come back empty for the same content.
    EXPECT_FALSE(ConfigDocument::contentsOf(path()).has_value());
    EXPECT_FALSE(ConfigFileStamp::capture(path()).has_value());
    EXPECT_EQ(get(path()), bytes);
  }
}

// The end of the message is the system's own text for the error, so it depends on the platform and
// its message language.
TEST_F(ConfigFileTest, AMissingFileFailsTheLoadWithTheSystemsReason) {
  const auto result = ConfigDocument::load(path());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ConfigFileError::Kind::unreadable);
  EXPECT_EQ(result.error().description(),
            path() + u" could not be read: No such file or directory"_s);
}

// Between them the rows cover CRLF, a byte order mark, CR, a missing final break and an empty
// file. Each uses a single kind of break, because mixed ones are written back as one kind.
TEST_F(ConfigFileTest, UneditedDocumentsWriteBackTheSameBytes) {
  const QByteArray cases[] = {
      "version: 1\r\n# c\r\npeople:\r\n  - name: Ana\r\n",
      "\xef\xbb\xbfname: Home\nversion: 1",
      "a: 1\rb: 2\r",
      "",
  };
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    const auto [document, stamp] = loaded(bytes);
    const auto written = document.writeIfUnchangedFrom(stamp);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(get(path()), bytes);
    // The write returns a stamp of what it wrote, ready to guard the next save.
    EXPECT_EQ(written->bytes, bytes);
  }
}

// The time is moved back an hour so that it surely differs from the stamp's. The match goes by
// content, so a sync tool that merely touches the file causes no conflict.
TEST_F(ConfigFileTest, ATouchedFileWithTheSameBytesIsWritten) {
  const auto [document, stamp] = loaded("name: Home\n");
  setModified(path(), QDateTime::currentDateTimeUtc().addSecs(-3600));
  EXPECT_TRUE(stamp.stillMatchesFile(path()));

  const auto written = document.settingScalar(u"name", u"Work")->writeIfUnchangedFrom(stamp);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(get(path()), "name: Work\n");
  // Equal to a fresh capture, so an editor can go on saving with the returned stamp and need not
  // load the file again.
  EXPECT_EQ(*written, *ConfigFileStamp::capture(path()));
  EXPECT_EQ(entries(), QStringList{u"vault.yaml"_s});
}

// A missing file has no modification time, so the conflict carries nullopt and the message leaves
// out its "at" part.
TEST_F(ConfigFileTest, ADeletedFileIsAConflictAndTheUnguardedWriteRecreatesIt) {
  const auto [document, stamp] = loaded("name: Home\n");
  ASSERT_TRUE(QFile::remove(path()));
  EXPECT_FALSE(stamp.stillMatchesFile(path()));

  const ConfigDocument edited = *document.settingScalar(u"name", u"Work");
  const auto refused = edited.writeIfUnchangedFrom(stamp);
  ASSERT_FALSE(refused.has_value());
  // The error is a variant, and get_if gives null when it holds some other failure than a
  // conflict. The ASSERT below guards the dereference that follows.
  const auto* conflict = std::get_if<ConfigWriteError>(&refused.error());
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(*conflict, ConfigWriteError::changedOnDisk(path(), std::nullopt));
  EXPECT_EQ(description(refused.error()),
            u"vault.yaml changed on disk since it was opened here. Nothing was written."_s);
  EXPECT_FALSE(QFile::exists(path()));

  // This call takes no stamp, so nothing is compared and the file is created anew.
  const auto forced = edited.writeIgnoringChangesOnDisk();
  ASSERT_TRUE(forced.has_value());
  EXPECT_EQ(get(path()), "name: Work\n");
  EXPECT_EQ(forced->bytes, "name: Work\n");
}

// Pins the locale and time zone the conflict text is formatted in.
class PinnedClock {
 public:
  // Time zone and default locale belong to the whole process, so they stay changed for all code
  // until the destructor runs. The C library takes up the new TZ value through tzset.
  PinnedClock(const QLocale& locale, const char* zone) {
    if (const char* tz = std::getenv("TZ")) {
      // Copied into a string because the pointer from getenv may no longer be valid after setenv.
      savedZone_ = tz;
    }
    ::setenv("TZ", zone, 1);
    ::tzset();
    QLocale::setDefault(locale);
  }
  // An unset TZ is removed again and not set to an empty value, which would mean something else.
  // The locale goes back to the system's, not to an earlier default, so use this only where the
  // system locale was in force.
  ~PinnedClock() {
    if (savedZone_) {
      ::setenv("TZ", savedZone_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    QLocale::setDefault(QLocale::system());
  }

 private:
  // Empty when TZ was not set at all, which is distinct from TZ set to an empty string.
  std::optional<std::string> savedZone_;
};

// The time in the conflict is the file's modification time, not the moment of the refused save. It
// is set by hand here, in whole seconds, so that it can be compared exactly.
TEST_F(ConfigFileTest, AChangedFileIsAConflictThatNamesTheTimeOfTheChange) {
  const auto [document, stamp] = loaded("name: Home\n");
  put(path(), "name: Elsewhere\n");
  const QDateTime changedAt(QDate(2024, 3, 1), QTime(14, 5, 9), Qt::UTC);
  setModified(path(), changedAt);
  EXPECT_FALSE(stamp.stillMatchesFile(path()));

  const auto refused = document.settingScalar(u"name", u"Work")->writeIfUnchangedFrom(stamp);
  ASSERT_FALSE(refused.has_value());
  ASSERT_TRUE(std::holds_alternative<ConfigWriteError>(refused.error()));
  EXPECT_EQ(std::get<ConfigWriteError>(refused.error()).modified, changedAt);
  EXPECT_EQ(get(path()), "name: Elsewhere\n");

  // The stored error is the same in all rows; only its wording follows the locale and zone in
  // force when description is called. POSIX zone strings count westward, so "XST-5:30" lies east
  // of UTC and 14:05:09 becomes 19:35:09.
  const struct {
    QLocale locale;
    const char* zone;
    QString time;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "UTC", u"2:05:09 PM"_s},
      {QLocale(QLocale::German, QLocale::Germany), "UTC", u"14:05:09"_s},
      {QLocale(QLocale::German, QLocale::Germany), "XST-5:30", u"19:35:09"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.toStdString());
    // Has to live until the description is built; it restores the settings at the end of each
    // round.
    const PinnedClock pinned(c.locale, c.zone);
    EXPECT_EQ(description(refused.error()),
              u"vault.yaml changed on disk at "_s + c.time +
                  u" since it was opened here. Nothing was written."_s);
  }
}

// The callback changes the file after the call has begun with a matching stamp. Only a check made
// after the callback can refuse the write, so a single comparison at the start would fail this
// test.
TEST_F(ConfigFileTest, AWriterBetweenTheCheckAndTheCommitIsNotOverwritten) {
  const auto [document, stamp] = loaded("name: Home\n");
  const QByteArray bytes = document.settingScalar(u"name", u"Work")->fileText().toUtf8();
  const auto refused = detail::writeConfigFile(path(), bytes, &stamp,
                                               [&] { put(path(), "name: Sync\n"); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(std::holds_alternative<ConfigWriteError>(refused.error()));
  EXPECT_EQ(get(path()), "name: Sync\n");
  // The late refusal also has to clear away whatever was prepared for the write.
  EXPECT_EQ(entries(), QStringList{u"vault.yaml"_s});

  // The same seam without a guard: the last writer wins, as asked.
  const auto forced =
      detail::writeConfigFile(path(), bytes, nullptr, [&] { put(path(), "name: Sync 2\n"); });
  ASSERT_TRUE(forced.has_value());
  EXPECT_EQ(get(path()), bytes);
}

// The chmod comes after the load but leaves the content alone, so the stamp still matches. A write
// that puts a new file in place of the old one has to copy the mode, or a private file could
// become readable to others.
TEST_F(ConfigFileTest, TheModeIsKept) {
  const auto [document, stamp] = loaded("name: Home\n");
  ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0600), 0);
  ASSERT_TRUE(document.settingScalar(u"name", u"Work")->writeIfUnchangedFrom(stamp).has_value());
  // The struct keyword is needed because a function of the same name hides the type.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
  // The mask drops the file type bits and keeps the permissions along with setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The write has to resolve the link first. Renaming a new file onto the link's own path would
// replace the link and leave the target with the old content.
TEST_F(ConfigFileTest, ASymbolicLinkStaysALinkAndItsTargetIsWritten) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(u"real"_s));
  const QString target = path(u"real/vault.yaml"_s);
  put(target, "name: Home\n");
  ASSERT_EQ(::symlink("real/vault.yaml", QFile::encodeName(path()).constData()), 0);

  const auto result = ConfigDocument::load(path());
  ASSERT_TRUE(result.has_value());
  const auto written =
      result->document.settingScalar(u"name", u"Work")->writeIfUnchangedFrom(result->stamp);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(QFileInfo(path()).isSymLink());
  EXPECT_EQ(get(target), "name: Work\n");
  EXPECT_EQ(entries(), (QStringList{u"real"_s, u"vault.yaml"_s}));
}

// The folder the write goes to is held open from the start: swapping it for a
// link to somewhere else while the new content is written does not take the
// write there.
TEST_F(ConfigFileTest, AFolderSwappedForALinkMidWriteDoesNotLeadTheWriteOut) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(u"real"_s));
  put(path(u"real/vault.yaml"_s), "name: Home\n");
  ASSERT_EQ(::symlink("real/vault.yaml", QFile::encodeName(path()).constData()), 0);
  QTemporaryDir outside;
  put(outside.filePath(u"vault.yaml"_s), "name: Outside\n");

  const auto result = ConfigDocument::load(path());
  ASSERT_TRUE(result.has_value());
  const QByteArray bytes = result->document.settingScalar(u"name", u"Work")->fileText().toUtf8();
  // The guard is null because this is about where the bytes go, not about a conflict. An ASSERT in
  // the lambda leaves only the lambda, so the checks below run in any case.
  const auto written = detail::writeConfigFile(path(), bytes, nullptr, [&] {
    ASSERT_TRUE(QDir(dir_.path()).rename(u"real"_s, u"moved"_s));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(path(u"real"_s)).constData()), 0);
  });
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->bytes, bytes);
  EXPECT_EQ(get(outside.filePath(u"vault.yaml"_s)), "name: Outside\n");
  // The listing would also show a temporary file left in the other folder, which the content check
  // alone would miss.
  EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{u"vault.yaml"_s});
  // An open folder handle follows the folder through a rename, so the new content arrives under
  // its new name.
  EXPECT_EQ(get(path(u"moved/vault.yaml"_s)), "name: Work\n");
}

// The second round goes from vault.yaml to inner.yaml and from there outside. Looking at the first
// hop alone would find a target inside the folder, so the whole chain has to be followed.
TEST_F(ConfigFileTest, ALinkThatLeadsOutOfTheVaultsFolderIsNeverWrittenThrough) {
  QTemporaryDir outside;
  const QString target = outside.filePath(u"elsewhere.yaml"_s);
  put(target, "name: Home\n");
  ASSERT_TRUE(QDir(dir_.path()).mkdir(u"vault"_s));
  const QString link = path(u"vault/vault.yaml"_s);
  // Straight out, and out through a link inside the folder.
  for (const QByteArray& to : {QFile::encodeName(target), QByteArray("inner.yaml")}) {
    SCOPED_TRACE(to.toStdString());
    // Removing a link deletes the link and not its target. In the first round there is nothing to
    // remove, so the result is ignored.
    QFile::remove(link);
    QFile::remove(path(u"vault/inner.yaml"_s));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(path(u"vault/inner.yaml"_s)).constData()), 0);
    ASSERT_EQ(::symlink(to.constData(), QFile::encodeName(link).constData()), 0);
    // Reading through such a link is allowed; only writing is refused.
    const auto result = ConfigDocument::load(link);
    ASSERT_TRUE(result.has_value());
    const ConfigDocument edited = *result->document.settingScalar(u"name", u"Work");
    const auto guarded = edited.writeIfUnchangedFrom(result->stamp);
    ASSERT_FALSE(guarded.has_value());
    EXPECT_EQ(description(guarded.error()),
              link + u" could not be written: it is a link to a file outside the vault's folder, and the "
                     u"app does not write through it. Nothing was written."_s);
    // Ignoring changes on disk lifts the comparison with the stamp but not this rule.
    ASSERT_FALSE(edited.writeIgnoringChangesOnDisk().has_value());
    EXPECT_EQ(get(target), "name: Home\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }
  EXPECT_EQ(QDir(path(u"vault"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{u"inner.yaml"_s, u"vault.yaml"_s}));
}

// The write does not create missing folders. The reason in the middle of the message comes from
// the system, so only the text around it is compared.
TEST_F(ConfigFileTest, AFailedWriteReportsTheReasonAndWritesNothing) {
  const ConfigDocument document(u"name: Home\n"_s, path(u"missing/vault.yaml"_s));
  const auto result = document.writeIgnoringChangesOnDisk();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ConfigFileError::Kind::unwritable);
  EXPECT_TRUE(result.error().description().startsWith(path(u"missing/vault.yaml"_s) +
                                                     u" could not be written: "_s));
  EXPECT_TRUE(result.error().description().endsWith(u". Nothing was written."_s));
  EXPECT_EQ(entries(), QStringList{});
}

// A conflict without a time differs from one with a time, even for the same path, so a deleted
// file and a changed one stay distinct.
TEST(ConfigWriteErrorTest, EqualByPathAndTime) {
  const QDateTime t(QDate(2024, 3, 1), QTime(14, 5, 9), Qt::UTC);
  EXPECT_EQ(ConfigWriteError::changedOnDisk(u"a"_s, t), ConfigWriteError::changedOnDisk(u"a"_s, t));
  EXPECT_NE(ConfigWriteError::changedOnDisk(u"a"_s, t), ConfigWriteError::changedOnDisk(u"b"_s, t));
  EXPECT_NE(ConfigWriteError::changedOnDisk(u"a"_s, t),
            ConfigWriteError::changedOnDisk(u"a"_s, std::nullopt));
}

// The zone follows the time in English and German, precedes it in Chinese and stands in
// parentheses in Persian, so cutting a fixed ending would not be enough. The hour style is the
// locale's own: h with AP, HH or H.
TEST(TimeOfDayFormat, TheLongFormatWithoutItsZone) {
  EXPECT_EQ(timeOfDayFormat(QLocale(QLocale::English, QLocale::UnitedStates)), u"h:mm:ss AP"_s);
  EXPECT_EQ(timeOfDayFormat(QLocale(QLocale::German, QLocale::Germany)), u"HH:mm:ss"_s);
  EXPECT_EQ(timeOfDayFormat(QLocale(QLocale::Chinese, QLocale::China)), u"HH:mm:ss"_s);
  EXPECT_EQ(timeOfDayFormat(QLocale(QLocale::Persian, QLocale::Iran)), u"H:mm:ss"_s);
}

}  // namespace
}  // namespace tavro::app
