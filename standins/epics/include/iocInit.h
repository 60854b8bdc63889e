/* iocInit.h - stand-in: starting the IOC. */
#ifndef INC_iocInit_H
#define INC_iocInit_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the loaded records, binds them to their device support, reads the
 * initial values of the output records and starts the periodic scans.
 * Returns non-zero, doing nothing, when the IOC was initialised before. */
int iocInit(void);

#ifdef __cplusplus
}
#endif

#endif /* INC_iocInit_H */
