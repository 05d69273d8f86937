// Ingest answers for the Review screen's tests, decoded as the app decodes
// tavro's: batch4.json (four proposals from /in/scan: one to file, one
// unclassified to file, one unclassified and one unreadable, both skipped),
// filed2.json (two of four filed, with a manifest), and a generated batch of
// any size.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/support/generated_batch.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/ingest_payload.hpp"
#include "core/shell/app_model.hpp"

namespace tavro::app::test {

inline IngestPayload decodedIngest(const QByteArray& json) {
  CommandOutput output;
  output.standardOutput = json;
  CLIResult<Envelope<IngestPayload>> answer = decode<IngestPayload>(output);
  EXPECT_TRUE(answer.has_value()) << answer.error().description().toStdString();
  return answer ? answer->payload : IngestPayload{};
}

// tests/app/support/review/<name>, decoded.
inline IngestPayload ingestFixture(const QString& name) {
  QFile file(QStringLiteral(TAVRO_SOURCE_DIR "/tests/app/support/review/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return decodedIngest(file.readAll());
}

// A batch of `payload` from `paths`, every fileable proposal ticked.
inline AppModel::ProposalBatch batchOf(const IngestPayload& payload, const QStringList& paths) {
  AppModel::ProposalBatch batch{paths, payload, {}, QDateTime::fromSecsSinceEpoch(1700000000), {}};
  for (const Proposal& p : batch.fileable()) batch.selection.insert(p.index);
  return batch;
}

// batch4.json with two copies: 5 "gamma copy.png" of the declined gamma.png
// (3), and 6 "scan0001.pdf" of alpha invoice.pdf (1), which it files.
inline IngestPayload batch4WithCopies() {
  IngestPayload payload = ingestFixture("batch4.json");
  Proposal copy = payload.proposals[2];
  copy.index = 5;
  copy.source = "/in/scan/gamma copy.png";
  copy.skipReason = "the same content as gamma.png, which is left out too, for the reason it gives";
  Proposal twin = payload.proposals[0];
  twin.index = 6;
  twin.source = "/in/scan/scan0001.pdf";
  twin.skip = true;
  twin.doctype = "unclassified";
  twin.skipReason = "the same content as alpha invoice.pdf, which this batch files at " + twin.dest.value_or("");
  payload.proposals.append({copy, twin});
  return payload;
}

inline AppModel::ProposalBatch batch4() {
  return batchOf(ingestFixture("batch4.json"), {QStringLiteral("/in/scan")});
}

// Has `model` propose `paths` and answers the run with `payload`; true once
// the batch is in and the action over.
inline bool proposeInto(AppModel& model, FakeModelCLI& fake, const QStringList& paths,
                        const IngestPayload& payload) {
  model.propose(paths);
  if (!waitUntil([&] { return fake.open("proposeIngest") >= 0; }, std::chrono::seconds(5))) return false;
  fake.answer(fake.open("proposeIngest"), FakeModelCLI::envelope(payload));
  return waitUntil([&] { return model.batch().has_value() && !model.isBusy(); });
}

}  // namespace tavro::app::test
