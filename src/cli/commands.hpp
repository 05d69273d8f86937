// The constructors of the nineteen commands, one family per file. Each
// constructor registers the command's usage, help, argument rule and flags,
// and wires its run function; the run function lives beside it.
#pragma once

#include <memory>
#include <string_view>

#include "cli/command.hpp"
#include "cli/runtime.hpp"

namespace tavro::cli {

std::unique_ptr<Command> newInitCommand(Runtime& rt);
std::unique_ptr<Command> newFindCommand(Runtime& rt);
std::unique_ptr<Command> newDoctypesCommand(Runtime& rt);
std::unique_ptr<Command> newIngestCommand(Runtime& rt);
std::unique_ptr<Command> newMoveCommand(Runtime& rt);
std::unique_ptr<Command> newTagCommand(Runtime& rt);
std::unique_ptr<Command> newSupersedeCommand(Runtime& rt);
std::unique_ptr<Command> newLintCommand(Runtime& rt);
std::unique_ptr<Command> newIndexCommand(Runtime& rt);
std::unique_ptr<Command> newRollbackCommand(Runtime& rt);
std::unique_ptr<Command> newReleaseCommand(Runtime& rt);
std::unique_ptr<Command> newResolveCommand(Runtime& rt);
std::unique_ptr<Command> newLogCommand(Runtime& rt);
std::unique_ptr<Command> newModelCommand(Runtime& rt);
std::unique_ptr<Command> newUseCommand(Runtime& rt);
std::unique_ptr<Command> newDoctorCommand(Runtime& rt);
std::unique_ptr<Command> newWatchCommand(Runtime& rt);
std::unique_ptr<Command> newMCPCommand(Runtime& rt);
std::unique_ptr<Command> newCompletionCommand(Runtime& rt);

// The failure of a command whose work is not built yet:
// "<command> is not available yet".
Status notAvailable(std::string_view command);

}  // namespace tavro::cli
