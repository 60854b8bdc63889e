// dbFields.h - one field of a record as the database files, dbgf, dbpf and
// dbpr see it: a name, an EPICS field type and the record member that holds
// the value.  A record builds its fields once, pointing at its own members,
// so a Field lives only as long as its record.
#ifndef EPICSSTANDIN_DBFIELDS_H
#define EPICSSTANDIN_DBFIELDS_H

#include <cstddef>
#include <string>
#include <variant>

#include "dbMenus.h"
#include "epicsTypes.h"

namespace epicsStandin {

enum class DbfType { string, uchar, shortInt, longInt, ulongInt, doubleFloat, enumerated, menu };

// Who may set a field: database files and dbpf; only database files (device
// type, links, scan); or nobody, the record keeps it itself (NAME, STAT, SEVR).
enum class FieldAccess { writable, loadOnly, readOnly };

class Field {
public:
    static Field string(const char *name, std::string &value, std::size_t maxLength,
                        FieldAccess access = FieldAccess::writable);
    static Field uchar(const char *name, epicsUInt8 &value);
    static Field shortInt(const char *name, epicsInt16 &value);
    static Field longInt(const char *name, epicsInt32 &value);
    static Field ulongInt(const char *name, epicsUInt32 &value);
    static Field doubleFloat(const char *name, double &value);
    static Field menu(const char *name, epicsUInt16 &value, const Menu &menu,
                      FieldAccess access = FieldAccess::writable);
    // A two-state value (VAL of bi and bo): 0 or 1, or the texts zeroName
    // and oneName (the record's ZNAM and ONAM).
    static Field twoState(const char *name, epicsUInt16 &value, const std::string &zeroName,
                          const std::string &oneName);

    // A put of this field processes a Passive record (VAL and PROC).
    Field &processPassive();
    // Shown by dbpr at level 0 (the others from level 1).
    Field &basic();

    const std::string &name() const { return name_; }
    DbfType type() const { return type_; }
    FieldAccess access() const { return access_; }
    bool processesOnPut() const { return processPassive_; }
    int level() const { return basic_ ? 0 : 1; }

    // The value as dbpr shows it: numbers, texts and menu choices bare.
    std::string text() const;
    // The value as dbgf prints it, e.g. DBF_DOUBLE:         1500 and
    // DBF_STRING:         "abc".
    std::string dbgfText() const;
    // Converts a text (database file or dbpf) and stores it; returns the
    // reason when the text does not fit the field, which then keeps its value.
    // An empty text is 0 for a number.  A text longer than a string field
    // is cut to the field's size, as EPICS does.
    std::string put(const std::string &text);

private:
    using Storage = std::variant<std::string *, epicsUInt8 *, epicsInt16 *, epicsInt32 *,
                                 epicsUInt32 *, double *, epicsUInt16 *>;

    Field(const char *name, DbfType type, Storage storage);

    std::string name_;
    DbfType type_;
    Storage storage_;
    FieldAccess access_ = FieldAccess::writable;
    std::size_t maxLength_ = 0;              // strings
    const Menu *menu_ = nullptr;             // menus
    const std::string *zeroName_ = nullptr;  // two-state values
    const std::string *oneName_ = nullptr;
    bool processPassive_ = false;
    bool basic_ = false;
};

}  // namespace epicsStandin

#endif
