// `kvfpgen pairs`: condition pairs (ConditionPairs.h) as a plain set file,
// one "finger" per pair with two impressions: 0 with the condition, 1
// without it.
#pragma once

#include <map>
#include <string>

namespace kvfpgen {

// Returns the process exit code; 2 for bad options.
int writePairsCommand(const std::map<std::string, std::string>& args, const std::string& path);

}  // namespace kvfpgen
