/* Calls made from C: the header compiles as C, and a system type outside the
 * enumeration (well defined in C) reaches the simulator. */
#include "CAENHVWrapper.h"

int logInWithSystemType(int systemType, int *handle)
{
    char address[] = "10.0.0.1";
    return CAENHV_InitSystem((CAENHV_SYSTEM_TYPE_t)systemType, LINKTYPE_TCPIP, address, "admin",
                             "admin", handle);
}
