/* iocsh.h - stand-in: the IOC shell's command registration and runner. */
#ifndef INC_iocsh_H
#define INC_iocsh_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    iocshArgInt,
    iocshArgDouble,
    iocshArgString,
    iocshArgPdbbase,
    iocshArgArgv,
    iocshArgPersistentString
} iocshArgType;

typedef union iocshArgBuf {
    int ival;
    double dval;
    char *sval;
    void *vval;
    struct {
        int ac;
        char **av;
    } aval;
} iocshArgBuf;

typedef struct iocshArg {
    const char *name;
    iocshArgType type;
} iocshArg;

typedef struct iocshFuncDef {
    const char *name;
    int nargs;
    const iocshArg *const *arg;
    const char *usage;
} iocshFuncDef;

typedef void (*iocshCallFunc)(const iocshArgBuf *argBuf);

void iocshRegister(const iocshFuncDef *piocshFuncDef, iocshCallFunc func);

/* Runs the commands of a script file, or of standard input when pathname is
 * NULL; returns non-zero when the script could not be read. */
int iocsh(const char *pathname);
/* Runs one command line. */
int iocshCmd(const char *cmd);

#ifdef __cplusplus
}
#endif

#endif /* INC_iocsh_H */
