#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orl::db {

// What a field holds, as far as its text form and the grid care.
enum class ValueKind {
    Null,
    Integer,  // signed, up to 64 bits
    Unsigned, // unsigned 64-bit
    Real,     // floating point
    Text,     // UTF-8
    Decimal,  // exact numeric in the driver's own text
    Date,
    Time,
    Timestamp,
    Boolean,
    Binary,
};

struct DateParts {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
};

struct TimeParts {
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned nanosecond = 0;
};

// A non-owning look at one field of the current row; valid until the row moves.
struct ValueView {
    ValueKind kind = ValueKind::Null;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double real = 0.0;
    bool boolean = false;
    DateParts date;
    TimeParts time;
    // Text, Decimal, Binary; for values fetched as text and read as another kind,
    // the driver's text of the value.
    std::string_view bytes;

    bool IsNull() const { return kind == ValueKind::Null; }
};

// An owning copy of a field's value.
class FieldValue {
public:
    FieldValue() = default;
    explicit FieldValue(const ValueView& view) : view_(view), storage_(view.bytes) {
        view_.bytes = storage_;
    }
    FieldValue(const FieldValue& other) : FieldValue(other.view_) {}
    FieldValue& operator=(const FieldValue& other) {
        if (this != &other) {
            view_ = other.view_;
            storage_ = other.storage_;
            view_.bytes = storage_;
        }
        return *this;
    }

    const ValueView& View() const { return view_; }
    ValueKind Kind() const { return view_.kind; }
    bool IsNull() const { return view_.IsNull(); }

private:
    ValueView view_;
    std::string storage_;
};

} // namespace orl::db
