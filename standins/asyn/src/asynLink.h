// asynLink.h - the INP and OUT link texts of asyn's device support:
//   @asyn(PORT,ADDR,TIMEOUT)DRVINFO       ADDR (0) and TIMEOUT (1 s) optional
//   @asynMask(PORT,ADDR,MASK,TIMEOUT)DRVINFO   TIMEOUT optional
// Items are separated by commas, blanks around them are ignored; DRVINFO is
// the rest of the text after the parenthesis, without leading blanks.
#ifndef ASYNSTANDIN_ASYNLINK_H
#define ASYNSTANDIN_ASYNLINK_H

#include <string>

#include "epicsTypes.h"

namespace asynStandin::detail {

struct AsynLink {
    std::string port;
    int addr = 0;
    epicsUInt32 mask = 0;
    double timeout = 1.0;
    std::string drvInfo;
};

// Parses an @asyn link, or with withMask an @asynMask link; returns why the
// text is not one, empty on success.
std::string parseAsynLink(const std::string &text, bool withMask, AsynLink &link);

}  // namespace asynStandin::detail

#endif
