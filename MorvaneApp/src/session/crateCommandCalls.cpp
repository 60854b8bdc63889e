// crateCommandCalls.cpp - the wrapper's crate commands.
#include "crateCommandCalls.h"

#include <CAENHVWrapper.h>

#include "wrapperText.h"

int getExecCommList(int32_t handle, std::vector<std::string> &names)
{
    ushort NumComm = 0;
    char *CommNameList = nullptr;
    const CAENHVRESULT result = CAENHV_GetExecCommList(handle, &NumComm, &CommNameList);
    if (result != 0) {
        return result;
    }
    const WrapperBuffer<char> nameList(CommNameList);
    const char *name = nameList.get();
    for (ushort i = 0; i < NumComm && name != nullptr && name[0] != '\0';
         ++i, name = nextText(name)) {
        names.emplace_back(name);
    }
    return result;
}

int execComm(int32_t handle, const std::string &command)
{
    return CAENHV_ExecComm(handle, wrapperText(command));
}
