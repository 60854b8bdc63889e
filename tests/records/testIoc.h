// testIoc.h - the in-process IOC of one test program: a simulated crate, the
// driver's port with the records it generates under a prefix, and iocInit.
// asyn keeps a port and its thread for the life of the process, so a program
// boots its IOC once.
#ifndef RECORDSTEST_TEST_IOC_H
#define RECORDSTEST_TEST_IOC_H

#include <string>

#include "hvsim/Simulator.h"

namespace recordstest {

// A port name of this process: the crate information file in /tmp that the
// port writes is shared by every process on the machine.
std::string processPortName(const std::string &stem);

// Serves crate, prepares a database with base, asyn and the module, sets the
// record-name prefix and configures port (an SY4527 at address,
// admin/admin), which loads the module's templates from the tree's db/.
// Test points (configureIocPoints): the configuration's console announces
// the prefix, the loader and the driver report no error.
void configureIoc(const hvsim::CrateDescription &crate, const std::string &prefix,
                  const std::string &port, const std::string &address = "10.0.0.1");
constexpr int configureIocPoints = 3;

// configureIoc, then iocInit, which ends the program when it fails: no test
// point of its own.
void bootIoc(const hvsim::CrateDescription &crate, const std::string &prefix,
             const std::string &port, const std::string &address = "10.0.0.1");
constexpr int bootIocPoints = configureIocPoints;

// iocShutdown (which ends the program when it fails) and the database
// released; the crate information file removed.  No test point.
void shutDownIoc(const std::string &port);

}  // namespace recordstest

#endif  // RECORDSTEST_TEST_IOC_H
