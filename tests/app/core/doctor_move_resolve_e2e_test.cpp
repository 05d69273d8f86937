// Doctor, vault identity, init, move, resolve and the catalog against the
// tavro built in this tree, on a demo vault named "Demo" in a private home.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"

namespace tavro::app {
namespace {

using Demo = test::DemoVaultTest;

// Each test waits for a command with finished(), stops on a failed run through ASSERT_OK before
// the payload is dereferenced, and then compares typed fields, with a look at the disk where files
// are made or moved. Results feed the next step: the doctor's detail is the refusal expected of
// vaultIdentity, a move's manifest names what rollback undoes, and a found path goes into resolve.
// Two tests also call cli_->run directly, one to hold the decoded catalog against the raw JSON and
// one to issue the rollback.
TEST_F(Demo, IdentityOfTheVaultAndOfAnUnparsableCopy) {
  const auto identity = finished(cli_->vaultIdentity());
  ASSERT_OK(identity);
  EXPECT_EQ(*identity, (VaultIdentity{vaultFile(), "Demo", root()}));

  // The copy gets a folder of its own, so the demo vault's file is not touched.
  const QString copy = home_.path() + "/edited/vault.yaml";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
  QFile original(vaultFile());
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The bracket is never closed, so the file exists and opens but is not valid YAML.
  ASSERT_TRUE(write(copy, original.readAll() + "\nstructure: [\n"));

  const auto checked = finished(cli_->doctor(copy));
  ASSERT_OK(checked);
  // A report with failing checks is still an answer: ASSERT_OK passes although the exit code is
  // failure.
  EXPECT_EQ(checked->status(), Status::error);
  EXPECT_EQ(checked->exitCode, ExitCode::failure);
  ASSERT_FALSE(checked->payload.failures().isEmpty());
  const DoctorCheck vault = checked->payload.failures().first();
  EXPECT_EQ(vault.name, "vault");
  EXPECT_TRUE(vault.detail.startsWith(copy)) << vault.detail.toStdString();

  // A second client takes the broken copy, so cli_ keeps its own vault.
  auto broken = Demo::realCli();
  broken->setVault(copy);
  const auto refused = finished(broken->vaultIdentity());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, TavroCLIError::Kind::commandFailed);
  // The doctor returned this detail inside a report, while vaultIdentity turns the same text into
  // the message of an error.
  EXPECT_EQ(refused.error().message, vault.detail);
  EXPECT_EQ(refused.error().hint, "choose the vault.yaml, or the folder containing one");

