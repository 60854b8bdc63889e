/*
 * CAENHVWrapper.h - the crate simulator's face of the vendor's HV wrapper API.
 *
 * Declares the functions of the HV wrapper that Morvane calls, with the
 * vendor's names and argument lists, so that the library builds unchanged
 * against the simulator or against the vendor's own library.  Written from
 * the documented API; nothing here is taken from the vendor's header.
 */
#ifndef CAENHVWRAPPER_H
#define CAENHVWRAPPER_H

#ifdef __cplusplus
extern "C" {
#endif

#ifndef _CAENHV_USHORT_UCHAR_DEFINED
#define _CAENHV_USHORT_UCHAR_DEFINED
typedef unsigned short ushort;
typedef unsigned char uchar;
#endif

/* 0 is success; every other value is an error code of the crate. */
typedef int CAENHVRESULT;

typedef enum {
    SY1527 = 0,
    SY2527 = 1,
    SY4527 = 2,
    SY5527 = 3
} CAENHV_SYSTEM_TYPE_t;

/* Link type 0: TCP/IP, Arg is the crate's address as dotted-decimal text. */
#define LINKTYPE_TCPIP 0

CAENHVRESULT CAENHV_InitSystem(CAENHV_SYSTEM_TYPE_t system, int LinkType, void *Arg,
                               const char *UserName, const char *Passwd, int *handle);
CAENHVRESULT CAENHV_DeinitSystem(int handle);

/* Text of the handle's last result; owned by the library, never freed. */
char *CAENHV_GetError(int handle);

/* List calls allocate the returned buffers with malloc; the caller frees them. */
CAENHVRESULT CAENHV_GetSysPropList(int handle, ushort *NumProp, char **PropNameList);
CAENHVRESULT CAENHV_GetSysPropInfo(int handle, const char *PropName, unsigned *PropMode,
                                   unsigned *PropType);
CAENHVRESULT CAENHV_GetSysProp(int handle, const char *PropName, void *Result);
CAENHVRESULT CAENHV_SetSysProp(int handle, const char *PropName, void *Set);

CAENHVRESULT CAENHV_GetCrateMap(int handle, ushort *NrOfSlot, ushort **NrofChList,
                                char **ModelList, char **DescriptionList, ushort **SerNumList,
                                uchar **FmwRelMinList, uchar **FmwRelMaxList);

CAENHVRESULT CAENHV_GetBdParamInfo(int handle, ushort slot, char **ParNameList);
CAENHVRESULT CAENHV_GetBdParamProp(int handle, ushort slot, const char *ParName,
                                   const char *PropName, void *retval);
CAENHVRESULT CAENHV_GetBdParam(int handle, ushort slotNum, const ushort *slotList,
                               const char *ParName, void *ParValList);
CAENHVRESULT CAENHV_SetBdParam(int handle, ushort slotNum, const ushort *slotList,
                               const char *ParName, void *ParValList);

CAENHVRESULT CAENHV_GetChParamInfo(int handle, ushort slot, ushort Ch, char **ParNameList,
                                   int *ParNumber);
CAENHVRESULT CAENHV_GetChParamProp(int handle, ushort slot, ushort Ch, const char *ParName,
                                   const char *PropName, void *retval);
CAENHVRESULT CAENHV_GetChParam(int handle, ushort slot, const char *ParName, ushort ChNum,
                               const ushort *ChList, void *ParValList);
CAENHVRESULT CAENHV_SetChParam(int handle, ushort slot, const char *ParName, ushort ChNum,
                               const ushort *ChList, void *ParValList);

#ifdef __cplusplus
}
#endif

#endif /* CAENHVWRAPPER_H */
