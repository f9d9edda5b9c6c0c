/*
 * Creates the process's ODBC environment once, inside a function-local static whose initialization
 * C++ runs once even when threads race. If the lambda throws, the next call tries again.
 */
#include "Environment.h"

#include "OdbcHandle.h"

#include <sqlext.h>

namespace orl::db {

SQLHENV SharedEnvironment() {
    static EnvHandle environment = [] {
        SQLHANDLE handle = SQL_NULL_HANDLE;
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
            throw DbError("The ODBC driver manager could not allocate an environment");
        // The handle is wrapped before SQLSetEnvAttr, so a throwing Check frees it.
        EnvHandle env(handle);
        Check(SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, handle, "SQLSetEnvAttr");
        return env;
    }();
    return environment.Get();
}

} // namespace orl::db