  const auto machine = finished(cli_->machineDoctor());
  ASSERT_OK(machine);
  EXPECT_FALSE(machine->payload.checks.isEmpty());
}

TEST_F(Demo, InitTwiceFindsTheExistingVault) {
  const QString root = home_.path() + "/Home vault";
  const auto created = finished(cli_->initVault(root, QString("Home"), 4, false));
  ASSERT_OK(created);
  EXPECT_FALSE(created->payload.existing);
  EXPECT_TRUE(QFileInfo(created->payload.vault).isFile()) << created->payload.vault.toStdString();
  EXPECT_EQ(created->payload.name, "Home");
  EXPECT_EQ(created->payload.fiscalYearStartMonth, 4);

  // The same arguments a second time must succeed and say so through existing, not fail because
  // the folder is already a vault.
  const auto again = finished(cli_->initVault(root, QString("Home"), 4, false));
  ASSERT_OK(again);
  EXPECT_TRUE(again->payload.existing);
}

TEST_F(Demo, CatalogMatchesTheProgramsOwnAnswer) {
  const auto catalog = finished(cli_->doctypeCatalog());
  ASSERT_OK(catalog);
  const DoctypeCatalogPayload& p = catalog->payload;
  ASSERT_TRUE(p.count("total").has_value());
  EXPECT_EQ(*p.count("total"), *p.count("vault") + *p.count("built_in"));
  EXPECT_EQ(*p.count("total"), p.doctypes.size());

  // This run bypasses the typed call, so --json has to be spelled out here.
  auto raw = cli_->run({"doctypes", "--json"}, Timeout::query, CommandKind::query,
                       IncludeVault::yes, Detached::no);
  ASSERT_TRUE(test::waitForFinished(*raw));
  ASSERT_TRUE(raw->result().has_value());
  const QJsonObject answer = QJsonDocument::fromJson(raw->result()->standardOutput).object();
  const QJsonArray doctypes = answer.value("doctypes").toArray();
  // The loop indexes both lists with one counter, so unequal lengths must stop the test first. It
  // also makes the order of the doctypes part of the check.
  ASSERT_EQ(doctypes.size(), p.doctypes.size());
  for (qsizetype i = 0; i < doctypes.size(); ++i) {
    const QJsonObject d = doctypes[i].toObject();
    EXPECT_EQ(p.doctypes[i].name, d.value("name").toString());
    EXPECT_EQ(p.doctypes[i].source, d.value("source").toString());
    EXPECT_EQ(p.doctypes[i].filed, d.value("filed").toInteger());
  }
  EXPECT_EQ(p.count("vault"), answer.value("counts").toObject().value("vault").toInteger());
}

TEST_F(Demo, MoveToATypedDestinationAndRollItBack) {
  const QString source = root() + "/Legal/Jonah-Vesk/Contract_Jonah-Vesk_Globex_2025.pdf";
  // A destination beginning with "-" is a path, never an option.
  const QString typed = "-Archive/Contract.pdf";
  const auto moved = finished(cli_->move(source, typed));
  ASSERT_OK(moved);
  ASSERT_EQ(moved->payload.moves.size(), 1);
  EXPECT_EQ(moved->payload.moves[0].from, source);
  // The typed path is relative and comes back joined to the vault's root.
  EXPECT_EQ(moved->payload.moves[0].to, root() + "/" + typed);
  EXPECT_TRUE(QFileInfo::exists(root() + "/" + typed));
  EXPECT_FALSE(QFileInfo::exists(source));
  ASSERT_TRUE(moved->payload.manifest.has_value());

  // The manifest returned by the move is the only link between the two commands.
  auto rollback =
      cli_->run({"rollback", "--yes", "--json", *moved->payload.manifest}, Timeout::mutation,
                CommandKind::mutation, IncludeVault::yes, Detached::no);
  ASSERT_TRUE(test::waitForFinished(*rollback));
  ASSERT_TRUE(rollback->result().has_value());
  EXPECT_EQ(rollback->result()->exitCode, 0) << rollback->result()->standardOutput.toStdString();
  EXPECT_TRUE(QFileInfo::exists(source));
}

TEST_F(Demo, ResolveForSendAsksThenHandsOutTheSameDocument) {
  const auto confidential = finished(cli_->find({.tag = "confidential", .limit = 1}));
  ASSERT_OK(confidential);
  ASSERT_EQ(confidential->payload.results.size(), 1);
  const QString path = confidential->payload.results[0].path;

  const auto asked = finished(cli_->resolveForSend(path));
  ASSERT_OK(asked);
  // Being asked to confirm is a decoded answer, not an error, and it carries no resolvedPath that
  // a caller could send by mistake.
  EXPECT_EQ(asked->status(), Status::confirmationRequired);
  EXPECT_EQ(asked->exitCode, ExitCode::confirmationRequired);
  EXPECT_TRUE(asked->payload.gated);
  EXPECT_EQ(asked->payload.resolvedPath, std::nullopt);
  // The payload's path is the relative form, while resolvedPath below is the full path that was
  // passed in.
  EXPECT_EQ(asked->payload.path, confidential->payload.results[0].relPath);

  const auto handed = finished(cli_->resolveForSendConfirmed(path, true));
  ASSERT_OK(handed);
  EXPECT_EQ(handed->status(), Status::ok);
  EXPECT_TRUE(handed->payload.confirmed);
  EXPECT_EQ(handed->payload.resolvedPath, path);
}

}  // namespace
}  // namespace tavro::app
