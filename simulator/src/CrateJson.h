// Reading crate description files.
#ifndef HVSIM_CRATEJSON_H
#define HVSIM_CRATEJSON_H

#include <string>
#include <vector>

#include "hvsim/Simulator.h"

namespace hvsim::detail {

// The crates of a description file, either form; std::runtime_error naming
// the file and what is wrong where.
std::vector<CrateDescription> readCrateFile(const std::string &path);

}  // namespace hvsim::detail

#endif  // HVSIM_CRATEJSON_H
