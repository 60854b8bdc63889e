/* dbAccess.h - stand-in: the record loader of the IOC's database. */
#ifndef INC_dbAccess_H
#define INC_dbAccess_H

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the records of a database file with a macro text; non-zero on failure. */
int dbLoadRecords(const char *filename, const char *substitutions);

#ifdef __cplusplus
}
#endif

#endif /* INC_dbAccess_H */
