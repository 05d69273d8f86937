// The text block a person reads before approving a proposal.

#include "base/strings.hpp"
#include "vaultkit/ingest/ingest.hpp"

namespace tavro::ingest {

std::string joinTags(const std::vector<std::string>& tags) {
  return tags.empty() ? "(none)" : str::Join(tags, ", ");
}

std::vector<std::string> Proposal::Explain() const {
  std::vector<std::string> out;
  auto add = [&out](const Reason& r) {
    if (!r.Detail.empty()) out.push_back(r.Detail);
  };
  add(Why.DocType);
  for (const auto& r : Why.Owners) add(r);
  add(Why.Year);
  add(Why.Identifier);
  if (Why.Destination) add(*Why.Destination);
  return out;
}

std::string Proposal::Preview() const {
  std::string b = fmt::format("{}. {}\n", Index, str::OneLine(Source));
  if (Skip) {
    b += fmt::format("   SKIP  {}\n", str::OneLine(SkipReason));
    for (const auto& w : Warnings) b += fmt::format("   warn  {}\n", str::OneLine(w));
    return b;
  }
  b += fmt::format("   ->    {}\n", str::OneLine(Dest));
  if (Classifier == "human") {
    b += fmt::format("   type  {} ({}, assigned by you, ocr {})\n", DocType, Category, OCREngine);
  } else {
    b += fmt::format("   type  {} ({}, confidence {}, classifier {}, ocr {})\n", DocType, Category,
                     str::Fixed2(Confidence), Classifier, OCREngine);
  }
  if (Owners.empty()) {
    b += "   owner (none -- shared/unowned)\n";
  } else {
    b += fmt::format("   owner {}\n", str::Join(Owners, ", "));
  }
  b += fmt::format("   year  {}\n", Year);
  b += fmt::format("   ident {}\n", Identifier);
  if (!TagsBefore.empty()) {
    b += fmt::format("   tags  {} -> {}\n", joinTags(TagsBefore), joinTags(TagsAfter));
  } else if (!TagsAfter.empty()) {
    b += fmt::format("   tags  {}\n", joinTags(TagsAfter));
  }
  for (const auto& d : DroppedTags) b += fmt::format("   tag?  {} not applied: {}\n", d.Tag, d.Reason);
  for (const auto& d : DroppedFields) {
    b += fmt::format("   field {}={} not recorded: {}\n", d.Field, str::Quote(d.Value), d.Reason);
  }
  for (const auto& line : Explain()) b += fmt::format("   why   {}\n", line);
  for (const auto& w : Warnings) b += fmt::format("   warn  {}\n", str::OneLine(w));
  return b;
}

}  // namespace tavro::ingest
