// wrapperRelease.h - which releases of the vendor's HV wrapper library this
// build reads, which release the process loaded, and whether they fit.
//
// The releases differ in the crate map: up to 6.x its serial numbers are
// 16-bit, from 7.0 on 32-bit.  A build for 16-bit ones on a 7.x library
// would read wrong serial numbers; a build for 32-bit ones on an older
// library would read past the end of the list.
#ifndef MORVANE_WRAPPER_RELEASE_H
#define MORVANE_WRAPPER_RELEASE_H

#include <cstddef>
#include <string>

// What CAENHVLibSwRel() gives, such as "6.6"; "" when it gives nothing.
std::string loadedWrapperRelease();

// The bytes of a serial number in this build's crate map: 2 or 4.
std::size_t builtSerialNumberBytes();

// Why a library that gives `loaded` as its release cannot serve a build
// whose serial numbers have `serialBytes` bytes; "" when it can.  The major
// number, the digits before the first '.', decides: up to 6 for 2 bytes,
// 7 or more for 4.
std::string wrapperReleaseMismatch(const std::string &loaded, std::size_t serialBytes);

// "HV wrapper library: release 7.0; the module reads releases 7.x and later
// (32-bit serial numbers)", for the port's report.
std::string wrapperReleaseReport(const std::string &loaded, std::size_t serialBytes);

#endif  // MORVANE_WRAPPER_RELEASE_H
