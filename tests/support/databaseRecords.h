// databaseRecords.h - emptying an in-process database of its records, for
// test programs and the fuzz target that load records many times.
#ifndef MORVANE_TESTS_DATABASE_RECORDS_H
#define MORVANE_TESTS_DATABASE_RECORDS_H

// Frees every record of pdbbase, with the link texts dbFreeRecords leaves
// (the loader keeps them until iocInit parses them).
void freeAllRecords();

#endif  // MORVANE_TESTS_DATABASE_RECORDS_H
