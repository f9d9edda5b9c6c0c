#pragma once

#include <sql.h>
#include <utility>

namespace orl::db {

// Owns one ODBC handle of the given type and frees it on destruction.
template <SQLSMALLINT Type> class OdbcHandle {
public:
    OdbcHandle() = default;
    explicit OdbcHandle(SQLHANDLE handle) : handle_(handle) {}
    OdbcHandle(OdbcHandle&& other) noexcept : handle_(other.Release()) {}
    OdbcHandle& operator=(OdbcHandle&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;
    ~OdbcHandle() { Reset(); }

    SQLHANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
    // Gives the handle up without freeing it (it was freed with its parent).
    SQLHANDLE Release() noexcept {
        SQLHANDLE handle = handle_;
        handle_ = SQL_NULL_HANDLE;
        return handle;
    }
    void Reset(SQLHANDLE handle = SQL_NULL_HANDLE) noexcept {
        if (handle_ != SQL_NULL_HANDLE)
            SQLFreeHandle(Type, handle_);
        handle_ = handle;
    }

private:
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using EnvHandle = OdbcHandle<SQL_HANDLE_ENV>;
using DbcHandle = OdbcHandle<SQL_HANDLE_DBC>;
using StmtHandle = OdbcHandle<SQL_HANDLE_STMT>;

// Allocates a child handle of `parent`, throwing DbError with the parent's diagnostics.
template <SQLSMALLINT Type, SQLSMALLINT ParentType>
OdbcHandle<Type> AllocateHandle(SQLHANDLE parent);

} // namespace orl::db

#include "DbError.h"

namespace orl::db {

template <SQLSMALLINT Type, SQLSMALLINT ParentType>
OdbcHandle<Type> AllocateHandle(SQLHANDLE parent) {
    SQLHANDLE handle = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(Type, parent, &handle), ParentType, parent, "SQLAllocHandle");
    return OdbcHandle<Type>(handle);
}

} // namespace orl::db
