// databaseRecords.cpp - emptying an in-process database of its records.
// Records only: the record support tables stay out of sight.
#define USE_TYPED_RSET
#include "databaseRecords.h"

#include <cstdlib>

#include <dbAccess.h>
#include <dbStaticLib.h>
#include <link.h>

namespace {

// Walks the fields of the entry's record and frees the text of each input, output and forward
// link. Aliases are passed over, since the record behind them is visited under its own name. The
// pointer is cleared so that the text is not freed twice.
void releaseLinkTexts(DBENTRY *entry)
{
    if (dbIsAlias(entry)) {
        return;
    }
    for (long status = dbFirstField(entry, 0); status == 0; status = dbNextField(entry, 0)) {
        const dbfType type = entry->pflddes->field_type;
        if (type == DBF_INLINK || type == DBF_OUTLINK || type == DBF_FWDLINK) {
            DBLINK *link = static_cast<DBLINK *>(entry->pfield);
            std::free(link->text);
            link->text = nullptr;
        }
    }
}

}  // namespace

void freeAllRecords()
{
    DBENTRY entry;
    dbInitEntry(pdbbase, &entry);
    for (long type = dbFirstRecordType(&entry); type == 0; type = dbNextRecordType(&entry)) {
        for (long record = dbFirstRecord(&entry); record == 0; record = dbNextRecord(&entry)) {
            releaseLinkTexts(&entry);
        }
    }
    dbFinishEntry(&entry);
    // Comes last, because the walk above needs the records it frees.
    dbFreeRecords(pdbbase);
}
