#pragma once
// Column bindings of a record type: which field of the record goes into which column, the
// column's declared type and constraints, and the SQL that reads and writes whole rows.
// Table and column names are constants of the code; values always travel as bound
// parameters.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "storage/Sqlite.h"

namespace pravelo::storage {

enum class ColumnType { Integer, Real, Text };

struct ColumnDefinition {
    std::string name;
    ColumnType type;
    std::string constraint; // e.g. "PRIMARY KEY AUTOINCREMENT", "NOT NULL UNIQUE"
    bool hasTimeDefault;    // date-time columns default to the time the bindings were built
    // A column the record gained after its table was first made: an existing table without it
    // gets it (with the constraint's default for the rows already stored); see
    // DatabaseManager::createTable.
    bool addedLater = false;
};

// What `DatabaseManager::createTable` needs of a record type.
class TableSchema {
public:
    const std::vector<ColumnDefinition> &columns() const { return columns_; }
    // When this process built the bindings: the default of the date-time columns.
    DateTime builtAt() const { return builtAt_; }

    std::string createSql(std::string_view table) const;
    std::string addColumnSql(std::string_view table, const ColumnDefinition &column) const;
    // "id", "x", ... in column order.
    std::string columnList() const;
    std::string insertSql(std::string_view table, bool orReplace = false) const;
    std::string updateSql(std::string_view table, std::string_view whereColumn) const;
    std::string selectSql(std::string_view table, std::string_view whereColumn = {}, std::string_view tail = {}) const;

protected:
    TableSchema() = default;
    std::string definitionOf(const ColumnDefinition &column) const;
    std::vector<ColumnDefinition> columns_;
    DateTime builtAt_ = now();
};

std::string quoteIdentifier(std::string_view name);
std::string deleteSql(std::string_view table, std::string_view whereColumn);

template <class R>
using FieldPointer = std::variant<std::int64_t R::*, double R::*, bool R::*, std::string R::*,
                                  std::optional<std::string> R::*, std::optional<std::int64_t> R::*, DateTime R::*>;

template <class R>
class RecordBinding : public TableSchema {
public:
    struct Column {
        const char *name;
        FieldPointer<R> field;
        const char *constraint = "";
        bool addedLater = false; // needs a constant default in its constraint
    };

    RecordBinding(std::initializer_list<Column> columns) : RecordBinding(std::vector<Column>(columns)) {}
    explicit RecordBinding(std::vector<Column> columns)
    {
        for (const Column &column : columns) {
            fields_.push_back(column.field);
            const bool isTime = std::holds_alternative<DateTime R::*>(column.field);
            columns_.push_back({column.name, typeOf(column.field), column.constraint, isTime, column.addedLater});
        }
    }

    // Binds every column of `record`, in column order, from parameter `first` on.
    void bindAll(Statement &statement, const R &record, int first = 1) const
    {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            statement.bind(first + static_cast<int>(i), valueOf(record, fields_[i]));
    }

    // A new record (initial values) with every column of the current row assigned.
    R read(const Statement &statement) const
    {
        R record;
        for (std::size_t i = 0; i < fields_.size(); ++i)
            assign(record, fields_[i], statement, static_cast<int>(i));
        return record;
    }

private:
    static ColumnType typeOf(const FieldPointer<R> &field)
    {
        if (std::holds_alternative<double R::*>(field) || std::holds_alternative<DateTime R::*>(field))
            return ColumnType::Real;
        if (std::holds_alternative<std::string R::*>(field) || std::holds_alternative<std::optional<std::string> R::*>(field))
            return ColumnType::Text;
        return ColumnType::Integer;
    }

    static Value valueOf(const R &record, const FieldPointer<R> &field)
    {
        return std::visit(
            [&](auto pointer) -> Value {
                const auto &v = record.*pointer;
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>)
                    return std::int64_t{v ? 1 : 0};
                else if constexpr (std::is_same_v<T, DateTime>)
                    return toSeconds(v);
                else if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                                   std::is_same_v<T, std::optional<std::int64_t>>)
                    return v ? Value(*v) : Value(nullptr);
                else
                    return v;
            },
            field);
    }

    static void assign(R &record, const FieldPointer<R> &field, const Statement &statement, int column)
    {
        std::visit(
            [&](auto pointer) {
                auto &v = record.*pointer;
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>)
                    v = statement.int64(column) != 0;
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    v = statement.int64(column);
                else if constexpr (std::is_same_v<T, double>)
                    v = statement.real(column);
                else if constexpr (std::is_same_v<T, DateTime>)
                    v = fromSeconds(statement.real(column));
                else if constexpr (std::is_same_v<T, std::string>)
                    v = statement.text(column).value_or(std::string());
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    v = statement.text(column);
                else
                    v = statement.isNull(column) ? std::nullopt : std::optional<std::int64_t>(statement.int64(column));
            },
            field);
    }

    std::vector<FieldPointer<R>> fields_;
};

// --- Whole-row operations on one table ---------------------------------------------------

// Inserts `record` as one new row with every column.
template <class R>
Status insertRow(Session &session, std::string_view table, const RecordBinding<R> &binding, const R &record,
                 bool orReplace = false)
{
    Statement statement = session.prepare(binding.insertSql(table, orReplace));
    binding.bindAll(statement, record);
    return statement.run();
}

// Sets every column of the rows whose `whereColumn` equals `key`.
template <class R>
Status updateRows(Session &session, std::string_view table, const RecordBinding<R> &binding, const R &record,
                  std::string_view whereColumn, const Value &key)
{
    Statement statement = session.prepare(binding.updateSql(table, whereColumn));
    binding.bindAll(statement, record);
    statement.bind(static_cast<int>(binding.columns().size()) + 1, key);
    return statement.run();
}

Status deleteRows(Session &session, std::string_view table, std::string_view whereColumn, const Value &key);

// Reads rows into new records; no `whereColumn` reads them all. `tail` is a constant clause
// such as "ORDER BY \"id\" DESC" or "LIMIT 1".
template <class R>
Result<std::vector<R>> selectRows(Session &session, std::string_view table, const RecordBinding<R> &binding,
                                  std::string_view whereColumn = {}, const Value &key = nullptr,
                                  std::string_view tail = {})
{
    Statement statement = session.prepare(binding.selectSql(table, whereColumn, tail));
    if (!whereColumn.empty())
        statement.bind(1, key);
    std::vector<R> records;
    Statement::Step step;
    while ((step = statement.step()) == Statement::Step::Row)
        records.push_back(binding.read(statement));
    if (step == Statement::Step::Error)
        return statement.status();
    return records;
}

// The first row whose `whereColumn` equals `key`, or nothing.
template <class R>
Result<std::optional<R>> selectFirst(Session &session, std::string_view table, const RecordBinding<R> &binding,
                                     std::string_view whereColumn, const Value &key)
{
    auto rows = selectRows(session, table, binding, whereColumn, key, "LIMIT 1");
    if (!rows.ok())
        return rows.status();
    if (rows.value().empty())
        return std::optional<R>();
    return std::optional<R>(std::move(rows.value().front()));
}

} // namespace pravelo::storage
