/* epicsExport.h - stand-in: exporting registrars and variables to the IOC.
 *
 * epicsExportRegistrar(fn) defines the C variable pvar_func_fn pointing at
 * void fn(void); the IOC's registration code (generated from the .dbd file's
 * registrar(fn) line) calls it once at start-up. */
#ifndef INC_epicsExport_H
#define INC_epicsExport_H

#ifdef __cplusplus
#define EPICS_EXPORT_EXTERN_C extern "C"
#else
#define EPICS_EXPORT_EXTERN_C extern
#endif

typedef void (*REGISTRAR)(void);

#define EPICS_EXPORT_POBJ(typ, obj) pvar_##typ##_##obj
#define EPICS_EXPORT_PFUNC(fun) EPICS_EXPORT_POBJ(func, fun)

#define epicsExportRegistrar(fun) \
    EPICS_EXPORT_EXTERN_C REGISTRAR EPICS_EXPORT_PFUNC(fun); \
    REGISTRAR EPICS_EXPORT_PFUNC(fun) = (REGISTRAR)(void *)&fun

#define epicsExportAddress(typ, obj) \
    EPICS_EXPORT_EXTERN_C typ *EPICS_EXPORT_POBJ(typ, obj); \
    typ *EPICS_EXPORT_POBJ(typ, obj) = (typ *)(void *)&obj

#define epicsShareFunc
#define epicsShareExtern extern

#endif /* INC_epicsExport_H */
